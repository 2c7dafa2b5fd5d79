// The server actions reaching the route stack from any call.
#include "util/Browser.h"
#include "AppHooks.h"
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Splash.h"
#include "component/SafeText.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Chat.h"
#include "util/Session.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Gives each test a signed-out service, a shown root and installed hooks. The hooks are global
// while the root belongs to one test, so both ends of that link are handled here.
class AppHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        root = test::shownRoot(2);
        AppHooks::install();
    }
    void TearDown() override
    {
        // The action handler goes before the root, so an action that arrives late cannot reach a
        // navigator that is already destroyed.
        Api::onAction = nullptr;
        root.reset();
        test::await(Session::clear());
    }
    std::unique_ptr<RootHost> root;
};

// The order is checked from inside the navigator's signal: at the moment Login is on top, token
// and user must already be gone. Looking after the fact would not show which came first.
TEST_F(AppHooksTest, LogoutFromAnyCallClearsTheSessionBeforeLoginIsTheOnlyRoute)
{
    test::await(Session::start(QJsonObject{{"securityToken", "demo-member-ana"}}));
    bool clearedFirst = false;
    // Ends the connection when the test body returns. The root lives on until TearDown, and the
    // lambda refers to a local variable.
    QObject ctx;
    QObject::connect(root->navigator(), &Navigator::changed, &ctx, [&] {
        if (root->navigator()->top() && root->navigator()->top()->objectName() == "Login")
            clearedFirst = !Api::securityToken && !Session::instance().user;
    });
    StandIn::shared().scriptJson("GET", "/live", 401,
                                 QJsonObject{{"$error", QJsonObject{{"msg", "Sua sessão expirou."}, {"action", "#LOGOUT"}}}});
    // The action does not swallow the error: the caller still gets its exception.
    EXPECT_THROW(test::await(Api::get("/live")), ApiException);
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top()->objectName() == "Login"; }));
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_TRUE(clearedFirst);
    EXPECT_EQ(test::await(TokenStore::read()), std::nullopt);
}

TEST_F(AppHooksTest, UpgradeShowsTheServersMessage)
{
    StandIn::shared().scriptJson("GET", "/x", 426,
                                 QJsonObject{{"$error", QJsonObject{{"msg", "Versão antiga."}, {"action", "#UPGRADE"}}}});
    EXPECT_THROW(test::await(Api::get("/x")), ApiException);
    ASSERT_EQ(root->navigator()->depth(), 1);
    auto *screen = qobject_cast<UpdateRequired *>(root->navigator()->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<SafeText *>("message")->text(), "Versão antiga.");
    QUrl opened;
    // Records the address instead of opening a browser. It captures a local by reference, so it
    // must be cleared before the test ends.
    Browser::opener = [&](const QUrl &u) { opened = u; return true; };
    screen->open();
    EXPECT_EQ(opened, UpdateTarget::publicSite()) << "no store address known";
    Browser::opener = nullptr;
    QTest::qWait(100);
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    QDir().mkpath(shots.path());
    ASSERT_TRUE(root->grab().save(shots.filePath("update-required.png")));
}

// Three answers, three effects on the unread count: a number sets it (5 becomes 2), an object
// without unread leaves it at 2, and an array sets it to 0. The id is accepted as a number and as
// text.
TEST_F(AppHooksTest, ActivityPushMarksItSeen)
{
    Api::securityToken = "demo-member-ana";
    Chat::instance().activity = 5;
    StandIn::shared().scriptJson("POST", "/activity/77/seen", 200, QJsonObject{{"unread", 2.0}});
    AppHooks::openFromPush({{"type", "activity"}, {"activityId", 77}});
    ASSERT_TRUE(test::waitUntil([] { return Chat::instance().activity == 2; }));
    StandIn::shared().scriptJson("POST", "/activity/78/seen", 200, QJsonObject{});
    AppHooks::openFromPush({{"type", "activity"}, {"activityId", "78"}});
    ASSERT_TRUE(test::waitUntil([] { return StandIn::shared().log("/activity/78/seen").size() == 1; }));
    // The log shows that the request arrived, not that its answer was handled; the pause gives a
    // wrong update time to appear.
    QTest::qWait(50);
    EXPECT_EQ(Chat::instance().activity, 2) << "a map without unread keeps the count";
    StandIn::shared().scriptJson("POST", "/activity/79/seen", 200, QJsonArray{});
    AppHooks::openFromPush({{"type", "activity"}, {"activityId", "79"}});
    ASSERT_TRUE(test::waitUntil([] { return Chat::instance().activity == 0; }));
    Api::securityToken.reset();
}

} // namespace
