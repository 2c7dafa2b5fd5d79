#include "component/LiveParts/GiftQueue.h"

#include "activity/live/LiveEvents.h"

#include <QPointer>

namespace {

// The banner merges the same gift from the same sender to the same recipient, however far apart.
bool sameBanner(const LiveEventPtr &a, const LiveEventPtr &b)
{
    if (!a || !b || !a->isGift() || !b->isGift())
        return false;
    const auto giftId = [](const LiveEvent &e) {
        return e.gift ? LiveParts::textOf(e.gift->value(u"id")) : std::nullopt;
    };
    return a->userId() == b->userId() && giftId(*a) == giftId(*b) && a->toId() == b->toId() &&
           a->quantity == b->quantity;
}

} // namespace

GiftQueue::GiftQueue(std::function<void(const LiveEventPtr &)> onShow,
                     std::function<QCoro::Task<bool>(LiveEventPtr)> play, QObject *parent)
    : QObject(parent), m_onShow(std::move(onShow)), m_play(std::move(play))
{
}

void GiftQueue::add(const LiveEventPtr &line)
{
    if (m_disposed || !line)
        return;
    if (m_current && sameBanner(m_current->line, line)) {
        ++m_current->combo;
        armTimer();
        if (m_onShow)
            m_onShow(m_current->line);
        return;
    }
    if (!m_waiting.isEmpty() && sameBanner(m_waiting.last().line, line)) {
        ++m_waiting.last().combo;
        return;
    }
    m_waiting.append(Entry{line, 1});
    while (m_waiting.size() > kMaxWaiting)
        m_waiting.removeFirst();
    if (!m_current)
        next();
}

int GiftQueue::comboOf(const LiveEventPtr &line) const
{
    if (!line)
        return 1;
    if (m_current && m_current->line == line)
        return m_current->combo;
    for (const Entry &e : m_waiting)
        if (e.line == line)
            return e.combo;
    return 1;
}

void GiftQueue::dispose()
{
    m_disposed = true;
    ++m_timerGen;
    ++m_turn;
    m_waiting.clear();
    m_current.reset();
}

void GiftQueue::armTimer()
{
    m_timerDone = false;
    const quint64 gen = ++m_timerGen;
    LiveEvents::after(this, kBannerMs, [this, gen] {
        if (gen != m_timerGen || m_disposed)
            return;
        m_timerDone = true;
        if (m_playDone)
            next();
    });
}

void GiftQueue::next()
{
    if (m_disposed)
        return;
    if (m_waiting.isEmpty()) {
        m_current.reset();
        if (m_onShow)
            m_onShow(nullptr);
        return;
    }
    m_current = m_waiting.takeFirst();
    const LiveEventPtr line = m_current->line;
    const quint64 turn = ++m_turn;
    m_playDone = false;
    armTimer();
    if (m_onShow)
        m_onShow(line);
    runPlay(line, turn);
}

QCoro::Task<void> GiftQueue::runPlay(LiveEventPtr line, quint64 turn)
{
    QPointer<GiftQueue> self(this);
    if (m_play) {
        try {
            auto task = m_play(line);
            co_await std::move(task);
        } catch (...) {
            // An effect that cannot play only ends its turn.
        }
    }
    if (!self || turn != m_turn || m_disposed)
        co_return;
    m_playDone = true;
    if (m_timerDone)
        next();
}
