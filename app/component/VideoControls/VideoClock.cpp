#include "component/VideoControls/VideoClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemClock : public VideoClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    void after(QObject *ctx, int ms, std::function<void()> fn) override
    {
        if (ctx) {
            // A timer of the context's own, so that it goes with the context rather than waiting out its time:
            // a feed paged quickly leaves many pages' timers behind otherwise.
            auto *t = new QTimer(ctx);
            t->setSingleShot(true);
            QObject::connect(t, &QTimer::timeout, t, [t, fn = std::move(fn)] {
                // Off the context first: the call may delete it, and the timer holds the call until it returns.
                t->setParent(nullptr);
                t->deleteLater();
                fn();
            });
            t->start(ms);
            return;
        }
        QTimer::singleShot(ms, qApp, std::move(fn));
    }

private:
    QElapsedTimer m_timer;
};

VideoClock *g_clock = nullptr;

} // namespace

VideoClock &VideoClock::current()
{
    static SystemClock system;
    return g_clock ? *g_clock : system;
}

void VideoClock::set(VideoClock *clock) { g_clock = clock; }
