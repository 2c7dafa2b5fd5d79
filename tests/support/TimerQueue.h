#pragma once
// Delayed calls on a clock that moves only when a test says so.
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <vector>

namespace test {

class TimerQueue
{
public:
    explicit TimerQueue(qint64 start = 0) : m_now(start) {}

    // Calls fn after ms, unless ctx (when given) is gone by then.
    void after(QObject *ctx, int ms, std::function<void()> fn)
    {
        m_queue.push_back({m_now + ms, m_seq++, QPointer<QObject>(ctx), ctx != nullptr, std::move(fn)});
    }

    // Runs everything due within ms, in time order (then each's afterEach), and leaves the clock ms later.
    void advance(qint64 ms, const std::function<void()> &afterEach = {})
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
            if (afterEach)
                afterEach();
        }
        m_now = end;
    }

    qint64 now() const { return m_now; }
    int size() const { return int(m_queue.size()); }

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
    qint64 m_now;
    quint64 m_seq = 0;
};

} // namespace test
