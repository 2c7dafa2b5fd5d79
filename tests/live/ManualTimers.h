#pragma once
// A hand-driven clock for the live screens' timers: nothing fires until the test advances it.
#include "activity/live/LiveEvents.h"

#include <QList>

#include "support/TimerQueue.h"

class ManualTimers : public LiveEvents::Timers
{
public:
    ManualTimers() { LiveEvents::setTimers(this); }
    ~ManualTimers() override { LiveEvents::setTimers(nullptr); }

    void after(QObject *ctx, int ms, std::function<void()> fn) override
    {
        if (!ctx)
            waits.append(ms);
        m_queue.after(ctx, ms, std::move(fn));
    }

    // Runs everything due within ms, in time order, and leaves the clock ms later.
    void advance(qint64 ms) { m_queue.advance(ms); }

    qint64 now() const { return m_queue.now(); }
    // Waits asked without an owner (the awaited ones), in order.
    QList<int> waits;

private:
    test::TimerQueue m_queue;
};
