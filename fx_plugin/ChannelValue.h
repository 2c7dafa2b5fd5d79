#pragma once
// The channel's value type for the plug-in. EncodableValue.h on its own does not compile with g++ 12 in
// C++20: comparing the variant asks whether a list of values is three-way comparable, which asks the
// variant again ("depends on itself"). Declaring the value's three-way comparison before the class breaks
// that cycle. Once the engine's header settles this itself, this file reduces to the include.
#include <compare>

namespace engine {
class EncodableValue;
std::weak_ordering operator<=>(const EncodableValue &a, const EncodableValue &b);
} // namespace engine

#include "engine/EncodableValue.h"

namespace engine {
inline std::weak_ordering operator<=>(const EncodableValue &a, const EncodableValue &b)
{
    if (a < b)
        return std::weak_ordering::less;
    if (b < a)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}
} // namespace engine
