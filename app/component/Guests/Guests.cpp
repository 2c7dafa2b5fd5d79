/*
 * Turns the service's JSON into guest and stage records, then derives from them what is drawn and
 * what the chat says. Data enters through the GuestsState constructor, which builds one GuestInfo
 * per guest map; a malformed value throws out of the whole read, so no half-filled state is handed
 * on. The layout code then decides how many guests are shown and which name and icon stand for it.
 * Chat lines come from comparing two such states by guest id, or from naming everybody when there
 * is nothing to compare with.
 */
#include "component/Guests/Guests.h"
#include "component/SafeText.h"

#include "component/LiveParts/LiveEvent.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QSet>
#include <stdexcept>

namespace {

// Only a real JSON false turns the flag off; an absent key, null, 0 or the text "false" all read
// as on.
bool onUnlessFalse(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return !(v.isBool() && !v.toBool());
}

// A number key: absent takes the fallback, any other kind than a number is a malformed record.
qint64 strictInteger(const QJsonObject &o, QStringView key, qint64 fallback)
{
    const QJsonValue v = o.value(key);
    // Null counts as absent here, so it takes the fallback instead of throwing.
    if (v.isUndefined() || v.isNull())
        return fallback;
    const std::optional<qint64> n = Json::integer(v);
    if (!n)
        throw std::invalid_argument("guest record: a number of the wrong kind");
    return *n;
}

QString textOr(const QJsonObject &o, QStringView key, const QString &fallback)
{
    return LiveParts::textOf(o.value(key)).value_or(fallback);
}

} // namespace

GuestInfo::GuestInfo(const QJsonObject &map)
{
    GuestInfo &g = *this;
    const QJsonValue user = map.value(u"user");
    // An absent or null user is accepted and leaves the empty object; only a value of another kind
    // is malformed.
    if (!user.isUndefined() && !user.isNull()) {
        if (!user.isObject())
            throw std::invalid_argument("guest record: user is not a map");
        g.user = user.toObject();
    }
    g.status = textOr(map, u"status", QString());
    g.mic = Json::isTrue(map, u"mic");
    g.cam = Json::isTrue(map, u"cam");
    g.ownCam = onUnlessFalse(map, u"ownCam");
    g.hostMic = onUnlessFalse(map, u"hostMic");
    g.hostCam = onUnlessFalse(map, u"hostCam");
    g.limited = Json::isTrue(map, u"limited");
    g.tier = textOr(map, u"tier", QStringLiteral("off"));
    g.rev = strictInteger(map, u"rev", 0);
    g.away = Json::isTrue(map, u"away");
    g.reconnecting = Json::isTrue(map, u"reconnecting");
    g.coins = strictInteger(map, u"coins", 0);
}

// Gives an empty string when the user has no readable id, so callers that compare ids must allow
// for several guests sharing the empty one.
QString GuestInfo::id() const { return LiveParts::textOf(user.value(u"id")).value_or(QString()); }

QString GuestInfo::nickname() const { return SafeText::name(user.value(u"nickname")); }

GuestsState::GuestsState(const QJsonObject &map)
{
    GuestsState &s = *this;
    s.liveId = textOr(map, u"liveId", QString());
    s.layout = textOr(map, u"layout", QStringLiteral("SOLO"));
    const QJsonValue hostValue = map.value(u"host");
    // Without a host map the member defaults stand: tier "full", microphone and camera on, no
    // coins.
    if (!hostValue.isUndefined() && !hostValue.isNull()) {
        if (!hostValue.isObject())
            throw std::invalid_argument("guest record: host is not a map");
        const QJsonObject host = hostValue.toObject();
        s.hostTier = textOr(host, u"tier", QStringLiteral("full"));
        s.hostMicOn = onUnlessFalse(host, u"mic");
        s.hostCamOn = onUnlessFalse(host, u"cam");
        s.hostAway = Json::isTrue(host, u"away");
        s.hostReconnecting = Json::isTrue(host, u"reconnecting");
        s.hostCoins = strictInteger(host, u"coins", 0);
    }
    const QJsonValue list = map.value(u"guests");
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray())
            throw std::invalid_argument("guest record: guests is not a list");
        // Entries that are not maps are skipped, but a map with a bad field throws and discards
        // the whole record.
        for (const QJsonValue &item : list.toArray())
            if (item.isObject())
                s.guests.append(GuestInfo(item.toObject()));
    }
    s.kbps = LiveQuality::kbpsOf(map.value(u"kbps"));
    // With the key absent this is 0, so hasRoom() is false in every layout but "SOLO".
    s.max = strictInteger(map, u"max", 0);
    s.seats = strictInteger(map, u"seats", 8);
}

// A value that is not a map is no state at all, while a malformed map still throws, so callers
// must handle both outcomes.
std::optional<GuestsState> GuestsState::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return GuestsState(value.toObject());
}

int GuestsState::gridSize() const
{
    if (!grid())
        return 0;
    // Only ASCII digits count, and the value is checked before it can grow: a code such as
    // "GRID100000000" must not ask for millions of cells.
    const QStringView rest = QStringView(layout).mid(4);
    if (rest.isEmpty())
        return 4;
    int n = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return 4;
        n = n * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps n at 9 or less before the next multiplication, so it
        // can't overflow. "GRID12" goes 1, then 12, and falls back to 4; "GRID06" gives 6.
        if (n > kMaxGrid)
            return 4;
    }
    return n;
}

QList<GuestInfo> GuestsState::shown() const
{
    if (!grid())
        return guests;
    const int size = gridSize();
    // One cell belongs to the host, so "GRID4" shows the first 3 guests. The test for sizes below
    // 2 matters for "GRID0": mid() with a length of -1 would return the entire list.
    return size < 2 ? QList<GuestInfo>() : guests.mid(0, size - 1);
}

const GuestInfo *GuestsState::of(const QString &userId) const
{
    for (const GuestInfo &g : guests)
        if (g.id() == userId)
            return &g;
    return nullptr;
}

// The pointer leads into the guest list, so edits through it change this state; adding or removing
// guests can invalidate it.
GuestInfo *GuestsState::of(const QString &userId)
{
    for (GuestInfo &g : guests)
        if (g.id() == userId)
            return &g;
    return nullptr;
}

namespace Guests {

namespace {

struct Layout
{
    const char16_t *code;
    const char *name;
    Icon icon;
};

// The first row doubles as the fallback for unknown codes in layoutOf, so "SOLO" must stay first.
// The names are keys that go through I18n::t when asked for.
const Layout kLayouts[] = {
    {u"SOLO", "Só eu", 0xe7fd},                // person
    {u"SIDE", "Destaque + lateral", 0xf114},   // view_sidebar
    {u"GRID2", "Grade de 2", 0xf06d},          // splitscreen
    {u"GRID4", "Grade de 4", 0xe9b0},          // grid_view
    {u"GRID6", "Grade de 6", 0xe8f1},          // view_quilt
    {u"GRID9", "Grade de 9", 0xe5c3},          // apps
    {u"TALK", "Conversa (só áudio)", 0xe91f},  // record_voice_over
};

const Layout &layoutOf(const QString &code)
{
    for (const Layout &l : kLayouts)
        if (code == QStringView(l.code))
            return l;
    return kLayouts[0];
}

} // namespace

// The order of the checks decides the text: an inactive guest is still connecting whatever the
// other flags say, and the video limit is reported before the microphone is looked at. An active
// guest with tier "off", limited and muted therefore reads as "Só áudio (limite de vídeo)".
QString guestQualityText(const GuestInfo &guest, bool talk)
{
    if (!guest.active())
        return I18n::t("Ligando a câmera...");
    if (!talk && guest.cam && guest.tier != u"off")
        return I18n::t("Com vídeo");
    if (guest.limited)
        return I18n::t("Só áudio (limite de vídeo)");
    if (guest.mic)
        return I18n::t("Só áudio");
    return I18n::t("Só foto");
}

QString guestLayoutName(const QString &code) { return I18n::t(layoutOf(code).name); }

Icon guestLayoutIcon(const QString &code) { return layoutOf(code).icon; }

QStringList guestLines(const std::optional<GuestsState> &previous, const GuestsState &now, const QString &ownId)
{
    const bool talk = now.talk();
    const auto named = [&](const GuestsState &s) {
        QList<std::pair<QString, QString>> out; // id, nickname
        QSet<QString> seen;
        for (const GuestInfo &g : s.guests) {
            const QString id = g.id();
            const QString name = g.nickname();
            // The test for an empty ownId keeps guests without an id from being taken for the own
            // user when that is unknown. A nameless entry is skipped before its id is recorded, so
            // a later named entry with the same id still counts.
            if (name.isEmpty() || (!ownId.isEmpty() && id == ownId) || seen.contains(id))
                continue;
            seen.insert(id);
            out.append({id, name});
        }
        return out;
    };
    QStringList lines;
    const auto nowNamed = named(now);
    if (previous && previous->liveId == now.liveId) {
        // These sets hold every id, nameless guests included, so someone whose nickname arrives
        // only in a later state isn't announced as having just joined.
        QSet<QString> before, after;
        for (const GuestInfo &g : previous->guests)
            before.insert(g.id());
        for (const GuestInfo &g : now.guests)
            after.insert(g.id());
        for (const auto &[id, name] : nowNamed)
            if (!before.contains(id))
                lines.append(I18n::t(talk ? "{0} entrou na conversa" : "{0} entrou na janelinha", {name}));
        for (const auto &[id, name] : named(*previous))
            if (!after.contains(id))
                lines.append(I18n::t(talk ? "{0} saiu da conversa" : "{0} saiu da janelinha", {name}));
        // Returns even when nothing changed, so an unchanged stage adds no line and the summary
        // below is kept for a first state or another live.
        return lines;
    }
    if (nowNamed.isEmpty())
        return lines;
    QStringList names;
    for (const auto &entry : nowNamed)
        names.append(entry.second);
    const QString joined = joinNames(names);
    if (names.size() == 1)
        lines.append(I18n::t(talk ? "{0} está na conversa" : "{0} está na janelinha", {joined}));
    else
        lines.append(I18n::t(talk ? "{0} estão na conversa" : "{0} estão nas janelinhas", {joined}));
    return lines;
}

QString joinNames(const QStringList &input)
{
    QStringList names = input;
    if (names.isEmpty())
        return {};
    if (names.size() > 5) {
        // Counted before the list is cut. Seven names a to g become a to e and "+2", which the
        // last step joins as "a, b, c, d, e e +2" before translation.
        const qsizetype others = names.size() - 5;
        names = names.mid(0, 5);
        names.append(QStringLiteral("+%1").arg(others));
    }
    if (names.size() == 1)
        return names.first();
    const QString last = names.takeLast();
    return I18n::t("{0} e {1}", {names.join(QStringLiteral(", ")), last});
}

} // namespace Guests
