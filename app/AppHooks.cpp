/*
 * Connects services that have no screen of their own to the route stack by filling their callback
 * slots with functions defined here. Calls then come back in from those services: server actions
 * and opened pushes go to the Navigator, a push in front goes to the NoticeHost, and a chat event
 * during a live goes to the Overlay. Both kinds of notice carry a callback to openFromPush, so one
 * switch decides which screen a payload opens. The root objects are looked up at call time through
 * navigatorKey and messengerKey, which are null until a RootHost binds them, so the handlers test
 * them first.
 */
#include "AppHooks.h"

#include "Navigator.h"
#include "NoticeHost.h"
#include "Overlay.h"
#include "RootHost.h"
#include "activity/Login.h"
#include "activity/Splash.h"
#include "activity/agency/MyAgency.h"
#include "activity/inbox/InboxChat.h"
#include "activity/live/LivePage.h"
#include "activity/live/LiveRoomActions.h"
#include "activity/ranking/RankingPage.h"
#include "activity/activity/Activity.h"
#include "activity/followList/FollowListPage.h"
#include "activity/messages/ChatPage.h"
#include "activity/userProfile/UserProfile.h"
#include "component/Profile/ProfileParts.h"
#include "component/ShareSheet.h"
#include "component/DesktopDialogs.h"
#include "component/LiveRing.h"
#include "component/Ui/Avatar.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Detach.h"
#include "util/EmailVerify.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Push.h"
#include "util/Session.h"

namespace AppHooks {

namespace {

// A failed clear still ends at Login, because the catch swallows whatever Session::clear throws.
QCoro::Task<void> logout()
{
    try {
        co_await Session::clear();
    } catch (...) {
    }
    // Looked up only after the await: the root may have gone while the coroutine was suspended.
    if (Navigator *nav = navigatorKey.currentState())
        nav->replaceAll(new Login);
}

// Tells the server that an activity was seen and takes the new unread count from the reply. An
// object with unread 3 sets the count to 3, a reply that is no object sets it to 0, and an object
// without an integer there leaves the count alone, as does a request that throws.
QCoro::Task<void> activitySeen(QString id)
{
    try {
        const QJsonValue reply = co_await Api::post(QStringLiteral("/activity/") + Api::seg(id) + QStringLiteral("/seen"));
        if (!reply.isObject())
            Chat::instance().activity = 0;
        else if (const auto n = Json::integer(reply.toObject().value(QStringLiteral("unread"))))
            Chat::instance().activity = int(*n);
    } catch (...) {
    }
}

} // namespace

void install()
{
    installActions();
    installPush();
    subscribeChat();
}

void installActions()
{
    Api::onAction = serverAction;
    // Login replaces the whole stack, so no page from before the link stays under it.
    EmailVerify::instance().screens.openLogin = [](QWidget *, EmailVerify::LoginArgs args) {
        if (Navigator *nav = navigatorKey.currentState())
            nav->replaceAll(new Login(args.token, args.email, args.expired));
    };
    // A ring inside a nested navigator opens the live in that stack; one outside any navigator
    // falls back to the root.
    LiveAvatar::openLive = [](QWidget *context, const QString &liveId) {
        if (Navigator *nav = Navigator::ofOrRoot(context))
            nav->push(new LivePage(liveId, std::nullopt, false));
    };
    LiveAvatar::openProfile = [](QWidget *context, const QString &username) {
        if (Navigator *nav = Navigator::ofOrRoot(context))
            nav->push(new UserProfile(username));
    };
    // The profile and ranking hooks only build the page; pushing it is left to whoever calls them.
    LiveRoomActions::pages().profile = [](const QString &username) { return new UserProfile(username); };
    LiveRoomActions::pages().ranking = [](const QString &) { return new RankingPage(false); };
    LiveRoomActions::pages().share = [](QWidget *context, const QString &copied, const QString &text,
                                        const QString &link) { detach(showShareSheet(context, copied, text, link)); };
    FollowCounts::listPage = [](const QString &userId, const QString &username, int tab) -> QWidget * {
        return new FollowListPage(userId, username, tab);
    };
    UserProfile::openChat = [](QWidget *context, const QJsonObject &user) { detach(openChatWith(context, user)); };
    DesktopUpdate::screens = DesktopDialogs::screens();
}

void installPush()
{
    Push::onForeground = foregroundNotice;
    Push::onOpen = openFromPush;
}

void subscribeChat()
{
    // Never cancelled.
    static bool subscribed = false;
    // A second call must not connect again, or each message would raise its notice twice.
    if (subscribed)
        return;
    subscribed = true;
    // Chat is the context object as well as the sender, so the handler runs in Chat's thread and
    // the connection lasts as long as that instance.
    QObject::connect(&Chat::instance(), &Chat::events, &Chat::instance(), &liveMessage);
}

// An action other than the three below is ignored. Without a root navigator nothing runs, not even
// the session clearing of #LOGOUT.
void serverAction(const QString &action, const QString &message)
{
    Navigator *nav = navigatorKey.currentState();
    if (!nav)
        return;
    // Not awaited: a QCoro task starts at once and runs on after its Task object is dropped.
    if (action == QLatin1String("#LOGOUT"))
        logout();
    else if (action == QLatin1String("#UPGRADE"))
        nav->replaceAll(new UpdateRequired(message));
    else if (action == QLatin1String("#VERIFY"))
        EmailVerify::ask(message);
}

void openFromPush(const QJsonObject &data)
{
    Navigator *nav = navigatorKey.currentState();
    if (!nav)
        return;
    const PushRoute r = PushRoute::of(data, Chat::instance().openId);
    switch (r.target) {
    case PushRoute::Activity:
        // The id is a segment of the request path, so nothing is sent without one. The call is not
        // awaited, so the activity opens without waiting for the reply.
        if (!r.id.isEmpty())
            activitySeen(r.id);
        detach(openActivity(nav, r.commentId, r.kind, r.username, r.videoId));
        break;
    case PushRoute::InboxChat:
        nav->push(new InboxChat(r.id));
        break;
    case PushRoute::MyAgency:
        nav->push(new MyAgency);
        break;
    case PushRoute::AgencyDetail:
        nav->push(new AgencyDetail(r.id));
        break;
    case PushRoute::ChatPage:
        detach(openChat(nav, r.id));
        break;
    case PushRoute::LivePage:
        nav->push(new LivePage(r.id, std::nullopt, false));
        break;
    case PushRoute::None:
        break;
    }
}

// The order of the tests does not matter, as each compares the whole type; an unknown or empty
// type gets the plain bell.
Icon pushIcon(const QString &type)
{
    if (type == QLatin1String("live"))
        return Icons::sensors;
    if (type == QLatin1String("chat"))
        return Icons::chatBubble;
    if (type == QLatin1String("activity"))
        return Icons::bellRinging;
    if (type == QLatin1String("agency"))
        return Icons::groups;
    if (type == QLatin1String("inbox"))
        return Icons::inbox;
    return Icons::bell;
}

void foregroundNotice(const QString &title, const QString &body, const QJsonObject &data)
{
    // The decision takes in the payload, the chat now open and whether a live is on.
    const PushNotice n = PushNotice::of(data, Chat::instance().openId, Message::inLive());
    if (!n.show)
        return;
    NoticeHost *host = messengerKey.currentState();
    if (!host)
        return;
    Message::Notice notice;
    notice.icon = pushIcon(PushRoute::text(data, QStringLiteral("type")));
    notice.iconColor = ZomlyColors::orange();
    notice.title = title;
    notice.body = body;
    notice.action = n.action.value_or(QString());
    // The payload is captured by value because the callback runs after this function has returned.
    notice.onAction = [data] { openFromPush(data); };
    notice.durationMs = 8000;
    Message::notice(host, notice);
}

// Narrows every chat event down to an alerting message from someone else, during a live, in a
// conversation that is not open. With conversationId "7" and openId "3" the notice shows; with
// openId "7" it is dropped.
void liveMessage(const QJsonObject &event)
{
    if (event.value(QStringLiteral("event")) != QLatin1String("chat:message"))
        return;
    if (!Json::isTrue(event, u"alert") || !Message::inLive())
        return;
    const QJsonValue message = event.value(QStringLiteral("message"));
    if (!message.isObject() || Json::isTrue(message.toObject(), u"mine"))
        return;
    const QJsonValue from = event.value(QStringLiteral("from"));
    if (!from.isObject())
        return;
    // An event without a conversation id is dropped too, since its notice would have no chat to
    // open.
    const QString conversation = PushRoute::text(event, QStringLiteral("conversationId"));
    if (conversation.isEmpty() || conversation == Chat::instance().openId)
        return;
    Navigator *nav = navigatorKey.currentState();
    // Found by walking up from the navigator to the root host, so the notice lies above the
    // routes.
    Overlay *overlay = nav ? Overlay::of(nav) : nullptr;
    if (!overlay)
        return;
    const QJsonObject sender = from.toObject();
    // Created after the last early return, so no dropped event leaves an avatar without an owner.
    auto *avatar = new Avatar({.nickname = Json::str(sender, u"nickname"),
                               .pictureUrl = Json::str(sender, u"pictureUrl"),
                               .size = 38,
                               .ring = 0});
    Message::liveNotice(
        overlay, I18n::t(QStringLiteral("Abrir")), Json::str(message.toObject(), u"text"), avatar,
        [conversation] {
            // Builds the payload a chat push would carry, so the notice takes the same route as a
            // push.
            openFromPush(QJsonObject{{QStringLiteral("type"), QStringLiteral("chat")},
                                     {QStringLiteral("conversationId"), conversation}});
        },
        Json::str(sender, u"nickname"));
}

} // namespace AppHooks
