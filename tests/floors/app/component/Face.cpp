#include "component/Face.h"
