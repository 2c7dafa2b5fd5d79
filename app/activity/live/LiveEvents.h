#pragma once
// What both live screens share around a live's realtime events: the payload check, system lines,
// the coins badge over a seat, the timers they wait on (replaceable by tests) and the guarded dispatch.
#include "component/GiftFx/GiftBadges.h"
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"
#include "util/LiveTimers.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace LiveEvents {

// The 24 events a viewer room subscribes to, in order.
const QStringList &viewerEvents();

// The payload as a map when it is one for this live and the screen is still shown.
std::optional<QJsonObject> mine(const QJsonValue &payload, const QString &liveId, const QWidget *screen);

// A payload from the service cut to what a room can use before any handler reads it: texts past 2,000 UTF-16
// units, lists past 500 entries and anything nested deeper than 12 levels are cut there. Fields are read
// many times over (ids compared, names copied, addresses parsed), and each read of a huge value costs.
inline constexpr int kMaxPayloadText = 2000;
inline constexpr int kMaxPayloadList = 500;
inline constexpr int kMaxPayloadDepth = 12;
QJsonValue bounded(const QJsonValue &payload);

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


} // namespace LiveEvents
