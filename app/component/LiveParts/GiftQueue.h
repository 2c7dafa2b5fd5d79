#pragma once
// The gift banner queue of a live screen: one banner at a time, repeated gifts merged into combos,
// each banner's effect played through the screen's play action.
#include "component/LiveParts/LiveEvent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <functional>

class GiftQueue : public QObject
{
public:
    static constexpr int kBannerMs = 2600;
    // Banners that would only show minutes late are dropped, oldest first, so a busy live keeps its memory.
    static constexpr int kMaxWaiting = 60;

    // onShow(line): the banner now, null when the queue runs dry. play(line): the effect; the next
    // banner waits for it.
    GiftQueue(std::function<void(const LiveEventPtr &)> onShow,
              std::function<QCoro::Task<bool>(LiveEventPtr)> play, QObject *parent = nullptr);

    void add(const LiveEventPtr &line);
    int comboOf(const LiveEventPtr &line) const;
    void dispose();

    LiveEventPtr current() const { return m_current ? m_current->line : nullptr; }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Entry
    {
        LiveEventPtr line;
        int combo = 1;
    };
    void next();
    void armTimer();
    QCoro::Task<void> runPlay(LiveEventPtr line, quint64 turn);

    std::function<void(const LiveEventPtr &)> m_onShow;
    std::function<QCoro::Task<bool>(LiveEventPtr)> m_play;
    std::optional<Entry> m_current;
    QList<Entry> m_waiting;
    quint64 m_timerGen = 0;
    quint64 m_turn = 0;
    bool m_timerDone = true;
    bool m_playDone = true;
    bool m_disposed = false;
};
