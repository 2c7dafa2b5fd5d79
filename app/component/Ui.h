#pragma once
// The shared controls every screen is built from.
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Field.h"
#include "component/Ui/Ui.h"
