#include "activity/live/LiveRoomActions.h"

#include "component/LiveParts/LiveChat.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QPointer>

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

QCoro::Task<void> postVoid(QString path, QJsonObject body)
{
    co_await Api::post(path, body);
}

} // namespace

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
    if (streamerId.isEmpty())
        co_return false;
    QPointer<QWidget> ctx(context);
    const bool ok = co_await Message::guard(
        ctx, postVoid(QStringLiteral("/user/%1/follow").arg(Api::seg(streamerId)), QJsonObject()));
    co_return ok && ctx && Ui::mounted(ctx);
}

QString RoomActions::shareText(const QJsonObject &streamer)
{
    QJsonValue name = streamer.value(u"nickname");
    if (!name.isString() || name.toString().isEmpty())
        name = streamer.value(u"username");
    return I18n::t(QStringLiteral("{0} está ao vivo no Zomly"), QVariantList() << Format::safeText(name));
}
