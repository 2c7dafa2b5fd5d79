#pragma once
// The payment screens' time: the ticks of their polling and countdown, and the wall clock the expiry is read
// against. Tests put a manual clock and a fixed present in place.
#include "activity/live/LiveStudioClock.h"

#include <QDateTime>
#include <functional>

namespace PaymentClock {
LiveClock &ticks();
void setTicks(LiveClock *clock); // null: the system's
QDateTime now();
// Tests set the present (empty: the system's).
inline std::function<QDateTime()> nowHook;
} // namespace PaymentClock
