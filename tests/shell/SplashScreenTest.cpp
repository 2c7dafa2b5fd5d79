// The splash screen on the real route stack: where it leads and when e-mail links may proceed.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Splash.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/Session.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <gtest/gtest.h>

namespace {

// Pushes a real Splash onto a RootHost's navigator and reads the outcome from the object name of
// the route that ends up on top. SetUp leaves no session, resets the link gate and swaps the
// update step for a recorder. Tokens and scripted answers must be in place before the push, as the
// sequence starts once the splash is shown.
class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        StandIn &s = *service;
        test::await(Session::clear());
        EmailVerify::instance().reset();
        // The update check would go to the production downloads base.
        Splash::optionalUpdateStep = [this](QPointer<QWidget>) -> QCoro::Task<void> {
            // One entry per run: the list's length counts the runs, and a value of 0 places the
            // run before the restore's request.
            updateSteps << StandIn::shared().log("/user/me").size();
            co_return;
        };
        s.clearLog();
        root.resize(480, 800);
        root.show();
    }
    void TearDown() override
    {
        // The recorder holds this fixture's pointer, so it must be gone before the fixture is
        // destroyed.
        Splash::optionalUpdateStep = nullptr;
        test::await(Session::clear());
    }
    // Empty while the stack has no top, so the polling below can run through a change of routes.
    QString topName() const { return root.navigator()->top() ? root.navigator()->top()->objectName() : QString(); }

    RootHost root{false};
    QList<int> updateSteps; // "/user/me" requests made when the update step ran
};

TEST_F(SplashScreenTest, NetworkFailureDuringRestoreOpensLogin)
{
    test::await(TokenStore::write("demo-member-ana"));
    StandIn::shared().scriptDrop("GET", "/user/me");
    root.navigator()->push(new Splash);
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    QDir().mkpath(shots.path());
    // Grabbed before the event loop gets a turn, so the picture still shows the splash and not the
    // screen it leads to.
    ASSERT_TRUE(root.grab().save(shots.filePath("splash.png")));
    ASSERT_TRUE(test::waitUntil([&] { return topName() == "Login"; }));
    // Depth 1 means the splash was replaced, not covered: there is no way back to it.
    EXPECT_EQ(root.navigator()->depth(), 1);
    EXPECT_FALSE(Api::securityToken.has_value());
    EXPECT_TRUE(EmailVerify::instance().isReady());
}

TEST_F(SplashScreenTest, StoredTokenOpensHome)
{
    test::await(TokenStore::write("demo-member-ana"));
    root.navigator()->push(new Splash);
    ASSERT_TRUE(test::waitUntil([&] { return topName() == "Home"; }));
    EXPECT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(updateSteps, QList<int>{0}) << "the update offer comes once, before the restore";
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(root.navigator()->top()->graphicsEffect());
    ASSERT_NE(fade, nullptr) << "the first screen fades in";
    // The effect must go once the fade ends; while it is set, the whole screen is painted through
    // an off-screen pixmap.
    ASSERT_TRUE(test::waitUntil([&] { return root.navigator()->top()->graphicsEffect() == nullptr; }));
}

TEST_F(SplashScreenTest, TooOldABuildOpensTheForcedUpdateWithoutAskingForTheRecord)
{
    test::await(TokenStore::write("demo-member-ana"));
    StandIn::shared().scriptJson("GET", "/version/windows", 200, QJsonObject{{"minimumBuild", 100000}});
    root.navigator()->push(new Splash);
    ASSERT_TRUE(test::waitUntil([&] { return topName() == "UpdateRequired"; }));
    // Gives a late request time to reach the log before the test counts none.
    QTest::qWait(50);
    EXPECT_EQ(StandIn::shared().log("/user/me").size(), 0);
    EXPECT_FALSE(EmailVerify::instance().isReady()) << "links wait on the forced-update path";
    EXPECT_TRUE(updateSteps.isEmpty()) << "no update offer on the forced-update path";
}

} // namespace
