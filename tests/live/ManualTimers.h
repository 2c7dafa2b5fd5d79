#pragma once
// A hand-driven clock for the live screens' timers: nothing fires until the test advances it.
#include "activity/live/LiveEvents.h"

#include <QList>
#include <QPointer>
#include <algorithm>
#include <vector>

class ManualTimers : public LiveEvents::Timers
{
public:
    ManualTimers() { LiveEvents::setTimers(this); }
    ~ManualTimers() override { LiveEvents::setTimers(nullptr); }

    void after(QObject *ctx, int ms, std::function<void()> fn) override
    {
        if (!ctx)
            waits.append(ms);
        m_queue.push_back({m_now + ms, m_seq++, QPointer<QObject>(ctx), ctx != nullptr, std::move(fn)});
    }

    // Runs everything due within ms, in time order, and leaves the clock ms later.
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            auto it = std::min_element(m_queue.begin(), m_queue.end(), [](const Entry &a, const Entry &b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (it == m_queue.end() || it->due > end)
                break;
            Entry e = std::move(*it);
            m_queue.erase(it);
            m_now = e.due;
            if (!e.hasCtx || e.ctx)
                e.fn();
        }
        m_now = end;
    }

    qint64 now() const { return m_now; }
    // Waits asked without an owner (the awaited ones), in order.
    QList<int> waits;

private:
    struct Entry
    {
        qint64 due;
        quint64 seq;
        QPointer<QObject> ctx;
        bool hasCtx;
        std::function<void()> fn;
    };
    std::vector<Entry> m_queue;
    qint64 m_now = 0;
    quint64 m_seq = 0;
};
