#include "component/Battle/Battle.h"

#include "activity/live/LiveEvents.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

namespace Battle {

namespace {

QString text(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

QList<QJsonObject> members(const Map &battle)
{
    return battle ? Json::maps(Json::list(*battle, u"members")) : QList<QJsonObject>{};
}

QString nickOf(const QJsonObject &member) { return Format::safeText(Json::map(member, u"streamer").value(u"nickname")); }

QStringList readyIds(const Map &battle)
{
    QStringList out;
    if (!battle)
        return out;
    for (const QJsonValue &v : Json::list(Json::map(*battle, u"request"), u"ready"))
        if (auto id = LiveParts::textOf(v))
            out.append(*id);
    return out;
}

} // namespace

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
    const std::optional<QString> by = LiveParts::textOf(request->value(u"by"));
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    if (!by || !me)
        return std::nullopt;
    if (LiveParts::textOf(me->value(u"slot")) == by)
        return QStringLiteral("mine");
    if (readyIds(battle).contains(liveId))
        return QStringLiteral("accepted");
    return QStringLiteral("theirs");
}

QStringList battleOtherLiveIds(const Map &battle, const QString &liveId)
{
    QStringList out;
    for (const QJsonObject &m : members(battle)) {
        const QString id = text(m.value(u"liveId"));
        if (Json::str(m, u"status") == u"ACCEPTED" && !id.isEmpty() && id != liveId && !out.contains(id))
            out.append(id);
    }
    return out;
}

QList<QJsonObject> battleAllMembers(const Map &battle) { return members(battle); }

std::optional<QJsonObject> battleMe(const Map &battle, const QString &liveId)
{
    for (const QJsonObject &m : members(battle))
        if (text(m.value(u"liveId")) == liveId)
            return m;
    return std::nullopt;
}

QJsonObject battleStreamerOf(const Map &battle, const QString &liveId)
{
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    return me ? Json::map(*me, u"streamer") : QJsonObject{};
}

bool battleIsHost(const Map &battle, const QString &liveId)
{
    return battle && !liveId.isEmpty() && text(battle->value(u"host")) == liveId;
}

QStringList battleWaitingNames(const Map &battle, const QString &liveId)
{
    const QStringList ready = readyIds(battle);
    QStringList out;
    for (const QJsonObject &m : members(battle)) {
        const QString id = text(m.value(u"liveId"));
        if (Json::str(m, u"status") == u"ACCEPTED" && id != liveId && !ready.contains(id))
            out.append(nickOf(m));
    }
    return out;
}

QStringList battleInvitedNames(const Map &battle)
{
    QStringList out;
    for (const QJsonObject &m : members(battle))
        if (Json::str(m, u"status") == u"INVITED")
            out.append(nickOf(m));
    return out;
}

QMap<QString, GuestsState> battleOthersGuests(const QJsonValue &othersGuests, const QJsonValue &otherGuests)
{
    QMap<QString, GuestsState> out;
    if (othersGuests.isObject()) {
        const QJsonObject all = othersGuests.toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            LiveEvents::guarded(QStringLiteral("othersGuests"), [&] {
                if (auto state = GuestsState::from(it.value())) {
                    if (state->liveId.isEmpty())
                        state->liveId = it.key();
                    out.insert(it.key(), *state);
                }
            });
        }
    } else if (otherGuests.isObject()) {
        LiveEvents::guarded(QStringLiteral("otherGuests"), [&] {
            const GuestsState state = GuestsState::fromMap(otherGuests.toObject());
            if (!state.liveId.isEmpty())
                out.insert(state.liveId, state);
        });
    }
    return out;
}

void battleFrozenLines(QList<LiveEventPtr> &lines, const Map &oldBattle, const Map &newBattle,
                       const QJsonObject &payload, const QString &liveId)
{
    if (Json::isTrue(payload, u"frozen") && text(payload.value(u"liveId")) == liveId) {
        LiveParts::addLiveEvent(lines, LiveEvent::system(I18n::t("A live travou por mais de 20 segundos e saiu da batalha.")));
        return;
    }
    if (!oldBattle || !newBattle || text(oldBattle->value(u"id")) != text(newBattle->value(u"id")))
        return;
    QSet<QString> wasFrozen;
    for (const QJsonObject &m : members(oldBattle))
        if (Json::isTrue(m, u"frozen"))
            wasFrozen.insert(text(m.value(u"liveId")));
    for (const QJsonObject &m : members(newBattle))
        if (Json::isTrue(m, u"frozen") && !wasFrozen.contains(text(m.value(u"liveId"))))
            LiveParts::addLiveEvent(lines, LiveEvent::system(I18n::t("{0} travou e saiu da batalha.", {nickOf(m)})));
}

void battleResultLine(QList<LiveEventPtr> &lines, const Map &battle, const QString &liveId)
{
    if (!battle || Json::str(*battle, u"status") != u"RESULT")
        return;
    const QJsonValue winner = battle->value(u"winner");
    const std::optional<QJsonObject> me = battleMe(battle, liveId);
    if (winner.isUndefined() || winner.isNull() || !me)
        return;
    const std::optional<qint64> place = Json::integer(me->value(u"place"));
    if (!place)
        return;
    if (*place <= 1 && winner == QJsonValue(QStringLiteral("TIE"))) {
        LiveParts::addLiveEvent(lines, LiveEvent::system(I18n::t("A batalha terminou empatada!")));
        return;
    }
    QStringList names;
    for (const QJsonObject &m : members(battle))
        if (Json::str(m, u"status") == u"ACCEPTED" && Json::integer(m.value(u"place")) == 1)
            names.append(nickOf(m));
    QString line;
    if (names.isEmpty())
        line = I18n::t("A batalha terminou!");
    else if (names.size() == 1)
        line = I18n::t("{0} venceu a batalha!", {names.first()});
    else {
        const QString last = names.takeLast();
        line = I18n::t("{0} e {1} venceram a batalha!", {names.join(QStringLiteral(", ")), last});
    }
    LiveParts::addLiveEvent(lines, LiveEvent::system(line));
}

} // namespace Battle
