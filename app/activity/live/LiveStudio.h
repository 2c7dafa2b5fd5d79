#pragma once
// The broadcaster's studio.
#include <QCoro/QCoroTask>
#include <QWidget>

// Makes sure the member has a profile photo, then pushes the studio (replacing the page when asked).
QCoro::Task<void> openStudio(QWidget *context, bool replace = false);
