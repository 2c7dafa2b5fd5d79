#include "AppHooks.h"

#include "Navigator.h"
#include "activity/Login.h"
#include "activity/Splash.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/EmailVerify.h"
#include "util/Json.h"
#include "util/Push.h"
#include "util/Session.h"

namespace AppHooks {

namespace {

QCoro::Task<void> logout()
{
    try {
        co_await Session::clear();
    } catch (...) {
    }
    if (Navigator *nav = navigatorKey.currentState())
        nav->replaceAll(new Login);
}

QCoro::Task<void> activitySeen(QString id)
{
    try {
        const QJsonValue reply = co_await Api::post(QStringLiteral("/activity/") + Api::seg(id) + QStringLiteral("/seen"));
        if (!reply.isObject())
            Chat::instance().unreadActivity = 0;
        else if (const auto n = Json::integer(reply.toObject().value(QStringLiteral("unread"))))
            Chat::instance().unreadActivity = int(*n);
    } catch (...) {
    }
}

} // namespace

void install()
{
    Api::onAction = serverAction;
    Push::onOpen = openFromPush;
    EmailVerify::instance().screens.openLogin = [](QWidget *, EmailVerify::LoginArgs args) {
        if (Navigator *nav = navigatorKey.currentState())
            nav->replaceAll(new Login(args.token, args.email, args.expired));
    };
}

void serverAction(const QString &action, const QString &message)
{
    Navigator *nav = navigatorKey.currentState();
    if (!nav)
        return;
    if (action == QLatin1String("#LOGOUT"))
        logout();
    else if (action == QLatin1String("#UPGRADE"))
        nav->replaceAll(new UpdateRequired(message));
    else if (action == QLatin1String("#VERIFY"))
        EmailVerify::ask(message);
}

void openFromPush(const QJsonObject &data)
{
    if (!navigatorKey.currentState())
        return;
    const PushRoute r = PushRoute::of(data, Chat::instance().openConversation);
    if (r.target == PushRoute::Activity && !r.id.isEmpty())
        activitySeen(r.id);
    // The conversation, agency, activity and live screens open here once they exist.
}

} // namespace AppHooks
