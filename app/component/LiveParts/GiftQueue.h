#pragma once
// The received gifts of a live screen, one at a time: each plays its effect when the effect is ready within
// 3 s, else shows as a 2.6 s banner; equal gifts that arrive while a banner or a waiting line can take them
// fold into its combo. At most kMaxWaiting lines wait: past that the cheapest waiting line (the oldest of equals)
// gives way, as a backlog of hours of banners helps no one and its lines stay in the chat.
#include "component/LiveParts/LiveEvent.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

class GiftQueue : public QObject
{
public:
    static constexpr int kBannerMs = 2600;
    static constexpr int kMaxWaiting = 20;

    using Play = std::function<QCoro::Task<bool>(LiveEventPtr)>;
    // Whether a line's effect is ready, and the wait that gives it time; GiftFx's unless a test sets them.
    struct Effects
    {
        std::function<bool(const LiveEvent &)> canPlay;
        std::function<QCoro::Task<bool>(LiveEventPtr)> waitFor;
    };
    static Effects giftFx();

    // onShow(line): the line to show now, null when nothing is. play(line): its effect to the end, true when it
    // was shown; without it every gift is a banner.
    GiftQueue(std::function<void(const LiveEventPtr &)> onShow, Play play, QObject *parent = nullptr,
              Effects effects = giftFx());

    void add(const LiveEventPtr &line);
    // The combo count of the line's id; 1 for none or a line without an entry.
    int comboOf(const LiveEventPtr &line) const;
    // Final: nothing is shown, played or timed after it.
    void dispose();

    LiveEventPtr current() const { return m_current; }
    int waiting() const { return int(m_waiting.size()); }
    bool busy() const { return m_busy; }
    bool bannerRunning() const { return m_timerRunning; }

private:
    void _startTimer();
    void _dropCheapest();
    QCoro::Task<void> _next();

    std::function<void(const LiveEventPtr &)> m_onShow;
    Play m_play;
    Effects m_effects;
    QList<LiveEventPtr> m_waiting;
    QHash<QString, int> m_combos;
    LiveEventPtr m_current;
    quint64 m_timerGen = 0;
    bool m_timerRunning = false;
    bool m_busy = false;
    bool m_disposed = false;
};
