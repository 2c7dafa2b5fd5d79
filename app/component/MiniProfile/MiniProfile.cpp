#include "component/MiniProfile/MiniProfile.h"

#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/MenuSheet.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QPointer>

namespace {

QString idOf(const QJsonObject &user) { return LiveParts::textOf(user.value(u"id")).value_or(QString()); }

} // namespace

QList<MenuRow> MiniProfile::rowsFor(const QJsonObject &user, const std::optional<LiveModeration> &m, bool canFollow,
                                    bool canMention, bool canWatch)
{
    QList<MenuRow> rows;
    const QString me = Session::instance().user ? idOf(*Session::instance().user) : QString();
    const bool self = !me.isEmpty() && me == idOf(user);
    if (canWatch)
        rows << MenuRow{LiveIcons::eye, I18n::t(QStringLiteral("Assistir a live")), QStringLiteral("watch")};
    if (canFollow && !self && !idOf(user).isEmpty())
        rows << MenuRow{LiveIcons::personAdd, I18n::t(QStringLiteral("Seguir")), QStringLiteral("follow")};
    if (canMention && !self)
        rows << MenuRow{Icons::chatBubble, I18n::t(QStringLiteral("Mencionar")), QStringLiteral("mention")};
    if (m && !self) {
        const bool muted = m->isMuted ? m->isMuted(user) : false;
        std::optional<bool> isMod;
        if (m->setMod)
            isMod = m->isMod ? m->isMod(user) : false;
        for (MenuRow r : LiveParts::moderationTiles(muted, bool(m->report), isMod)) {
            if ((r.choice == u"mute" && !m->mute) || (r.choice == u"kick" && !m->kick))
                continue;
            rows << r;
        }
    }
    return rows;
}

QCoro::Task<bool> MiniProfile::open(QWidget *context, QString liveId, QJsonObject user,
                                    std::optional<LiveModeration> moderation, std::function<void(bool)> onFollow,
                                    std::function<void(const QString &)> onMention, std::function<void()> onWatch)
{
    Q_UNUSED(liveId);
    const QString username = Json::str(user, u"username");
    if (username.isEmpty())
        co_return false;
    QPointer<QWidget> ctx(context);
    const QList<MenuRow> rows = rowsFor(user, moderation, true, bool(onMention), bool(onWatch));
    const QString nickname = Format::safeText(user.value(u"nickname"));
    auto choice = co_await MenuSheet::open(context, nickname.isEmpty() ? QStringLiteral("@") + username : nickname,
                                           rows, QStringLiteral("@") + username);
    if (!choice || !ctx)
        co_return true;
    const QString c = *choice;
    if (c == u"watch" && onWatch) {
        onWatch();
    } else if (c == u"mention" && onMention) {
        onMention(username);
    } else if (c == u"follow") {
        auto ok = co_await Message::guard(ctx, Api::post(QStringLiteral("/user/%1/follow").arg(Api::seg(user.value(u"id")))));
        if (ok && ctx && onFollow)
            onFollow(true);
    } else if (moderation) {
        if (c == u"mute" && moderation->mute)
            moderation->mute(user, !(moderation->isMuted && moderation->isMuted(user)));
        else if (c == u"kick" && moderation->kick)
            moderation->kick(user);
        else if (c == u"block" && moderation->report)
            moderation->report(user);
        else if (c == u"mod" && moderation->setMod)
            moderation->setMod(user, !(moderation->isMod && moderation->isMod(user)));
    }
    co_return true;
}
