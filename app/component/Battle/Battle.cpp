/*
 * Answers questions about a battle record, a JSON object that may be absent, mostly from the point
 * of view of one live given by its id. Member lookups start at battleAllMembers, which limits the
 * list; battleMembers narrows it to those who accepted and battleMe picks a single entry. Outcome,
 * request, names and team line are built on these three. Nothing is cached, so each call walks the
 * record again. The two line writers turn the same answers into system lines at the end of the
 * caller's list.
 */
#include "component/Battle/Battle.h"
#include "component/SafeText.h"

#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QDebug>
#include <QSet>
#include <exception>

namespace Battle {

namespace {

// A value with no text comes out empty here, where liveOf returns none.
QString battleText(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

// A member's live id; none when it has none, so that an empty own id never matches a member.
std::optional<QString> liveOf(const QJsonObject &member) { return LiveParts::textOf(member.value(u"liveId")); }

bool accepted(const QJsonObject &member) { return Json::str(member, u"status") == u"ACCEPTED"; }

QString nickOf(const QJsonObject &member) { return SafeText::name(_map(member.value(u"streamer")).value(u"nickname")); }

// The ids in the request's ready list. A missing record or request gives an empty list, because
// _map turns anything but an object into an empty one.
QStringList readyIds(const Map &battle)
{
    QStringList out;
    if (!battle)
        return out;
    for (const QJsonValue &v : Json::list(_map(battle->value(u"request")), u"ready"))
        if (auto id = LiveParts::textOf(v))
            out.append(*id);
    return out;
}

void addLine(QList<LiveEventPtr> &lines, const QString &text)
{
    LiveParts::addLiveEvent(lines, LiveEvent::system(text));
}

// A guest record of another live; a malformed one is left out rather than dropping the others.
std::optional<GuestsState> guestsOrNone(const QJsonValue &value)
{
    try {
        return GuestsState::from(value);
    } catch (const std::exception &e) {
        qWarning().noquote() << "battle guests dropped:" << e.what();
    }
    return std::nullopt;
}

} // namespace

QJsonObject _map(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }

namespace {
QJsonArray firstOf(const QJsonArray &list, int most)
{
    // A list within the limit is returned as it is; from 20 entries with a limit of 16, entries 0
    // to 15 are kept.
    if (list.size() <= most)
        return list;
    QJsonArray out;
    for (int i = 0; i < most; ++i)
        out.append(list.at(i));
    return out;
}
} // namespace

Map bounded(const Map &battle)
{
    if (!battle)
        return battle;
    QJsonObject out = *battle;
    const auto cut = [](const QJsonValue &v, int most) { return firstOf(v.toArray(), most); };
    if (out.value(u"members").isArray()) {
        QJsonArray members = cut(out.value(u"members"), kMaxEntries);
        for (qsizetype i = 0; i < members.size(); ++i) {
            // A copy, as JSON values are: a shortened member has to be put back with replace, and
            // the whole array with insert below. Fields that aren't arrays are left as they came.
            QJsonObject m = members.at(i).toObject();
            if (m.value(u"top").isArray() && m.value(u"top").toArray().size() > kMaxTop) {
                m.insert(QStringLiteral("top"), cut(m.value(u"top"), kMaxTop));
                members.replace(i, m);
            }
        }
        out.insert(QStringLiteral("members"), members);
    }
    if (out.value(u"teams").isArray())
        out.insert(QStringLiteral("teams"), cut(out.value(u"teams"), kMaxTeams));
    return out;
}

QList<QJsonObject> battleAllMembers(const Map &battle)
{
    if (!battle)
        return {};
    // The limit is applied again here, since a caller may pass a record that never went through
    // bounded. It counts raw elements, so one that isn't an object still uses up a place.
    return Json::maps(firstOf(Json::list(*battle, u"members"), kMaxEntries));
}

QList<QJsonObject> battleMembers(const Map &battle)
{
    QList<QJsonObject> out;
    for (const QJsonObject &m : battleAllMembers(battle))
        if (accepted(m))
            out.append(m);
    return out;
}

QStringList battleOtherLiveIds(const Map &battle, const QString &liveId)
{
    QStringList out;
    for (const QJsonObject &m : battleMembers(battle)) {
        const QString id = battleText(m.value(u"liveId"));
        // Skips the own live, entries without an id and repeats, so the size of the result can be
        // used as the number of other lives.
        if (!id.isEmpty() && id != liveId && !out.contains(id))
            out.append(id);
    }
    return out;
}

std::optional<QJsonObject> battleMe(const Map &battle, const QString &liveId)
{
    // Looks through all entries, not just the accepted ones, so a live that is still invited or
    // has declined finds itself too. The first match wins.
    for (const QJsonObject &m : battleAllMembers(battle))
        if (liveOf(m) == liveId)
            return m;
    return std::nullopt;
}

QJsonObject battleStreamerOf(const Map &battle, const QString &liveId)
{
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    return me ? _map(me->value(u"streamer")) : QJsonObject();
}

bool battleIsHost(const Map &battle, const QString &liveId)
{
    return battle && !liveId.isEmpty() && battleText(battle->value(u"host")) == liveId;
}

bool battleCanManage(const Map &battle, const QString &liveId)
{
    const QList<QJsonObject> in = battleMembers(battle);
    // A missing record has no members and so answers true here as well.
    if (in.size() <= 2 || battleIsHost(battle, liveId))
        return true;
    const QString host = battle ? battleText(battle->value(u"host")) : QString();
    // With A, B and C accepted and A the host, B gets false. If the host of a battle of four
    // leaves, three remain, none of them matches, and each may manage it.
    for (const QJsonObject &m : in)
        if (liveOf(m) == host)
            return false;
    return true;
}

bool battleScoring(const Map &battle)
{
    if (!battle)
        return false;
    const QString status = Json::str(*battle, u"status");
    return status == u"ACTIVE" || status == u"RESULT";
}

std::optional<QString> battleRequest(const Map &battle, const QString &liveId)
{
    if (!battle)
        return std::nullopt;
    const std::optional<QJsonObject> request = Json::map(battle->value(u"request"));
    if (!request)
        return std::nullopt;
    // The request names its author by slot, not by live id, which is why the own entry is needed
    // to compare.
    const std::optional<QString> by = LiveParts::textOf(request->value(u"by"));
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    if (!by || !me)
        return std::nullopt;
    // Tested before the ready list, so the author gets "mine" even when its id is listed there
    // too.
    if (LiveParts::textOf(me->value(u"slot")) == by)
        return QStringLiteral("mine");
    if (readyIds(battle).contains(liveId))
        return QStringLiteral("accepted");
    return QStringLiteral("theirs");
}

std::optional<QString> _outcomeOf(const Map &battle, const QJsonObject &member)
{
    if (!battle || Json::str(*battle, u"status") != u"RESULT" || !Json::has(*battle, u"winner"))
        return std::nullopt;
    const std::optional<double> place = Json::number(member.value(u"place"));
    if (!place)
        return std::nullopt;
    // Tested before the tie: when two lives share place 1 and a third has place 2, the first two
    // get "tie" and the third "lose".
    if (*place > 1)
        return QStringLiteral("lose");
    if (battle->value(u"winner") == QJsonValue(QStringLiteral("TIE")))
        return QStringLiteral("tie");
    return QStringLiteral("win");
}

std::optional<QString> battleOutcome(const Map &battle, const QString &liveId)
{
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    return me ? _outcomeOf(battle, *me) : std::nullopt;
}

QStringList battleWaitingNames(const Map &battle, const QString &liveId)
{
    const QStringList ready = readyIds(battle);
    QStringList out;
    // Walks accepted members only, so a live that hasn't answered its invitation isn't named as
    // holding up the start.
    for (const QJsonObject &m : battleMembers(battle)) {
        const QString id = battleText(m.value(u"liveId"));
        if (id != liveId && !ready.contains(id))
            out.append(nickOf(m));
    }
    return out;
}

QStringList battleInvitedNames(const Map &battle)
{
    QStringList out;
    for (const QJsonObject &m : battleAllMembers(battle))
        if (Json::str(m, u"status") == u"INVITED")
            out.append(nickOf(m));
    return out;
}

QString battleFormatName(const QString &kind, qint64 size, bool together)
{
    // The order of the tests matters: the size is checked before the kind, so a battle of two
    // reads "1 contra 1" even if its kind is "TEAMS".
    if (together && size > 2)
        return I18n::t("Live juntos com {0} lives", {size});
    if (together)
        return I18n::t("Live juntos");
    if (size <= 2)
        return I18n::t("1 contra 1");
    if (kind != u"TEAMS")
        return I18n::t("Cada um por si ({0})", {size});
    if (size == 3)
        return I18n::t("2 contra 1");
    return I18n::t("2 contra 2");
}

std::optional<QString> battleTeamLine(const Map &battle, const QString &liveId, const Map &teams)
{
    struct Side
    {
        std::optional<QString> liveId;
        std::optional<double> team; // none: no team; two members without one are on the same side
        QString name;
    };
    QList<Side> considered;
    for (const QJsonObject &m : battleAllMembers(battle)) {
        // Invited lives count too, so that the line can be shown before everyone has answered.
        const QString status = Json::str(m, u"status");
        if (status != u"ACCEPTED" && status != u"INVITED")
            continue;
        const std::optional<QString> id = liveOf(m);
        // A given map replaces the members' own teams completely: a live absent from it has no
        // team, whatever its entry says.
        const QJsonValue team = teams ? teams->value(id.value_or(QString())) : m.value(u"team");
        considered.append({id, Json::number(team), nickOf(m)});
    }
    qsizetype own = -1;
    for (qsizetype i = 0; i < considered.size() && own < 0; ++i)
        if (considered[i].liveId == liveId)
            own = i;
    if (own < 0)
        return std::nullopt;
    QStringList mates, opponents;
    // Own team 0 with others on 0, 1 and 1 gives one mate and two opponents. When nobody has a
    // team, all are mates, no opponent is left and the result is none.
    for (qsizetype i = 0; i < considered.size(); ++i) {
        if (i == own)
            continue;
        (considered[i].team == considered[own].team ? mates : opponents).append(considered[i].name);
    }
    if (opponents.isEmpty())
        return std::nullopt;
    if (mates.isEmpty())
        return I18n::t("Você sozinho contra {0}", {Guests::joinNames(opponents)});
    return I18n::t("Seu time: {0} · contra {1}", {Guests::joinNames(mates), Guests::joinNames(opponents)});
}

std::optional<QList<int>> battleInviteTeams(const BattleFormat &format, const QList<int> &pickTeams)
{
    // The inviter takes one seat, so a format of 4 leaves 3 to fill.
    const qsizetype seats = format.size() - 1;
    const qsizetype picks = pickTeams.size();
    if (seats < 0 || picks > seats)
        return std::nullopt;
    // When each plays for itself everyone is an opponent, and the values of the picks don't
    // matter.
    if (!format.teams())
        return QList<int>(seats, 1);
    const qsizetype mates = pickTeams.count(0);
    const qsizetype opponents = pickTeams.count(1);
    // The counts hold every pick only when each side is 0 or 1.
    if (mates + opponents != picks)
        return std::nullopt;
    QList<int> out = pickTeams;
    // The inviter is on side 0, so one mate and two opponents are needed. The pick [1] is filled
    // up to [1, 0, 1].
    if (format.size() == 4) {
        if (mates > 1 || opponents > 2)
            return std::nullopt;
        out.append(QList<int>(1 - mates, 0));
        out.append(QList<int>(2 - opponents, 1));
    } else if (mates == 0 && opponents == 2) {
        // The inviter alone against both.
    } else {
        // One mate and one opponent are needed: no picks give [0, 1], the pick [1] gives [1, 0],
        // and two mates are refused.
        if (mates > 1 || opponents > 1)
            return std::nullopt;
        out.append(QList<int>(1 - mates, 0));
        out.append(QList<int>(1 - opponents, 1));
    }
    // Catches team formats of other sizes: with size 2 there is one seat, but the branch above
    // fills two.
    if (out.size() != seats)
        return std::nullopt;
    return out;
}

QMap<QString, GuestsState> battleOthersGuests(const QJsonValue &othersGuests, const QJsonValue &otherGuests)
{
    QMap<QString, GuestsState> out;
    // An object here wins even when it is empty; the single record is read only when this value is
    // no object at all.
    if (othersGuests.isObject()) {
        const QJsonObject all = othersGuests.toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (std::optional<GuestsState> state = guestsOrNone(it.value())) {
                // The key stands in for a missing id. The single record below has no key to fall
                // back on, so without an id it is dropped.
                if (state->liveId.isEmpty())
                    state->liveId = it.key();
                out.insert(it.key(), *state);
            }
        }
    } else if (otherGuests.isObject()) {
        const std::optional<GuestsState> state = guestsOrNone(otherGuests);
        if (state && !state->liveId.isEmpty())
            out.insert(state->liveId, *state);
    }
    return out;
}

void battleFrozenLines(QList<LiveEventPtr> &lines, const Map &oldBattle, const Map &newBattle,
                       const QJsonObject &payload, const QString &liveId)
{
    // The own live's freeze gets one line of its own and ends the call, so the comparison below
    // adds nothing to it.
    if (Json::isTrue(payload, u"frozen") && LiveParts::textOf(payload.value(u"liveId")) == liveId) {
        addLine(lines, I18n::t("A live travou por mais de 20 segundos e saiu da batalha."));
        return;
    }
    if (!oldBattle || !newBattle || battleText(oldBattle->value(u"id")) != battleText(newBattle->value(u"id")))
        return;
    // Only a flag that has just turned on gives a line: with B frozen before and B and C frozen
    // now, C alone is reported. Repeated updates therefore stay quiet.
    QSet<QString> wasFrozen;
    for (const QJsonObject &m : battleAllMembers(oldBattle))
        if (Json::isTrue(m, u"frozen"))
            wasFrozen.insert(battleText(m.value(u"liveId")));
    for (const QJsonObject &m : battleAllMembers(newBattle))
        if (Json::isTrue(m, u"frozen") && !wasFrozen.contains(battleText(m.value(u"liveId"))))
            addLine(lines, I18n::t("{0} travou e saiu da batalha.", {nickOf(m)}));
}

void battleResultLine(QList<LiveEventPtr> &lines, const Map &battle, const QString &liveId)
{
    if (!battle || Json::str(*battle, u"status") != u"RESULT")
        return;
    // None when the own live has no entry or no place, and then no line is written even though the
    // battle has a result.
    const std::optional<QString> outcome = battleOutcome(battle, liveId);
    if (!outcome)
        return;
    if (*outcome == u"tie") {
        addLine(lines, I18n::t("A batalha terminou empatada!"));
        return;
    }
    QStringList names;
    // Every member in place 1 is named, so a winning team appears with both its names.
    for (const QJsonObject &m : battleMembers(battle))
        if (Json::number(m.value(u"place")) == 1.0)
            names.append(nickOf(m));
    if (names.isEmpty()) {
        addLine(lines, I18n::t("A batalha terminou!"));
    } else if (names.size() == 1) {
        addLine(lines, I18n::t("{0} venceu a batalha!", {names.first()}));
    } else {
        // Taken off before the join, so that A, B and C read "A, B e C".
        const QString last = names.takeLast();
        addLine(lines, I18n::t("{0} e {1} venceram a batalha!", {names.join(QStringLiteral(", ")), last}));
    }
}

} // namespace Battle
