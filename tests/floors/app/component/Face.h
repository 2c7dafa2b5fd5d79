/*
 * Empty placeholder type whose include of Hand.h forms half of the circle.
 */
#pragma once
#include "component/Hand.h"
struct Face {};
