#pragma once
// Delayed calls and the monotonic clock of the live screens and their parts, replaceable by tests.
#include <QObject>
#include <coroutine>
#include <functional>

namespace LiveEvents {

// Qt's timers and the monotonic clock unless a test installs its own.
class Timers
{
public:
    virtual ~Timers() = default;
    // Calls fn after ms, unless ctx (when given) is gone by then.
    virtual void after(QObject *ctx, int ms, std::function<void()> fn) = 0;
    // Milliseconds on the clock the delays run on.
    virtual qint64 now() const;
};
void setTimers(Timers *timers);
void after(QObject *ctx, int ms, std::function<void()> fn);
// Monotonic milliseconds, on the installed timers' clock when there is one.
qint64 now();

// co_await LiveEvents::wait(ms): resumes after ms on the same timers. Application-wide, so it is
// safe to await from a screen that may close meanwhile (check the screen afterwards).
struct Wait
{
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        after(nullptr, ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline Wait wait(int ms) { return Wait{ms}; }

} // namespace LiveEvents
