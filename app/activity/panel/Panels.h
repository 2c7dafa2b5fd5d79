#pragma once
// The two panels: their entries and settings tabs. An agency's rights are read once, when its panel opens, and
// only choose what is shown; the service decides what each call may do.
#include "activity/panel/PanelShell.h"

#include <QJsonObject>

PanelShell::Params platformPanel();
PanelShell::Params agencyPanel(const QJsonObject &agency);
