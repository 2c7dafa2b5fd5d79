#pragma once
// What both live screens share around a live's realtime events: the payload check, system lines,
// the coins badge over a seat, the timers they wait on (replaceable by tests) and the guarded dispatch.
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <optional>

// The coins a seat just received, with its running number.
struct GiftPlus
{
    qint64 coins = 0;
    qint64 seq = 0;
    bool operator==(const GiftPlus &) const = default;
};

namespace LiveEvents {

// Delayed calls of the live screens. Qt's timers unless a test installs its own clock.
class Timers
{
public:
    virtual ~Timers() = default;
    // Calls fn after ms, unless ctx (when given) is gone by then.
    virtual void after(QObject *ctx, int ms, std::function<void()> fn) = 0;
};
void setTimers(Timers *timers);
void after(QObject *ctx, int ms, std::function<void()> fn);

// co_await LiveEvents::wait(ms): resumes after ms on the same timers. Application-wide, so it is
// safe to await from a screen that may close meanwhile (check the screen afterwards).
struct Wait
{
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        after(nullptr, ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline Wait wait(int ms) { return Wait{ms}; }

// The 24 events a viewer room subscribes to, in order.
const QStringList &viewerEvents();

// The payload as a map when it is one for this live and the screen is still shown.
std::optional<QJsonObject> mine(const QJsonValue &payload, const QString &liveId, const QWidget *screen);

// Adds each text as a system line (ids from the process-wide counter).
void addSystemLines(QList<LiveEventPtr> &lines, const QStringList &texts);

// Runs one handler; nothing it throws leaves it. Answers false when it threw.
bool guarded(const QString &event, const std::function<void()> &fn);

// Adds the coins to the recipient's seat in `guests`, or to the host's when the recipient is hostId; saturating.
void addSeatCoins(std::optional<GuestsState> &guests, const QString &recipient, const QString &hostId, qint64 coins);

// GET "/live/<id>/guests": that live's guest record, or none when the call fails or the record is malformed.
QCoro::Task<std::optional<GuestsState>> fetchGuests(QString liveId);

// The coins badges over the seats of one screen.
class PlusBadges
{
public:
    static constexpr int kShowMs = 1800;

    // Nothing for coins <= 0. Otherwise a new badge for the recipient, the coins added to its seat in
    // `guests` (the host's seat when the recipient is hostId), and its removal after 1.8 s unless a
    // newer badge replaced it. `repaint` runs at the removal, while ctx lives.
    void show(QObject *ctx, const QString &recipient, qint64 coins, std::optional<GuestsState> &guests,
              const QString &hostId, std::function<void()> repaint);

    const QMap<QString, GiftPlus> &all() const { return m_plus; }
    std::optional<GiftPlus> of(const QString &userId) const;
    qint64 seq() const { return m_seq; }

private:
    QMap<QString, GiftPlus> m_plus;
    qint64 m_seq = 0;
};

// Big-gift announcements are drawn by the screen pieces; the live screens reach them through these
// hooks, which stay empty until those pieces install themselves.
struct AnnounceHooks
{
    std::function<void(QWidget *context, std::optional<QString> liveId, std::function<void(QString)> onOpen, int top)>
        attach;
    std::function<void(QWidget *context)> detach;
};
AnnounceHooks &announceHooks();

} // namespace LiveEvents
