#pragma once
// A service that reaches up into a view: the check must refuse it.
#include "component/Dial.h"
