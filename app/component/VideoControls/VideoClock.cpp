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
            QTimer::singleShot(ms, ctx, std::move(fn));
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
