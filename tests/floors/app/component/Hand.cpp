// Hand and Face need each other: the check must find the circle.
#include "component/Face.h"
#include "component/Hand.h"
