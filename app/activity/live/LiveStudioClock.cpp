/*
 * Provides the studio's time in two forms: a real clock on Qt timers and one that moves only
 * through advance(). In both, a periodic callback lives as long as the handle given to the caller.
 * The manual clock parks sleeping coroutines in a list and resumes them itself.
 */
#include "activity/live/LiveStudioClock.h"

#include <QCoroTimer>
#include <QTimer>
#include <algorithm>

namespace {

class SystemClock : public LiveClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 nowUs() const override { return m_timer.nsecsElapsed() / 1000; }
    QCoro::Task<void> sleep(qint64 ms) override { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }
    std::unique_ptr<Ticker> every(int ms, std::function<void()> fn) override
    {
        auto handle = std::make_unique<Ticker>();
        auto *timer = new QTimer(handle.get());
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, handle.get(), std::move(fn));
        timer->start(ms);
        return handle;
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

LiveClock &LiveClock::system()
{
    // Never deleted, so it still works while other statics are being destroyed.
    static SystemClock *clock = new SystemClock;
    return *clock;
}

QCoro::Task<void> ManualClock::sleep(qint64 ms)
{
    co_await Wait{this, m_nowUs + std::max<qint64>(ms, 0) * 1000};
}

std::unique_ptr<LiveClock::Ticker> ManualClock::every(int ms, std::function<void()> fn)
{
    auto handle = std::make_unique<Ticker>();
    const qint64 period = qint64(std::max(ms, 1)) * 1000;
    m_ticks.append(std::make_shared<Tick>(Tick{handle.get(), period, m_nowUs + period, std::move(fn)}));
    return handle;
}

void ManualClock::advance(qint64 ms)
{
    // Jumps from one due moment to the next: with a 400 ms tick, advance(1000) stops at 400, 800
    // and 1000.
    const qint64 target = m_nowUs + std::max<qint64>(ms, 0) * 1000;
    for (;;) {
        m_ticks.erase(std::remove_if(m_ticks.begin(), m_ticks.end(), [](const auto &t) { return !t->handle; }),
                      m_ticks.end());
        qint64 next = target;
        for (const auto &t : m_ticks)
            next = std::min(next, t->dueUs);
        for (const auto &w : m_waiters)
            next = std::min(next, w.first);
        m_nowUs = std::max(m_nowUs, next);
        // Waits that are over end first, in the order they were made; then the ticks that are due.
        QList<std::coroutine_handle<>> wake;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (it->first <= m_nowUs) {
                wake.append(it->second);
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        // Resumed from a separate list, because a coroutine may sleep again and append to
        // m_waiters.
        for (auto h : wake)
            h.resume();
        // The copy lets callbacks add tickers during the loop.
        const auto ticks = m_ticks;
        for (const auto &t : ticks) {
            if (t->handle && t->dueUs <= m_nowUs) {
                t->dueUs += t->periodUs;
                t->fn();
            }
        }
        if (m_nowUs >= target)
            break;
    }
}
