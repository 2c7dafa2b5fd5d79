#pragma once
// The short-video screens' sense of time: a monotonic clock and delayed calls. Tests drive time by hand
// through a clock of their own.
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>

class VideoClock
{
public:
    virtual ~VideoClock() = default;
    // Monotonic milliseconds since an arbitrary origin.
    virtual qint64 nowMs() const = 0;
    // Calls fn after ms, unless ctx (when given) is gone by then.
    virtual void after(QObject *ctx, int ms, std::function<void()> fn) = 0;

    // The clock in use: the system's unless a test set another.
    static VideoClock &current();
    // Null restores the system clock.
    static void set(VideoClock *clock);
};

// co_await VideoWait{ms}: resumes after ms of the current clock, from the event loop. The clock outlives
// every screen, so awaiting it is safe; the screen checks it is still shown afterwards.
struct VideoWait
{
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        VideoClock::current().after(nullptr, ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
