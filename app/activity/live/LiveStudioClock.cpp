#include "activity/live/LiveStudioClock.h"

#include <QCoroSignal>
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
    static SystemClock *clock = new SystemClock;
    return *clock;
}

QCoro::Task<void> ManualClock::sleep(qint64 ms)
{
    const qint64 due = m_nowUs + std::max<qint64>(ms, 0) * 1000;
    QPointer<ManualClock> self(this);
    m_sleeps.append(due);
    while (self && m_nowUs < due)
        co_await qCoro(this, &ManualClock::moved);
    if (self)
        m_sleeps.removeOne(due);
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
    const qint64 target = m_nowUs + std::max<qint64>(ms, 0) * 1000;
    for (;;) {
        m_ticks.erase(std::remove_if(m_ticks.begin(), m_ticks.end(), [](const auto &t) { return !t->handle; }),
                      m_ticks.end());
        qint64 next = target;
        for (const auto &t : m_ticks)
            next = std::min(next, t->dueUs);
        for (qint64 s : m_sleeps)
            if (s > m_nowUs)
                next = std::min(next, s);
        m_nowUs = std::max(m_nowUs, next);
        const auto ticks = m_ticks;
        for (const auto &t : ticks) {
            if (t->handle && t->dueUs <= m_nowUs) {
                t->dueUs += t->periodUs;
                t->fn();
            }
        }
        emit moved();
        if (m_nowUs >= target)
            break;
    }
}
