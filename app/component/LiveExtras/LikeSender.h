#pragma once
// Batches the member's likes: the first unsent like schedules one send 700 ms later.
#include <QObject>
#include <functional>

class LikeSender : public QObject
{
public:
    static constexpr int kBatchMs = 700;

    // The send action answers whether it emitted the batch; only emitted likes count as sent.
    explicit LikeSender(std::function<bool(int count)> send, QObject *parent = nullptr);

    void add();
    void flush();
    // The part of an incoming count that is not the member's own sent likes; those are used up.
    int othersIn(int added);
    void dispose();

    int pending() const { return m_pending; }
    int sent() const { return m_sent; }

private:
    std::function<bool(int)> m_send;
    int m_pending = 0;
    int m_sent = 0;
    bool m_scheduled = false;
    bool m_disposed = false;
    quint64 m_gen = 0;
};
