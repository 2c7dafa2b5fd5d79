/*
 * Runs received gifts through one loop, `_next`, so that effects and banners take turns. `add`
 * folds a gift into a combo or appends it, and starts the loop when the queue is idle. The loop
 * suspends while an effect gets ready or plays, and ends once it has started a banner, whose timer
 * starts it again. `m_busy` stays true across that gap, which keeps `add` from starting a second
 * loop beside the first.
 */
#include "component/LiveParts/GiftQueue.h"

#include "component/GiftFx/GiftFx.h"
#include "util/Detach.h"
#include "util/LiveTimers.h"

#include <QPointer>
#include <limits>

namespace {

QCoro::Task<bool> waitForFx(LiveEventPtr line)
{
    if (!line)
        co_return false;
    auto task = GiftFx::waitFor(*line);
    const bool ready = co_await std::move(task);
    co_return ready;
}

} // namespace

GiftQueue::Effects GiftQueue::giftFx()
{
    return {[](const LiveEvent &line) { return GiftFx::canPlay(line); }, waitForFx};
}

GiftQueue::GiftQueue(std::function<void(const LiveEventPtr &)> onShow, Play play, QObject *parent, Effects effects)
    : QObject(parent), m_onShow(std::move(onShow)), m_play(std::move(play)), m_effects(std::move(effects))
{
}

void GiftQueue::add(const LiveEventPtr &line)
{
    if (m_disposed || !line)
        return;
    // Only a running banner takes an equal gift, and its full time starts again. During an effect
    // the timer is not running, so an equal gift goes on to the waiting list.
    if (m_current && m_timerRunning && m_current->sameGiftAs(*line)) {
        m_combos[m_current->id] = comboOf(m_current) + 1;
        _startTimer();
        if (m_onShow)
            m_onShow(m_current);
        return;
    }
    if (!m_waiting.isEmpty() && m_waiting.last()->sameGiftAs(*line)) {
        const LiveEventPtr last = m_waiting.last();
        m_combos[last->id] = comboOf(last) + 1;
        return;
    }
    m_waiting.append(line);
    if (m_waiting.size() > kMaxWaiting)
        _dropCheapest();
    if (!m_busy)
        detach(_next());
}

int GiftQueue::comboOf(const LiveEventPtr &line) const
{
    if (!line)
        return 1;
    return m_combos.value(line->id, 1);
}

void GiftQueue::dispose()
{
    m_disposed = true;
    ++m_timerGen;
    m_timerRunning = false;
}

void GiftQueue::_dropCheapest()
{
    // Worth is price times combo: 1 coin with a combo of 30 outranks a single gift of 20. A
    // product too large for 64 bits counts as the maximum, so overflow cannot make a costly line
    // look cheap.
    const auto worth = [this](const LiveEventPtr &l) {
        qint64 w = 0;
        return __builtin_mul_overflow(l->coins(), qint64(comboOf(l)), &w) ? std::numeric_limits<qint64>::max() : w;
    };
    qsizetype cheapest = 0;
    qint64 least = worth(m_waiting.first());
    for (qsizetype i = 1; i < m_waiting.size(); ++i) {
        const qint64 w = worth(m_waiting.at(i));
        if (w < least)
            least = w, cheapest = i;
    }
    m_combos.remove(m_waiting.takeAt(cheapest)->id);
}

void GiftQueue::_startTimer()
{
    // Each start takes a new generation, so the callback of an earlier start finds a different
    // number and does nothing. That is how a combo prolongs its banner.
    const quint64 gen = ++m_timerGen;
    m_timerRunning = true;
    LiveEvents::after(this, kBannerMs, [this, gen] {
        if (gen != m_timerGen || m_disposed)
            return;
        m_timerRunning = false;
        detach(_next());
    });
}

QCoro::Task<void> GiftQueue::_next()
{
    QPointer<GiftQueue> self(this);
    for (;;) {
        if (m_disposed)
            co_return;
        if (m_current)
            m_combos.remove(m_current->id);
        m_current.reset();
        ++m_timerGen;
        m_timerRunning = false;
        if (m_waiting.isEmpty()) {
            m_busy = false;
            if (m_onShow)
                m_onShow(nullptr);
            co_return;
        }
        m_busy = true;
        const LiveEventPtr line = m_waiting.takeFirst();
        bool ready = m_effects.canPlay && m_effects.canPlay(*line);
        if (!ready && m_effects.waitFor) {
            try {
                auto wait = m_effects.waitFor(line);
                ready = co_await std::move(wait);
            } catch (...) {
                ready = false;
            }
            // The queue may have been deleted or disposed during the wait. `self` must be tested
            // before any member is read.
            if (!self || m_disposed)
                co_return;
        }
        if (ready) {
            m_current = line;
            if (m_onShow)
                m_onShow(line);
            bool played = false;
            if (m_play) {
                try {
                    auto task = m_play(line);
                    played = co_await std::move(task);
                } catch (...) {
                    played = false; // an effect that throws is a banner
                }
            }
            if (!self || m_disposed)
                co_return;
            if (played)
                continue; // the next gift follows without banner time
        }
        // Reached when the effect was not ready, failed or was not shown. In the last two cases
        // `onShow` gets the same line a second time, now as a banner.
        m_current = line;
        if (m_onShow)
            m_onShow(line);
        _startTimer();
        co_return;
    }
}
