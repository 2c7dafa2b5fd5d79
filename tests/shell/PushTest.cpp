// Push handling and social sign-in on a platform without the push SDK, the same steps over a fake SDK,
// and the routing of push payloads.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Push.h"
#include "util/Session.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Makes a ready answer for the fake SDK calls. The text is taken by value, so it lives in the
// coroutine frame and not in the caller's temporary.
QCoro::Task<QString> text(QString v)
{
    co_return v;
}

// Push::platform and the two hooks are static. An empty platform stands for a build without the
// SDK, and each test fills in only the calls it needs.
class PushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        Api::init();
        Api::fcmToken.reset();
        Push::platform = {};
        Push::onForeground = nullptr;
        Push::onOpen = nullptr;
    }
    void TearDown() override
    {
        // The hooks and platform calls refer to locals of the test body, which are gone by now.
        // They are dropped before Session::clear() is awaited, so nothing can call them.
        Push::platform = {};
        Push::onForeground = nullptr;
        Push::onOpen = nullptr;
        Api::fcmToken.reset();
        test::await(Session::clear());
    }
};

TEST_F(PushTest, WithoutTheSdkStartAsksNothingAndRunsOncePerSignIn)
{
    int asked = 0;
    // Only this call is filled in and appCount is left empty. start() therefore finds no SDK and
    // must stop before asking for permission.
    Push::platform.requestPermission = [&] {
        ++asked;
        return text("authorized");
    };
    test::await(Push::start());
    EXPECT_TRUE(Push::started);
    // The flag is up even though the first start did nothing, so a second call in the same sign-in
    // has nothing to do. Clearing the session lowers it again.
    test::await(Push::start());
    test::await(Session::clear());
    EXPECT_FALSE(Push::started);
    test::await(Push::start());
    EXPECT_TRUE(Push::started);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Api::fcmToken.has_value());
}

TEST_F(PushTest, WithAnSdkTheTokenIsSentAndMessagesReachTheHooks)
{
    test::await(Session::start(QJsonObject{{"securityToken", "demo-member-ana"}}));
    // Drops the requests made by the sign-in, so that the /user/me counts below start from zero.
    StandIn::shared().clearLog();
    // The handlers that Push registers are kept here, and the test calls them later in the SDK's
    // place.
    std::function<void(QString)> refresh;
    std::function<void(PushMessage)> inFront, opened;
    QString permission = "denied";
    Push::platform.appCount = [] { return 1; };
    // permission is captured by reference, so changing the variable later changes the answer of
    // the same fake.
    Push::platform.requestPermission = [&] { return text(permission); };
    Push::platform.token = [] { return text("push-1"); };
    Push::platform.onTokenRefresh = [&](auto f) { refresh = f; };
    Push::platform.onMessage = [&](auto f) { inFront = f; };
    Push::platform.onMessageOpened = [&](auto f) { opened = f; };
    QStringList seen;
    Push::onForeground = [&](QString t, QString b, QJsonObject d) { seen << t + "|" + b + "|" + d.value("type").toString(); };
    Push::onOpen = [&](QJsonObject d) { seen << "open:" + d.value("liveId").toString(); };

    test::await(Push::start());
    EXPECT_FALSE(Api::fcmToken.has_value()) << "denied ends the start";

    // start() runs once per sign-in, so the flag is lowered by hand to try again within the same
    // session.
    Push::started = false;
    permission = "authorized";
    test::await(Push::start());
    EXPECT_EQ(Api::fcmToken, "push-1");
    EXPECT_EQ(StandIn::shared().log("/user/me").size(), 1) << "the refresh tells the service";
    // An empty std::function tests false, so this shows that all three handlers were registered
    // before they are called.
    ASSERT_TRUE(refresh && inFront && opened);

    refresh("push-1");
    refresh("");
    // Proving that nothing is sent needs a pause, otherwise a wrong request could arrive after the
    // check.
    QTest::qWait(50);
    EXPECT_EQ(StandIn::shared().log("/user/me").size(), 1) << "the same or an empty token changes nothing";
    refresh("push-2");
    // The refresh handler returns nothing to await, so the request is found by watching the log.
    ASSERT_TRUE(test::waitUntil([&] { return StandIn::shared().log("/user/me").size() == 2; }));
    EXPECT_EQ(Api::fcmToken, "push-2");

    // A message in front without a notification part is not passed to onForeground, which is why
    // seen has no chat entry.
    inFront(PushMessage{std::nullopt, QJsonObject{{"type", "chat"}}});
    // The notification has a text but no title, so a default title is filled in before the hook is
    // called.
    inFront(PushMessage{PushMessage::Notification{std::nullopt, "oi"}, QJsonObject{{"type", "live"}}});
    opened(PushMessage{std::nullopt, QJsonObject{{"liveId", "9001"}}});
    EXPECT_EQ(seen, QStringList({"Zomly|oi|live", "open:9001"}));
}

TEST_F(PushTest, SocialSignInIsUnavailableAndFailsWithTheProviderText)
{
    EXPECT_FALSE(SocialLogin::google());
    EXPECT_FALSE(SocialLogin::apple());
    try {
        test::await(SocialLogin::withApple(nullptr));
        // Without this the test would pass when no exception is thrown at all.
        FAIL() << "no account without the SDK";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, "Não foi possível entrar com a Apple. Tente de novo. (Firebase)");
        EXPECT_EQ(e.action, "#MSG");
        // Status 0 marks a failure that did not come from a service reply.
        EXPECT_EQ(e.status, 0);
    }
    try {
        test::await(SocialLogin::withGoogle());
        FAIL() << "no account without the SDK";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, "Não foi possível entrar com o Google. Tente de novo. (Firebase)");
    }
}

TEST(SocialLogin, FailureCodes)
{
    // The text is cut at 120 characters: 120 pass whole, and the 121st, the "y", is dropped.
    const std::string s120(120, 'x');
    EXPECT_EQ(SocialLogin::_code(std::make_exception_ptr(std::runtime_error(s120))).size(), 120);
    EXPECT_EQ(SocialLogin::_code(std::make_exception_ptr(std::runtime_error(s120 + "y"))), QString::fromStdString(s120));
    EXPECT_EQ(SocialLogin::_code(std::make_exception_ptr(AuthError("network-request-failed"))),
              "firebase network-request-failed");
}

TEST(SocialLogin, AccountBodyAndFinish)
{
    // The second value is missing, so the name comes from the third and is trimmed.
    const SocialAccount a = *SocialLogin::_finish({"tok", std::nullopt, QString("  Ana  ")});
    EXPECT_EQ(a.body(), (QJsonObject{{"idToken", "tok"}, {"name", "Ana"}}));
    const SocialAccount blank = *SocialLogin::_finish({"tok", QString("  "), std::nullopt});
    // A blank name is sent as an explicit null, while a missing appleState is left out of the body
    // altogether.
    EXPECT_EQ(blank.body(), (QJsonObject{{"idToken", "tok"}, {"name", QJsonValue::Null}}));
    EXPECT_EQ((SocialAccount{"t", std::nullopt, "st"}.body().value("appleState")), "st");
}

// Each row gives a payload, the page it must open and the id passed along. Numeric ids become
// text, so 5 gives "5", but true is not accepted as an id. A chat that is already open gives None
// and still reports its id.
TEST(PushRoute, Table)
{
    using R = PushRoute;
    struct Case
    {
        QJsonObject data;
        R::Target target;
        QString id;
    } cases[] = {
        {{{"type", "activity"}, {"activityId", 5}}, R::Activity, "5"},
        {{{"type", "activity"}}, R::Activity, ""},
        {{{"type", "inbox"}, {"conversationId", "c1"}}, R::InboxChat, "c1"},
        {{{"type", "inbox"}}, R::None, ""},
        {{{"type", "agency"}}, R::MyAgency, ""},
        {{{"type", "agency"}, {"agencyId", 501}}, R::AgencyDetail, "501"},
        {{{"type", "chat"}, {"conversationId", "c2"}}, R::ChatPage, "c2"},
        {{{"type", "chat"}, {"conversationId", "open"}}, R::None, "open"},
        {{{"type", "chat"}}, R::None, ""},
        {{{"type", "live"}, {"liveId", 9001}}, R::LivePage, "9001"},
        {{{"type", "live"}, {"liveId", true}}, R::None, ""},
        {{{"type", "outro"}, {"liveId", 1}}, R::None, ""},
        {{}, R::None, ""},
    };
    for (const Case &c : cases) {
        // The second argument is the conversation now on screen. It matters only for the chat row
        // whose id is "open".
        const R r = R::of(c.data, QString("open"));
        EXPECT_EQ(r.target, c.target) << QJsonDocument(c.data).toJson().toStdString();
        EXPECT_EQ(r.id, c.id);
    }
    const R a = R::of({{"type", "activity"}, {"kind", "comment"}, {"videoId", 3}, {"username", ""}}, std::nullopt);
    EXPECT_EQ(a.kind, "comment");
    EXPECT_EQ(a.videoId, "3");
    EXPECT_EQ(a.commentId, std::nullopt);
    // An empty username counts as missing, just like the absent commentId, so callers have one
    // case to handle.
    EXPECT_EQ(a.username, std::nullopt);
}

TEST(PushNotice, WhenAndWithWhichAction)
{
    // The open conversation is fixed at c1, so the cases differ only in the payload and in whether
    // the user is in a live.
    const auto of = [](QJsonObject d, bool inLive) { return PushNotice::of(d, QString("c1"), inLive); };
    EXPECT_FALSE(of({{"type", "chat"}, {"conversationId", "c1"}}, false).show);
    // Inside a live even a chat from another conversation stays quiet, whereas a live notice is
    // still shown there.
    EXPECT_FALSE(of({{"type", "chat"}, {"conversationId", "c2"}}, true).show);
    const PushNotice chat = of({{"type", "chat"}, {"conversationId", "c2"}}, false);
    EXPECT_TRUE(chat.show);
    EXPECT_EQ(chat.action, "Abrir");
    const PushNotice live = of({{"type", "live"}, {"liveId", 1}}, true);
    EXPECT_TRUE(live.show);
    EXPECT_EQ(live.action, "Assistir");
    // An unknown type is still shown, but without a button, since there is no page to open.
    const PushNotice other = of({{"type", "x"}}, false);
    EXPECT_TRUE(other.show);
    EXPECT_EQ(other.action, std::nullopt);
}

} // namespace
