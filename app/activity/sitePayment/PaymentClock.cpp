/*
 * Reads the replacement or the system's time afresh on each call; the clock set here is borrowed,
 * never deleted.
 */
#include "activity/sitePayment/PaymentClock.h"

namespace {
LiveClock *g_ticks = nullptr;
}

namespace PaymentClock {

LiveClock &ticks()
{
    return g_ticks ? *g_ticks : LiveClock::system();
}

void setTicks(LiveClock *clock)
{
    g_ticks = clock;
}

QDateTime now()
{
    return nowHook ? nowHook() : QDateTime::currentDateTime();
}

} // namespace PaymentClock
