/*
 * Carries a studio through battle invitations and through requests made inside a running battle:
 * it asks the streamer in a dialog, posts the answer and turns later updates into notices. The two
 * coroutines each wait for a dialog and then for a server call, so they check again after the wait
 * that the studio is still there. onBattleUpdate sends an update down one of two paths, by whether
 * its payload has a "request" key. The battle still being formed is kept in invite, while the
 * running battle belongs to the host and is read and replaced through its callbacks.
 */
#include "activity/live/StudioBattle.h"
#include "component/SafeText.h"

#include "component/Battle/Battle.h"
#include "component/Battle/BattleDialogs.h"
#include "component/Guests/Guests.h"
#include "component/Ui/Ui.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

namespace {

using Battle::battleCall;

// An id of a battle record as text.
QString battleIdText(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

QJsonObject acceptBody()
{
    QJsonObject body;
    body.insert(QStringLiteral("accept"), true);
    return body;
}

// Empty when the payload is not an object; the event handlers then drop the event.
std::optional<QJsonObject> battleOf(const QJsonValue &payload)
{
    const std::optional<QJsonObject> p = Json::map(payload);
    if (!p)
        return std::nullopt;
    return Battle::bounded(Json::map(p->value(QStringLiteral("battle"))));
}

QString idOf(const QJsonObject &battle)
{
    return battleIdText(battle.value(QStringLiteral("id")));
}

QString safeNickname(const QJsonObject &streamer)
{
    return SafeText::name(streamer.value(QStringLiteral("nickname")));
}

} // namespace

StudioBattle::StudioBattle(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

// False with no context widget as well, so the handlers can use this one test before opening a
// dialog or changing anything.
bool StudioBattle::_shown() const
{
    return m_host.context && Ui::mounted(m_host.context);
}

// Empty text when the host gave no callback for it.
QString StudioBattle::_liveId() const
{
    return m_host.liveId ? m_host.liveId() : QString();
}

// The host's own notice callback wins; the message on the context widget is the fallback, and with
// neither the text is dropped.
void StudioBattle::_notice(const QString &text)
{
    if (m_host.notice)
        m_host.notice(text);
    else if (m_host.context)
        Message::show(m_host.context, text);
}

void StudioBattle::_setInvite(std::optional<QJsonObject> value)
{
    // Stored before the callback runs, so a listener that reads invite from changed already sees
    // the new value.
    invite = std::move(value);
    if (m_host.changed)
        m_host.changed();
}

// False while no invitation is held. Ids are compared as text.
bool StudioBattle::_inviteIs(const QJsonObject &battle) const
{
    return invite && idOf(*invite) == idOf(battle);
}

// The payload is taken by value because the coroutine outlives the caller's argument while the
// dialog is open. An invitation that comes while the host has a battle is ignored without an
// answer.
QCoro::Task<void> StudioBattle::onBattleInvite(QJsonValue payload)
{
    try {
        const std::optional<QJsonObject> given = battleOf(payload);
        if (!given || !_shown() || (m_host.battle && m_host.battle()))
            co_return;
        QPointer<StudioBattle> self(this);
        QPointer<QWidget> ctx = m_host.context;
        const QJsonObject b = *given;
        const QString id = idOf(b);
        auto dialog = Battle::showBattleInvite(ctx, b, _liveId());
        const bool accepted = co_await std::move(dialog);
        // The studio or its widget may have been destroyed while the dialog was open, and the
        // guarded pointers are null then. Nothing is posted in that case.
        if (!self || !ctx || !Ui::mounted(ctx))
            co_return;
        // A refusal, the dialog's own after its time-out included, is posted too.
        auto call = battleCall(id, accepted ? QStringLiteral("accept") : QStringLiteral("decline"));
        auto guarded = Message::guard(ctx, std::move(call));
        const std::optional<QJsonValue> reply = co_await std::move(guarded);
        // Only an accepted invitation with a reply can become the held one; the widget is tested
        // again because the call was a second wait.
        if (!accepted || !reply || !self || !ctx || !Ui::mounted(ctx))
            co_return;
        // Still forming: this studio now waits for the others. A battle that starts at once arrives as
        // "live:battle".
        if (const std::optional<QJsonObject> r = Json::map(*reply))
            if (const std::optional<QJsonObject> now = Json::map(r->value(QStringLiteral("battle"))))
                if (Json::str(*now, u"status") == u"INVITED")
                    _setInvite(*now);
    } catch (...) {
    }
}

// Unlike an invitation, a request is also handled while the host has a battle. It leaves invite
// alone and does not use the reply.
QCoro::Task<void> StudioBattle::onBattleRequest(QJsonValue payload)
{
    try {
        const std::optional<QJsonObject> given = battleOf(payload);
        if (!given || !_shown())
            co_return;
        QPointer<StudioBattle> self(this);
        QPointer<QWidget> ctx = m_host.context;
        const QJsonObject b = *given;
        const QString id = idOf(b);
        // The request names its sender by slot, so the members are searched for that slot to find
        // the streamer to show. With no match the dialog gets an empty object.
        const QString by = battleIdText(Json::map(b, u"request").value(QStringLiteral("by")));
        QJsonObject from;
        for (const QJsonObject &m : Battle::battleAllMembers(b))
            if (battleIdText(m.value(QStringLiteral("slot"))) == by) {
                from = Json::map(m, u"streamer");
                break;
            }
        auto dialog = Battle::showBattleInvite(ctx, b, _liveId(), from);
        const bool accepted = co_await std::move(dialog);
        if (!self || !ctx || !Ui::mounted(ctx))
            co_return;
        if (accepted) {
            auto call = battleCall(id, QStringLiteral("start"), acceptBody());
            auto guarded = Message::guard(ctx, std::move(call));
            co_await std::move(guarded);
        } else {
            try {
                auto call = battleCall(id, QStringLiteral("decline"));
                co_await std::move(call);
            } catch (...) {
                // Declining a request needs no answer.
            }
        }
    } catch (...) {
    }
}

void StudioBattle::onBattleUpdate(const QJsonValue &payload)
{
    const std::optional<QJsonObject> p = Json::map(payload);
    const std::optional<QJsonObject> b = battleOf(payload);
    if (!p || !b || !_shown())
        return;
    // The key is looked for in the payload itself, not in the battle inside it.
    if (Json::has(*p, u"request"))
        _requestOutcome(*p, *b);
    else
        _invitationChange(*b);
}

void StudioBattle::_requestOutcome(const QJsonObject &payload, const QJsonObject &b)
{
    // An outcome for a battle other than the host's current one is ignored, as is one that comes
    // when there is none.
    const std::optional<QJsonObject> current = m_host.battle ? m_host.battle() : std::nullopt;
    if (!current || idOf(*current) != idOf(b))
        return;
    const QString liveId = _liveId();
    const QString by = battleIdText(payload.value(QStringLiteral("by")));
    QString name;
    if (!by.isEmpty()) {
        name = safeNickname(Battle::battleStreamerOf(b, by));
    } else {
        // With no "by" there is no single live to name, so the names still waited for are taken
        // from the host's battle and joined.
        const QStringList waiting = Battle::battleWaitingNames(current, liveId);
        name = waiting.isEmpty() ? QString() : Guests::joinNames(waiting);
    }
    // Works on a copy of the host's battle and drops just the request, so the rest of the host's
    // record stays as it was.
    QJsonObject ended = *current;
    ended.remove(QStringLiteral("request"));
    if (m_host.setBattle)
        m_host.setBattle(ended);

    const QString outcome = Json::str(payload, u"request");
    if (outcome == u"DECLINED") {
        // The studio that refused is not told of its own refusal.
        if (by != liveId)
            _notice(I18n::t(QStringLiteral("{0} recusou a batalha."), {name}));
    } else if (outcome == u"EXPIRED") {
        _notice(I18n::t(QStringLiteral("{0} não respondeu ao pedido de batalha."), {name}));
    } else if (outcome == u"CANCELED") {
        Battle::closeBattleAsk(b.value(QStringLiteral("id")));
    }
}

void StudioBattle::_invitationChange(const QJsonObject &b)
{
    const QString liveId = _liveId();
    const QString status = Json::str(b, u"status");
    const std::optional<QJsonObject> me = Battle::battleMe(b, liveId);

    // The battle is no longer forming. A dialog still open is closed for the three failed endings,
    // but a notice needs the held invitation to be this battle. Any other status clears the
    // invitation silently.
    if (status != u"INVITED") {
        if (status == u"CANCELED" || status == u"EXPIRED" || status == u"DECLINED")
            Battle::closeBattleAsk(b.value(QStringLiteral("id")));
        if (!_inviteIs(b))
            return;
        const qint64 size = Json::integer(b, u"size", 2);
        QString name;
        // The first member that is not this live gives the name for the notices.
        for (const QJsonObject &m : Battle::battleAllMembers(b))
            if (battleIdText(m.value(QStringLiteral("liveId"))) != liveId) {
                name = safeNickname(Json::map(m, u"streamer"));
                break;
            }
        const bool together = Json::str(b, u"mode") == u"TOGETHER";
        _setInvite(std::nullopt);
        if (status == u"DECLINED")
            _notice(together ? I18n::t(QStringLiteral("{0} recusou o convite."), {name})
                             : I18n::t(QStringLiteral("{0} recusou a batalha."), {name}));
        else if (status == u"EXPIRED")
            _notice(size <= 2 ? I18n::t(QStringLiteral("{0} não respondeu ao convite."), {name})
                              : I18n::t(QStringLiteral("Não começou: nem todos aceitaram a tempo.")));
        else if (status == u"CANCELED")
            _notice(together ? I18n::t(QStringLiteral("O convite foi cancelado."))
                             : I18n::t(QStringLiteral("O convite de batalha foi cancelado.")));
        return;
    }
    if (!me)
        return;
    const QString mine = Json::str(*me, u"status");
    if (mine == u"ACCEPTED") {
        // Only the battle's host hears about single members, and invite still holds the previous
        // record to compare with.
        if (_inviteIs(b) && Battle::battleIsHost(b, liveId)) {
            // One notice for each live that stopped waiting without accepting in this update.
            const QList<QJsonObject> before = Battle::battleAllMembers(invite);
            for (const QJsonObject &m : Battle::battleAllMembers(b)) {
                const QString id = battleIdText(m.value(QStringLiteral("liveId")));
                const QString now = Json::str(m, u"status");
                bool wasInvited = false;
                for (const QJsonObject &old : before)
                    if (battleIdText(old.value(QStringLiteral("liveId"))) == id) {
                        wasInvited = Json::str(old, u"status") == u"INVITED";
                        break;
                    }
                // A member that goes from INVITED to DECLINED gives one notice. If the same update
                // comes again, the stored record already says DECLINED, so it is skipped.
                if (!wasInvited || now == u"INVITED")
                    continue;
                const QString name = safeNickname(Json::map(m, u"streamer"));
                if (now == u"DECLINED")
                    _notice(I18n::t(QStringLiteral("{0} recusou a batalha."), {name}));
                else if (now == u"EXPIRED")
                    _notice(I18n::t(QStringLiteral("{0} não respondeu ao convite."), {name}));
            }
        }
        // Replaces the record after the comparison above; done earlier, no change would be found.
        // It also takes up the battle when no invitation was held.
        _setInvite(b);
    } else if (mine != u"INVITED") {
        Battle::closeBattleAsk(b.value(QStringLiteral("id")));
        if (_inviteIs(b))
            _setInvite(std::nullopt);
    }
}
