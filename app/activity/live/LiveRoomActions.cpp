/*
 * Carries out what a viewer or moderator does from the live screen: following, sharing, reporting,
 * pinning, muting, kicking, gifting and taking a guest seat. The RoomActions functions know only a
 * widget and ids, and hand local changes back through callbacks. LiveRoomActions binds them to one
 * LiveRoom, starting coroutines with detach and writing results through the room's setters.
 * Dialogs and server calls suspend, and the room may be destroyed meanwhile, so coroutines and
 * callbacks hold it in a QPointer and test it after each wait before touching it.
 */
#include "activity/live/LiveRoomActions.h"

#include "component/LiveParts/LiveChat.h"
#include "util/Api.h"
#include "util/Follow.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QPointer>

// Builds the rows from the line's kind and author. Pinning is offered only for ordinary messages,
// moderation only against someone who is neither the member, the streamer nor a moderator, and
// reporting against anyone but the member. A member's own notice therefore gives an empty list,
// which the caller must handle. With an empty myId no line counts as the member's own.
QList<MenuRow> RoomActions::lineMenu(const LiveEvent &line, const QString &myId, const std::optional<QJsonObject> &pinned,
                                     const QMap<QString, bool> &mutedUsers)
{
    QList<MenuRow> rows;
    const QString author = line.userId();
    const bool mine = !myId.isEmpty() && author == myId;
    if (!line.isGift() && !line.isNotice()) {
        const bool isPinned = pinned && LiveParts::textOf(pinned->value(u"id")).value_or(QString()) == line.id;
        rows << MenuRow{LiveIcons::pin,
                        I18n::t(isPinned ? QStringLiteral("Desafixar") : QStringLiteral("Fixar mensagem")),
                        QStringLiteral("pin")};
    }
    if (!mine && !line.streamer && !line.mod)
        rows << LiveParts::moderationTiles(mutedUsers.value(author, false), false);
    if (!mine)
        rows << MenuRow{LiveIcons::flag, I18n::t(QStringLiteral("Bloquear ou denunciar")), QStringLiteral("report"), true};
    return rows;
}

namespace {

QJsonObject userBody(const QString &userId)
{
    QJsonObject b;
    b.insert(QStringLiteral("UserId"), userId);
    return b;
}

// Drops the reply, so that guarding this call yields a plain success flag. Path and body are taken
// by value because the coroutine may still need them after the caller's temporaries are gone.
QCoro::Task<void> postVoid(QString path, QJsonObject body)
{
    co_await Api::post(path, body);
}

} // namespace

// Asks first, then posts the kick, and runs removeLines only once the call has succeeded. False
// covers a refusal, a failed call and also a context that went away while waiting: in that last
// case the server may already have removed the user, although no line was taken off here.
QCoro::Task<bool> RoomActions::modKick(QWidget *context, QString liveId, QString userId, QString nickname,
                                       std::function<void()> removeLines)
{
    QPointer<QWidget> ctx(context);
    const bool yes = co_await Message::confirm(ctx, I18n::t(QStringLiteral("Tirar da live")),
                                               I18n::t(QStringLiteral("{0} sai agora e não entra de novo nesta live."),
                                                       QVariantList() << nickname),
                                               I18n::t(QStringLiteral("Tirar")), true);
    if (!yes || !ctx || !Ui::mounted(ctx))
        co_return false;
    const bool ok = co_await Message::guard(
        ctx, postVoid(QStringLiteral("/live/%1/kick").arg(Api::seg(liveId)), userBody(userId)));
    if (!ok || !ctx || !Ui::mounted(ctx))
        co_return false;
    if (removeLines)
        removeLines();
    Message::show(ctx, I18n::t(QStringLiteral("{0} saiu da live."), QVariantList() << nickname));
    co_return true;
}

// Works without a confirmation and serves both directions: muted true silences, false lifts it.
// The result is empty when the call failed or the context is gone, otherwise it is the value
// handed to store, so a caller can tell "unmuted" (false) from "nothing confirmed".
QCoro::Task<std::optional<bool>> RoomActions::modMute(QWidget *context, QString liveId, QString userId, QString nickname,
                                                      bool muted, std::function<void(bool)> store)
{
    QPointer<QWidget> ctx(context);
    QJsonObject body = userBody(userId);
    body.insert(QStringLiteral("muted"), muted);
    const bool ok = co_await Message::guard(ctx, postVoid(QStringLiteral("/live/%1/mute").arg(Api::seg(liveId)), body));
    if (!ok || !ctx || !Ui::mounted(ctx))
        co_return std::nullopt;
    if (store)
        store(muted);
    Message::show(ctx, muted ? I18n::t(QStringLiteral("{0} não pode mais escrever no chat desta live."), QVariantList() << nickname)
                             : I18n::t(QStringLiteral("{0} pode escrever no chat de novo."), QVariantList() << nickname));
    co_return muted;
}

QCoro::Task<bool> RoomActions::follow(QWidget *context, QString streamerId)
{
    QPointer<QWidget> ctx(context);
    auto call = Follow::set(streamerId, true);
    auto guarded = Message::guard(ctx, std::move(call));
    const std::optional<std::optional<QJsonObject>> reply = co_await std::move(guarded);
    // Two layers must both hold a value: the outer one is empty when the guarded call failed, the
    // inner one when the call finished without a follow record. A context that has gone also gives
    // false, so the caller doesn't update a screen that is no longer there.
    co_return reply && *reply && ctx && Ui::mounted(ctx);
}

QString RoomActions::shareText(const QJsonObject &streamer)
{
    // Falls back to the username when the nickname is missing, not a string or empty.
    QJsonValue name = streamer.value(u"nickname");
    if (!name.isString() || name.toString().isEmpty())
        name = streamer.value(u"username");
    return I18n::t(QStringLiteral("{0} está ao vivo no Zomly"), QVariantList() << Format::safeText(name));
}

// ---- bound to a room ----

#include "Navigator.h"
#include "activity/live/LivePage.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveShared.h"
#include "component/Guests/GuestDialogs.h"
#include "component/LiveExtras/ChatInput.h"
#include "component/Guests/GuestSelf.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/LiveParts/GiftSheet.h"
#include "component/LiveParts/LiveSheets.h"
#include "component/Member/MembersSheet.h"
#include "component/MiniProfile/MiniProfile.h"
#include "component/Report/Report.h"
#include "component/Battle/Battle.h"
#include "media/Media.h"
#include "util/Json.h"
#include "util/LiveMedia.h"
#include "util/Realtime.h"


namespace {

QString safeNick(const QJsonObject &user) { return Format::safeText(user.value(u"nickname")); }
// The id as text, or an empty string when the record has none; callers comparing ids have to allow
// for that empty value.
QString idOf(const QJsonObject &user) { return LiveParts::textOf(user.value(u"id")).value_or(QString()); }

} // namespace

LiveRoomActions::LiveRoomActions(LiveRoom *room) : m_room(room) {}

LiveRoomActions::Pages &LiveRoomActions::pages()
{
    // One set of page makers shared by all rooms, created on first use. An entry may be unset, so
    // each use here tests it before calling.
    static Pages p;
    return p;
}

void LiveRoomActions::follow()
{
    const QString id = m_room->streamerId();
    if (id.isEmpty())
        return;
    QPointer<LiveRoom> room(m_room);
    // Room and id go in as parameters, not captures: parameters are copied into the coroutine's
    // own frame, while captures live in the lambda object, which is destroyed at the end of this
    // statement, possibly before the reply arrives.
    detach([](QPointer<LiveRoom> room, QString id) -> QCoro::Task<void> {
        const bool ok = co_await RoomActions::follow(room, id);
        if (ok && room && room->shown())
            room->setFollowing(true);
    }(room, id));
}

void LiveRoomActions::share()
{
    const QString text = RoomActions::shareText(m_room->streamer());
    const QString link = Json::str(m_room->live(), u"shareUrl");
    const QString copied = I18n::t(QStringLiteral("Link da live copiado!"));
    if (pages().share)
        pages().share(m_room, copied, text, link);
    // The share is announced to the live only by a member who has entered it; from a preview the
    // link is still shared, but nothing is sent.
    if (m_room->entered())
        Realtime::shared(m_room->liveId());
}

void LiveRoomActions::reportLive()
{
    const QJsonObject s = m_room->streamer();
    detach(Report::showSafety(m_room, safeNick(s), idOf(s), m_room->liveId()));
}

void LiveRoomActions::reportMessage(const LiveEventPtr &line)
{
    if (!line || line->userId().isEmpty())
        return;
    detach(_reportMessage(line));
}

// Splits by role. An ordinary viewer goes straight to the report sheet, or gets nothing on their
// own line; a moderator first chooses from the line's menu. The line is held by its shared
// pointer, so it stays readable even if the room drops it from the chat while the menu is open.
QCoro::Task<void> LiveRoomActions::_reportMessage(LiveEventPtr line)
{
    QPointer<LiveRoom> room(m_room);
    const QString me = room->myId();
    const QString author = line->userId();
    const bool mine = !me.isEmpty() && author == me;
    const QString nick = line->nickname();
    // A gift line has no message to quote, so the report then goes out without one.
    const std::optional<QString> message = line->isGift() ? std::nullopt : std::optional<QString>(line->text);
    if (!room->isMod()) {
        if (!mine)
            co_await Report::showSafety(room, nick, author, room->liveId(), message);
        co_return;
    }
    const QList<MenuRow> rows = RoomActions::lineMenu(*line, me, room->pinned(), room->mutedUsers());
    if (rows.isEmpty())
        co_return;
    auto choice = co_await MenuSheet::open(room, nick, rows);
    if (!choice || !room || !room->shown())
        co_return;
    const QString liveId = room->liveId();
    if (*choice == u"pin") {
        // The same menu row pins and unpins: sending no id clears the pin, sending the line's id
        // sets it. The state is read after the menu closes. Success changes nothing here; only a
        // refusal that brings a text is shown.
        const bool isPinned = room->pinned() && LiveParts::textOf(room->pinned()->value(u"id")) == line->id;
        const QJsonObject reply = co_await Realtime::pin(liveId, isPinned ? std::nullopt : std::optional<QString>(line->id));
        if (room && room->shown() && !Json::isTrue(reply, u"ok")) {
            if (auto msg = Json::str(reply.value(u"msg")))
                Message::show(room, *msg, true);
        }
    } else if (*choice == u"mute") {
        // Sends the opposite of the stored state; a user without an entry counts as not muted, so
        // the first choice mutes.
        modMute(author, nick, !room->mutedUsers().value(author, false));
    } else if (*choice == u"kick") {
        modKick(author, nick);
    } else if (*choice == u"report") {
        co_await Report::showSafety(room, nick, author, liveId, message);
    }
}

void LiveRoomActions::modKick(const QString &userId, const QString &nickname)
{
    QPointer<LiveRoom> room(m_room);
    // The callback keeps the room by QPointer because it runs after the confirmation and the
    // server call. Passing true leaves the kicked user's gift lines in the chat.
    detach(RoomActions::modKick(m_room, m_room->liveId(), userId, nickname, [room, userId] {
        if (room)
            room->removeLinesOf(userId, true);
    }));
}

void LiveRoomActions::modMute(const QString &userId, const QString &nickname, bool muted)
{
    QPointer<LiveRoom> room(m_room);
    detach(RoomActions::modMute(m_room, m_room->liveId(), userId, nickname, muted, [room, userId](bool m) {
        if (room)
            room->setMutedUser(userId, m);
    }));
}

// Packs the moderator actions for screens that know users only as records. The closures capture
// the room's QPointer and not this object, so they stay usable after these actions are gone;
// without a room they answer at once with a finished task.
LiveModeration LiveRoomActions::modTools()
{
    QPointer<LiveRoom> room(m_room);
    LiveModeration m;
    m.mute = [room](QJsonObject u, bool muted) -> QCoro::Task<void> {
        if (!room)
            return LiveParts::nothing();
        const QString id = idOf(u);
        return LiveParts::awaitDropping(
            RoomActions::modMute(room, room->liveId(), id, safeNick(u), muted, [room, id](bool on) {
                if (room)
                    room->setMutedUser(id, on);
            }));
    };
    m.kick = [room](QJsonObject u) -> QCoro::Task<bool> {
        if (!room)
            return LiveParts::ready(false);
        const QString id = idOf(u);
        return RoomActions::modKick(room, room->liveId(), id, safeNick(u), [room, id] {
            if (room)
                room->removeLinesOf(id, true);
        });
    };
    m.report = [room](QJsonObject u) -> QCoro::Task<bool> {
        if (!room)
            return LiveParts::ready(false);
        return Report::showSafety(room, safeNick(u), idOf(u), room->liveId());
    };
    // An entry in the room's map wins over the user's record, even when it is false. Example: a
    // record fetched with "muted" true, followed by an unmute stored in the room, gives false. The
    // record decides only when the map has no entry.
    m.isMuted = [room](const QJsonObject &u) {
        if (room && room->mutedUsers().contains(idOf(u)))
            return room->mutedUsers().value(idOf(u));
        return Json::isTrue(u, u"muted");
    };
    return m;
}

void LiveRoomActions::openMembers()
{
    QPointer<LiveRoom> room(m_room);
    detach(MembersSheet::open(
        m_room, m_room->liveId(), [room] { if (room) detach(openBuyCoins(room)); }, m_room->streamer(),
        [room](const std::optional<QJsonObject> &member) {
            if (room && room->shown() && member)
                room->setMember(*member);
        }));
}

// Lists whom a gift can go to, streamer first. An empty list means there is no choice to offer:
// during a battle, without guest state, or when no other active guest accepts gifts. Example: with
// two active guests who accept gifts, one of them the member, the result is the streamer and the
// other guest.
QList<QJsonObject> LiveRoomActions::recipients() const
{
    if (m_room->battle() || !m_room->guests())
        return {};
    const QString me = m_room->myId();
    QList<QJsonObject> out;
    for (const GuestInfo &g : m_room->guests()->guests)
        if (g.active() && Json::isTrue(g.user, u"canGift") && g.id() != me)
            out << g.user;
    if (out.isEmpty())
        return {};
    out.prepend(m_room->streamer());
    return out;
}

void LiveRoomActions::openGifts(std::optional<QString> giftId, std::optional<QString> toId)
{
    QPointer<LiveRoom> room(m_room);
    auto recharge = [room] {
        if (!room)
            return;
        // Closes whatever lies on top of the room before opening the coin purchase, but never the
        // room's own route.
        if (Navigator *nav = Navigator::ofOrRoot(room))
            if (nav->top() && nav->routeOf(room) != nav->top())
                Navigator::close(nav->top());
        detach(openBuyCoins(room));
    };
    // Without an explicit recipient the gift is aimed at the streamer, which also covers an empty
    // recipient list.
    detach(GiftSheet::open(m_room, giftId, m_room->liveId(), recharge, recipients(), toId.value_or(m_room->streamerId())));
}

void LiveRoomActions::openMini(const QJsonObject &user) { detach(showMini(user)); }

QCoro::Task<bool> LiveRoomActions::showMini(QJsonObject user)
{
    const QString uid = idOf(user);
    const bool isStreamer = uid == m_room->streamerId();
    std::optional<LiveModeration> m;
    // Moderation tools are given only to a moderator, and not for the streamer's or their own
    // card.
    if (m_room->isMod() && !isStreamer && uid != m_room->myId())
        m = modTools();
    QPointer<LiveRoom> room(m_room);
    std::function<void(bool)> onFollow;
    // The room keeps a follow state for its streamer only, so other cards get no callback.
    if (isStreamer)
        onFollow = [room](bool f) {
            if (room)
                room->setFollowing(f);
        };
    std::function<void(const QString &)> onMention;
    // A muted member gets no mention action. Otherwise the field is looked up at the moment of
    // use, since the input may not exist then, and "@name " is inserted with a trailing space.
    if (!m_room->muted())
        onMention = [room, field = chatField](const QString &username) {
            if (!room || !field)
                return;
            if (QLineEdit *edit = field())
                LiveExtras::insertText(edit, QStringLiteral("@") + username + u' ');
        };
    auto card = MiniProfile::open(m_room, m_room->liveId(), user, m, onFollow, onMention);
    const bool removed = co_await std::move(card);
    co_return removed;
}

void LiveRoomActions::tapGuest(const GuestInfo &info)
{
    // The member's own seat opens their controls. The check for an empty id keeps a guest without
    // an id from matching a member whose id is unknown.
    if (info.id() == m_room->myId() && !info.id().isEmpty()) {
        openSelf();
        return;
    }
    const bool canGift = Guests::canGiftGuest(info, m_room->battle().has_value());
    // Id and record are passed by value: the task waits on the card, and the guest list that info
    // refers to may be replaced in the meantime.
    detach(_tapGuest(info.id(), info.user, canGift));
}

QCoro::Task<void> LiveRoomActions::_tapGuest(QString guestId, QJsonObject user, bool canGift)
{
    QPointer<LiveRoom> room(m_room);
    auto choice = co_await Guests::showGuestCard(room, user, canGift, room->isMod());
    if (!choice || !room || !room->shown())
        co_return;
    if (*choice == u"gift") {
        openGifts(std::nullopt, guestId);
    } else if (*choice == u"profile") {
        openMini(user);
    } else if (*choice == u"remove") {
        co_await Message::guard(room, [](QString path) -> QCoro::Task<void> { co_await Api::post(path); }(
                                          QStringLiteral("/live/%1/guests/%2/remove")
                                              .arg(Api::seg(room->liveId()), Api::seg(guestId))));
    }
}

void LiveRoomActions::openSelf()
{
    if (!m_room->guestSelf())
        return;
    detach(_openSelf());
}

// Must be entered through openSelf, which has checked that a seat exists; the first lines use it
// directly.
QCoro::Task<void> LiveRoomActions::_openSelf()
{
    QPointer<LiveRoom> room(m_room);
    LivePublisher *pub = room->guestSelf()->publisher();
    const bool videoOn = pub && pub->video;
    const bool micOn = pub && pub->mic;
    const bool talk = room->guests() && room->guests()->talk();
    auto choice = co_await Guests::showGuestSelfSheet(room, videoOn, micOn, talk);
    // The seat is checked and fetched again, since it may have ended while the sheet was open.
    if (!choice || !room || !room->shown() || !room->guestSelf())
        co_return;
    GuestSelf *self = room->guestSelf();
    const GuestInfo *own = room->guests() ? room->guests()->of(room->myId()) : nullptr;
    // Microphone and camera are switched to the opposite of what the sheet showed, so micOn true
    // asks for false. Both need the member's entry in the guest list; leaving works without it.
    if (*choice == u"mic" && own)
        co_await self->setMic(room, *own, !micOn);
    else if (*choice == u"cam" && own)
        co_await self->setCamera(room, *own, !videoOn);
    else if (*choice == u"leave")
        co_await self->leave();
}

void LiveRoomActions::guestButton()
{
    if (m_room->guestSelf()) {
        openSelf();
        return;
    }
    detach(_guestButton());
}

// Handles a member without a seat. With a request pending, the button offers to withdraw it after
// a confirmation; otherwise it posts a new one and stores the status from the reply. ACCEPTED
// starts the member's own stream right away, while REQUESTED leaves them waiting.
QCoro::Task<void> LiveRoomActions::_guestButton()
{
    QPointer<LiveRoom> room(m_room);
    const QString base = QStringLiteral("/live/%1/guests/").arg(Api::seg(room->liveId()));
    if (room->guestStatus() == u"REQUESTED") {
        const bool yes = co_await Message::confirm(room, I18n::t(QStringLiteral("Desistir do pedido")),
                                                   I18n::t(QStringLiteral("Você não vai mais entrar na janelinha.")),
                                                   I18n::t(QStringLiteral("Desistir")));
        if (!yes || !room || !room->shown())
            co_return;
        co_await Message::guard(room, [](QString path) -> QCoro::Task<void> { co_await Api::post(path); }(base + QStringLiteral("leave")));
        if (room && room->shown())
            room->setGuestStatus(std::nullopt);
        co_return;
    }
    auto reply = co_await Message::guard(room, Api::post(base + QStringLiteral("request")));
    if (!reply || !room || !room->shown())
        co_return;
    const std::optional<QString> status = Json::str(reply->toObject().value(u"status"));
    room->setGuestStatus(status);
    if (status == u"REQUESTED")
        Message::show(room, I18n::t(QStringLiteral("Pedido enviado. Aguarde o streamer aceitar.")));
    else if (status == u"ACCEPTED")
        co_await room->startSelf();
}

void LiveRoomActions::openOtherSide(const QString &otherLiveId)
{
    if (!m_room->battle())
        return;
    // The opponent's record comes from the battle state, so this works only while a battle is on.
    // The card gets no moderation, follow or mention actions, only the step into the other live.
    const QJsonObject s = Battle::battleStreamerOf(m_room->battle(), otherLiveId);
    QPointer<LiveRoom> room(m_room);
    detach(MiniProfile::open(m_room, m_room->liveId(), s, std::nullopt, {}, {}, [room, otherLiveId] {
        if (!room)
            return;
        if (Navigator *nav = Navigator::ofOrRoot(room))
            nav->push(new LivePage(otherLiveId, std::nullopt, false));
    }));
}

void LiveRoomActions::openRanking()
{
    if (!pages().ranking)
        return;
    Navigator *nav = Navigator::ofOrRoot(m_room);
    QWidget *page = pages().ranking(m_room->streamerId());
    // The page is made before it is known whether a navigator can take it, so it has to be freed
    // here when none is found; deleting null is harmless.
    if (!nav || !page) {
        delete page;
        return;
    }
    // Each cover needs its uncover, so it is taken only once the page is sure to be shown and is
    // given back when the page is destroyed. The connection has no room as context, so it still
    // fires if the room goes first.
    LiveFocus::cover();
    QObject::connect(page, &QObject::destroyed, [] { LiveFocus::uncover(); });
    nav->push(page);
}

void LiveRoomActions::openStreamerProfile()
{
    const QString username = Json::str(m_room->streamer(), u"username");
    if (username.isEmpty() || !pages().profile)
        return;
    // The navigator is found before the page is made, so no page is left without an owner here.
    if (Navigator *nav = Navigator::ofOrRoot(m_room))
        if (QWidget *page = pages().profile(username))
            nav->push(page);
}

void LiveRoomActions::unpin()
{
    QPointer<LiveRoom> room(m_room);
    // As in follow, the values travel as parameters so that they outlive the lambda. The live id
    // is read now, because the room may be gone when the reply comes.
    detach([](QPointer<LiveRoom> room, QString liveId) -> QCoro::Task<void> {
        const QJsonObject reply = co_await Realtime::pin(liveId, std::nullopt);
        if (room && room->shown() && !Json::isTrue(reply, u"ok"))
            if (auto msg = Json::str(reply.value(u"msg")))
                Message::show(room, *msg, true);
    }(room, m_room->liveId()));
}
