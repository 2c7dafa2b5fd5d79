#pragma once
// Milliseconds of a monotonic clock; the runners take one so that tests can drive time.
#include <chrono>
#include <cstdint>
#include <functional>

namespace fx {

using MillisClock = std::function<std::int64_t()>;

inline std::int64_t SteadyMillis()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::int64_t>(ns.count() / 1000000);
}

} // namespace fx
