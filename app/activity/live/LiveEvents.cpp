/*
 * Helpers that stand between a live's realtime payloads and the code that handles them. bounded()
 * trims a payload, mine() lets through only those of the given live, and guarded() runs a handler
 * and turns an exception into a log line and false. The rest keeps coin totals: PlusBadges::show()
 * stores a badge, passes the coins to addSeatCoins() and starts a timer that takes the badge away
 * again. The totals stop at the limits of qint64 and do not wrap.
 */
#include "activity/live/LiveEvents.h"

#include "component/Ui/Ui.h"
#include "util/Api.h"

#include <QDebug>
#include <QJsonArray>
#include <exception>
#include <limits>

namespace LiveEvents {

namespace {
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // limit was crossed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the
    // minimum.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}
} // namespace

// Takes liveId by value so that the coroutine owns its copy while it is suspended.
QCoro::Task<std::optional<GuestsState>> fetchGuests(QString liveId)
{
    QJsonValue reply;
    try {
        auto task = Api::get(QStringLiteral("/live/") + Api::seg(liveId) + QStringLiteral("/guests"));
        reply = co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
    // Stays empty when the reply is no object or when fromMap() throws inside guarded(), so the
    // caller sees the same result as for a failed call.
    std::optional<GuestsState> out;
    guarded(QStringLiteral("other guests"), [&] {
        if (reply.isObject())
            out = GuestsState::fromMap(reply.toObject());
    });
    co_return out;
}

// The two checks are independent: a host who also has a seat in the record gets the coins in both
// places. Without a guest record nothing is added.
void addSeatCoins(std::optional<GuestsState> &guests, const QString &recipient, const QString &hostId, qint64 coins)
{
    if (!guests)
        return;
    if (GuestInfo *seat = guests->of(recipient))
        seat->coins = saturatingAdd(seat->coins, coins);
    // The empty check keeps an empty recipient from matching a host that is not known.
    if (!hostId.isEmpty() && recipient == hostId)
        guests->hostCoins = saturatingAdd(guests->hostCoins, coins);
}

const QStringList &viewerEvents()
{
    static const QStringList events = {
        "live:chat",    "live:gift",       "live:viewers",     "live:ended",         "live:kicked",
        "live:muted",   "live:restart",    "live:fx",          "live:top",           "live:entered",
        "live:levelup", "live:member",     "live:club",        "live:membertask",    "live:likes",
        "live:pinned",  "live:goals",      "live:mod",         "live:battle",        "live:guests",
        "live:guestAccepted", "live:guestInvite", "live:guestDeclined", "live:guestRemoved",
    };
    return events;
}

std::optional<QJsonObject> mine(const QJsonValue &payload, const QString &liveId, const QWidget *screen)
{
    if (!payload.isObject() || !screen || !Ui::mounted(screen))
        return std::nullopt;
    const QJsonObject map = payload.toObject();
    const std::optional<QString> id = LiveParts::textOf(map.value(u"liveId"));
    // An empty liveId matches nothing, not even a payload whose own id is empty.
    if (!id || liveId.isEmpty() || *id != liveId)
        return std::nullopt;
    return map;
}

namespace {

// Whether anything in the value needs cutting; most payloads need none and are passed on as they came.
bool oversized(const QJsonValue &v, int depth)
{
    // Text is tested before depth, so a string at the depth limit is kept and only its length
    // counts.
    if (v.isString())
        return v.toString().size() > kMaxPayloadText;
    // Depth starts at 0 for the payload itself, so containers at depths 0 to 11 stay and one at
    // depth 12 has to go, even when it is empty.
    if (depth >= kMaxPayloadDepth)
        return v.isArray() || v.isObject();
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.size() > kMaxPayloadList)
            return true;
        for (const QJsonValue &x : a)
            if (oversized(x, depth + 1))
                return true;
        return false;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (oversized(it.value(), depth + 1))
                return true;
    }
    return false;
}

QJsonValue cut(const QJsonValue &v, int depth)
{
    // A part that needs no cutting is passed on as it came: copying the 500 kept entries of a long list
    // cost more than the handler that reads them.
    if (!oversized(v, depth))
        return v;
    if (v.isString()) {
        QString s = v.toString();
        s.truncate(kMaxPayloadText);
        // The cut can fall between the two halves of a surrogate pair. The half left at the end is
        // dropped, giving 1,999 units instead of 2,000. back() has a character to read, since only
        // text over the limit gets this far.
        if (s.back().isHighSurrogate())
            s.chop(1);
        return s;
    }
    // Null takes the place of the container, so the entries after it in a list keep their
    // positions.
    if (depth >= kMaxPayloadDepth && (v.isArray() || v.isObject()))
        return QJsonValue(QJsonValue::Null);
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        QJsonArray out;
        // Keeps the first entries: of 600, those at 0 to 499 remain.
        for (qsizetype i = 0; i < a.size() && i < kMaxPayloadList; ++i)
            out.append(cut(a.at(i), depth + 1));
        return out;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key().left(kMaxPayloadText), cut(it.value(), depth + 1));
        return out;
    }
    return v;
}

} // namespace

QJsonValue bounded(const QJsonValue &payload)
{
    return cut(payload, 0);
}

void addSystemLines(QList<LiveEventPtr> &lines, const QStringList &texts)
{
    for (const QString &text : texts)
        LiveParts::addLiveEvent(lines, LiveEvent::system(text));
}

bool guarded(const QString &event, const std::function<void()> &fn)
{
    try {
        // Changes fn made before it threw are not rolled back.
        fn();
        return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << "live event" << event << "dropped:" << e.what();
    } catch (...) {
        qWarning().noquote() << "live event" << event << "dropped";
    }
    return false;
}

void PlusBadges::show(QObject *ctx, const QString &recipient, qint64 coins, std::optional<GuestsState> &guests,
                      const QString &hostId, std::function<void()> repaint)
{
    // Returns before the seat is touched, so zero or negative amounts change neither badge nor
    // totals.
    if (coins <= 0)
        return;
    // The growing number tells two gifts of the same amount apart, which the timer below relies
    // on.
    const GiftPlus badge{coins, ++m_seq};
    // Replaces an earlier badge while the seat keeps adding up: gifts of 10 and then 5 leave a
    // badge of 5 and a seat raised by 15.
    m_plus.insert(recipient, badge);
    addSeatCoins(guests, recipient, hostId, coins);
    QPointer<QObject> guard(ctx);
    // The callback holds a plain this and checks only ctx, so this object must live at least as
    // long as ctx. guests is not captured and is used only during the call.
    after(ctx, kShowMs, [this, guard, recipient, badge, repaint = std::move(repaint)] {
        if (!guard)
            return;
        auto it = m_plus.find(recipient);
        // With gifts at 0 and 1,000 ms, the first timer fires at 1,800 ms, finds the second badge
        // and leaves it; the second timer removes it at 2,800 ms.
        if (it == m_plus.end() || *it != badge)
            return;
        // Erased before repaint runs, so the repaint already sees the seat without its badge.
        m_plus.erase(it);
        if (repaint)
            repaint();
    });
}

std::optional<GiftPlus> PlusBadges::of(const QString &userId) const
{
    auto it = m_plus.find(userId);
    if (it == m_plus.end())
        return std::nullopt;
    // Hands out a copy, which stays valid after the timer has erased the entry.
    return *it;
}

} // namespace LiveEvents
