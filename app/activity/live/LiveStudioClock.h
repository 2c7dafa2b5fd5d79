#pragma once
// The studio's sense of time: a monotonic clock, waits and periodic ticks. Heartbeat spacing, the start
// bound and the republish waits all read it, so a change of the wall clock never stops a live and tests
// drive time by hand.
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>

class LiveClock : public QObject
{
    Q_OBJECT
public:
    // A periodic callback; it stops when this handle is destroyed.
    class Ticker : public QObject
    {
    public:
        using QObject::QObject;
    };

    ~LiveClock() override = default;

    // The process-wide clock on QElapsedTimer and Qt timers.
    static LiveClock &system();

    // Monotonic microseconds since an arbitrary origin.
    virtual qint64 nowUs() const = 0;
    qint64 nowMs() const { return nowUs() / 1000; }
    // Completes after ms of this clock. The clock outlives every screen, so awaiting it is safe.
    virtual QCoro::Task<void> sleep(qint64 ms) = 0;
    virtual std::unique_ptr<Ticker> every(int ms, std::function<void()> fn) = 0;
};

// A clock that moves only when told to: for tests and for replaying timed behaviour.
class ManualClock : public LiveClock
{
    Q_OBJECT
public:
    qint64 nowUs() const override { return m_nowUs; }
    QCoro::Task<void> sleep(qint64 ms) override;
    std::unique_ptr<Ticker> every(int ms, std::function<void()> fn) override;

    // Moves time forward, firing ticks and ending waits in time order.
    void advance(qint64 ms);
    // Waits that have not ended yet.
    int sleepers() const { return int(m_waiters.size()); }

private:
    struct Wait
    {
        ManualClock *clock;
        qint64 dueUs;
        bool await_ready() const noexcept { return clock->m_nowUs >= dueUs; }
        void await_suspend(std::coroutine_handle<> h) { clock->m_waiters.append({dueUs, h}); }
        void await_resume() const noexcept {}
    };
    struct Tick
    {
        QPointer<Ticker> handle;
        qint64 periodUs;
        qint64 dueUs;
        std::function<void()> fn;
    };
    qint64 m_nowUs = 1'000'000'000; // far from zero, like an uptime
    QList<QPair<qint64, std::coroutine_handle<>>> m_waiters; // resumed in time order by advance
    QList<std::shared_ptr<Tick>> m_ticks;
};
