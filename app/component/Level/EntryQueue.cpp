/*
 * Shows entries one after another through a callback, each for its own time, and calls it with
 * nullopt once none are left. add() starts the chain when it is idle, and next() carries it on
 * from a timer.
 */
#include "component/Level/EntryQueue.h"

#include "util/LiveTimers.h"
#include "component/Level/Level.h"
#include "util/Json.h"

EntryQueue::EntryQueue(std::function<void(const std::optional<QJsonObject> &)> onShow, QObject *parent)
    : QObject(parent), m_onShow(std::move(onShow))
{
}

int EntryQueue::showMsOf(const QJsonObject &entry)
{
    const std::optional<QJsonObject> user = Json::map(entry.value(u"user"));
    return Level::levelOf(user) >= 35 ? kShineShowMs : kShowMs;
}

void EntryQueue::add(const QJsonObject &entry)
{
    if (m_disposed)
        return;
    m_waiting.append(entry);
    // The oldest waiting entries give way to newer ones; the entry on show has already left this
    // list.
    while (m_waiting.size() > kMaxWaiting)
        m_waiting.removeFirst();
    if (!m_running)
        next();
}

void EntryQueue::next()
{
    if (m_disposed)
        return;
    if (m_waiting.isEmpty()) {
        m_running = false;
        if (m_onShow)
            m_onShow(std::nullopt);
        return;
    }
    m_running = true;
    const QJsonObject entry = m_waiting.takeFirst();
    // clear() and dispose() raise m_gen, so a timer armed before them does nothing. Without this
    // it would cut short a banner added right after clear().
    const quint64 gen = ++m_gen;
    if (m_onShow)
        m_onShow(entry);
    LiveEvents::after(this, showMsOf(entry), [this, gen] {
        if (gen == m_gen && !m_disposed)
            next();
    });
}

void EntryQueue::clear()
{
    ++m_gen;
    m_waiting.clear();
    m_running = false;
}

void EntryQueue::dispose()
{
    m_disposed = true;
    ++m_gen;
}
