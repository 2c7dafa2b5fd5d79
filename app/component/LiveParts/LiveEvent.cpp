/*
 * Turns a service payload into a chat line, answers questions about that line, and adds it to a
 * bounded list. A payload enters through from, which refuses malformed ones, fills the gaps with
 * defaults and stamps the line with nowMs. addLiveEvent then asks sameGiftAs whether the new line
 * repeats the last gift, and either raises the count of that gift or appends. Lines are shared
 * pointers, so a raised count shows for every holder. The clock slot and the notice counter are
 * process-wide and taken without a lock.
 */
#include "component/LiveParts/LiveEvent.h"
#include "component/SafeText.h"

#include "component/LiveParts/GiftCatalog.h"
#include "component/Level/Level.h"
#include "component/Member/Member.h"
#include "util/Format.h"
#include "util/Json.h"

#include <QElapsedTimer>
#include <cmath>
#include <limits>

namespace {

// The slot is created at first use, so setClock works even during static initialisation.
std::function<qint64()> &clockSlot()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 monotonicMs()
{
    // Starts at the first call, so a reading alone says nothing about the time of day; differences
    // between two readings are what counts.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

qint64 systemCounter = 0;

// Absent and null both mean "no value" for the fields of a line.
bool present(const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); }

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 out = 0;
    // The builtin reports overflow instead of wrapping, and the signs then pick the limit: the
    // maximum times 2 stays at the maximum, the maximum times -2 becomes the minimum.
    if (__builtin_mul_overflow(a, b, &out))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

QString idText(const std::optional<QJsonObject> &map)
{
    if (!map)
        return {};
    return LiveParts::textOf(map->value(u"id")).value_or(QString());
}

} // namespace

LiveEventPtr LiveEvent::from(const QJsonObject &payload)
{
    const QJsonValue user = payload.value(u"user");
    const QJsonValue quantity = payload.value(u"quantity");
    const QJsonValue level = payload.value(u"level");
    // A value of the wrong type refuses the whole line, while an absent or null one passes and
    // gets its default further down.
    if (present(user) && !user.isObject())
        return nullptr;
    if (present(quantity) && !Json::number(quantity))
        return nullptr;
    if (present(level) && !Json::number(level))
        return nullptr;

    auto line = std::make_shared<LiveEvent>();
    line->id = LiveParts::textOf(payload.value(u"id")).value_or(QString());
    line->type = LiveParts::textOf(payload.value(u"type")).value_or(QStringLiteral("chat"));
    line->text = LiveParts::textOf(payload.value(u"text")).value_or(QString());
    line->streamer = Json::isTrue(payload, u"streamer");
    line->user = user.toObject();
    line->gift = Json::map(payload.value(u"gift"));
    // Falls back to 1 rather than 0, since coins() multiplies by it.
    line->quantity = Json::integer(quantity).value_or(1);
    line->lineLevel = Json::integer(level).value_or(0);
    line->mod = Json::isTrue(payload, u"mod");
    line->to = Json::map(payload.value(u"to"));
    line->joined = Json::isTrue(payload, u"joined");
    // The instant alone; the local time would look the zone up on every line of a busy chat.
    line->at = QDateTime::currentDateTimeUtc();
    line->atMs = nowMs();
    return line;
}

QJsonObject LiveEvent::systemMap(const QString &text)
{
    // Raised before it is read, so the first notice of the process is "system-1".
    ++systemCounter;
    return {{QStringLiteral("id"), QStringLiteral("system-%1").arg(systemCounter)},
            {QStringLiteral("type"), QStringLiteral("system")},
            {QStringLiteral("text"), text}};
}

LiveEventPtr LiveEvent::system(const QString &text)
{
    return from(systemMap(text));
}

void LiveEvent::setClock(std::function<qint64()> clock)
{
    // Lines already built keep the stamp of the former clock, so set it before building lines
    // whose times will be compared.
    clockSlot() = std::move(clock);
}

qint64 LiveEvent::nowMs()
{
    const auto &clock = clockSlot();
    return clock ? clock() : monotonicMs();
}

bool LiveEvent::sameGiftAs(const LiveEvent &other) const
{
    if (!isGift() || !other.isGift())
        return false;
    if (userId() != other.userId())
        return false;
    // Absent and null ids become the same undefined value and so match each other. Ids are
    // compared as JSON values: the number 7 and the text "7" are different gifts.
    const auto giftId = [](const std::optional<QJsonObject> &g) {
        const QJsonValue v = g ? g->value(u"id") : QJsonValue(QJsonValue::Undefined);
        return present(v) ? v : QJsonValue(QJsonValue::Undefined);
    };
    if (giftId(gift) != giftId(other.gift))
        return false;
    if (toId() != other.toId())
        return false;
    if (quantity != other.quantity)
        return false;
    // Whole seconds truncated toward zero, as the window is "below 6".
    const qint64 seconds = (atMs - other.atMs) / 1000;
    // Works in both directions of time: a last gift at 1000 ms and a new one at 6999 ms give -5
    // and merge, while one at 7000 ms gives -6 and does not.
    return seconds > -LiveParts::kGiftMergeSeconds && seconds < LiveParts::kGiftMergeSeconds;
}

QString LiveEvent::userId() const { return idText(user); }

QString LiveEvent::toId() const { return idText(to); }

QString LiveEvent::toName() const
{
    if (!to)
        return {};
    return SafeText::name(LiveParts::textOf(to->value(u"nickname")).value_or(QString()));
}

QString LiveEvent::nickname() const
{
    return SafeText::name(LiveParts::textOf(user.value(u"nickname")).value_or(QString()));
}

qint64 LiveEvent::coins() const
{
    if (!gift)
        return 0;
    const qint64 each = Json::integer(*gift, u"coins", 0);
    // Each step saturates on its own: 10 coins, quantity 3 and count 2 give 30, then 60.
    return saturatingMul(saturatingMul(each, quantity), count);
}

std::optional<QJsonObject> LiveEvent::member() const { return Member::memberOf(user); }

qint64 LiveEvent::level() const { return Level::levelOf(user); }

QString LiveEvent::giftName() const { return GiftCatalog::nameOf(gift); }

bool LiveParts::addLiveEvent(QList<LiveEventPtr> &lines, const LiveEventPtr &line)
{
    if (!line)
        return false;
    // Just the last line is a candidate, so a message in between ends the run and the next equal
    // gift gets its own line.
    if (line->isGift() && !lines.isEmpty() && lines.last() && lines.last()->sameGiftAs(*line)) {
        LiveEvent &last = *lines.last();
        // The kept line's atMs does not move, so the window runs from the first gift of a run:
        // with equal gifts at 0, 4 and 7 seconds, the second merges and the third starts a new
        // line.
        if (last.count < std::numeric_limits<qint64>::max())
            ++last.count;
        return false;
    }
    lines.append(line);
    if (lines.size() > kMaxLines)
        lines.remove(0, lines.size() - kMaxLines);
    return true;
}
