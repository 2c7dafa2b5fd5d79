#include "component/LiveExtras/LikeSender.h"

#include "util/LiveTimers.h"

#include <algorithm>

LikeSender::LikeSender(std::function<bool(int)> send, QObject *parent) : QObject(parent), m_send(std::move(send)) {}

void LikeSender::add()
{
    if (m_disposed)
        return;
    ++m_pending;
    if (m_scheduled)
        return;
    m_scheduled = true;
    const quint64 gen = ++m_gen;
    LiveEvents::after(this, kBatchMs, [this, gen] {
        if (gen == m_gen && !m_disposed)
            flush();
    });
}

void LikeSender::flush()
{
    ++m_gen;
    m_scheduled = false;
    if (m_pending <= 0)
        return;
    const int count = m_pending;
    m_pending = 0;
    // A batch lost on a closed socket is not counted: it would swallow the next echo of other viewers' likes.
    if (m_send && m_send(count))
        m_sent += count;
}

int LikeSender::othersIn(int added)
{
    const int own = std::max(0, std::min(m_sent, added));
    m_sent -= own;
    return std::max(0, added - own);
}

void LikeSender::dispose()
{
    m_disposed = true;
    ++m_gen;
    m_scheduled = false;
}
