/*
 * Sends delayed calls and clock reads to the installed Timers object, or to Qt when none is
 * installed. The object is not owned, so it must outlive its installation.
 */
#include "util/LiveTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace LiveEvents {

namespace {
Timers *g_timers = nullptr;

qint64 monotonicMs()
{
    // Starts on the first call, so only differences between two readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

qint64 Timers::now() const { return monotonicMs(); }

void setTimers(Timers *timers) { g_timers = timers; }

qint64 now() { return g_timers ? g_timers->now() : monotonicMs(); }

void after(QObject *ctx, int ms, std::function<void()> fn)
{
    if (g_timers) {
        g_timers->after(ctx, ms, std::move(fn));
        return;
    }
    if (ctx)
        QTimer::singleShot(ms, ctx, std::move(fn));
    else
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn));
}

} // namespace LiveEvents
