#pragma once
// The channel's value type for the plug-in.
#include "engine/EncodableValue.h"
