// The e-mail confirmation dialog and banner and the live avatar, drawn offscreen over the real route stack.
#include "Navigator.h"
#include "RootHost.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "component/EmailVerifyUi.h"
#include "util/Session.h"

#include <QPointer>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Creates the folder on each call, so a test can save its picture without depending on another
// having run first.
QString shotDir()
{
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell");
    QDir().mkpath(dir);
    return dir;
}

// Searches the whole tree under the navigator by object name and returns null when no dialog is
// open. The tests use that null to see that it has closed.
QWidget *dialogOf(RootHost &root)
{
    return root.navigator()->findChild<QWidget *>(QStringLiteral("EmailVerifyDialog"));
}

class ShellScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        test::await(Session::clear());
        root.resize(900, 640);
        root.navigator()->push(new QWidget);
        root.show();
        EmailVerify &ev = EmailVerify::instance();
        // EmailVerify is a single shared object, so what an earlier test left in it is cleared and
        // the real dialogs are put back before the callback is set.
        ev.reset();
        ev.screens = EmailVerify::standardScreens();
        EmailVerify::init([nav = QPointer<QWidget>(root.navigator())]() -> QWidget * { return nav.data(); });
    }
    void TearDown() override { test::await(Session::clear()); }

    RootHost root{false};
};

TEST_F(ShellScreensTest, AskDialogResendsAndTellsTheResult)
{
    test::await(Session::start(QJsonObject{{"securityToken", "demo-unverified-eva"}}));
    StandIn::shared().clearLog();
    // check() returns false at once for an unconfirmed account, and the dialog it asks for appears
    // later. That is why the next line waits.
    EXPECT_FALSE(EmailVerify::check());
    ASSERT_TRUE(test::waitUntil([&] { return dialogOf(root) != nullptr; }));
    QWidget *box = dialogOf(root);
    EXPECT_EQ(box->findChild<SafeText *>("title")->text(), "Confirme seu e-mail");
    EXPECT_TRUE(box->findChild<SafeText *>("text")->text().contains("eva@zomly.test"));
    ASSERT_TRUE(root.grab().save(shotDir() + "/verify-dialog.png"));

    box->findChild<QPushButton *>("resend")->click();
    // The log was cleared after the sign-in, so the single request counted here comes from the
    // click.
    ASSERT_TRUE(test::waitUntil([] { return StandIn::shared().log("/user/verify/send").size() == 1; }));
    // The request reaching the service does not mean the dialog is done. The test waits until
    // asking() is over before it expects the widget to be gone.
    ASSERT_TRUE(test::waitUntil([] { return !EmailVerify::instance().asking(); }));
    EXPECT_EQ(dialogOf(root), nullptr);
}

TEST_F(ShellScreensTest, BannerFollowsTheRecord)
{
    // Nothing is called on the banner between the checks. It has to follow the session by itself:
    // hidden while signed out, shown for an unconfirmed account, and hidden again when a confirmed
    // one takes over.
    EmailVerifyBanner banner;
    EXPECT_FALSE(banner.shown());
    test::await(Session::start(QJsonObject{{"securityToken", "demo-unverified-eva"}}));
    EXPECT_TRUE(banner.shown());
    // The banner has no parent or layout to size it, so it gets a width and its own preferred
    // height before being drawn.
    banner.resize(420, banner.sizeHint().height());
    ASSERT_TRUE(banner.grab().save(shotDir() + "/verify-banner.png"));
    test::await(Session::start(QJsonObject{{"securityToken", "demo-member-ana"}}));
    EXPECT_FALSE(banner.shown());
}

TEST_F(ShellScreensTest, LiveAvatarDraws)
{
    LiveAvatar live({.nickname = "Bruno Lima", .liveId = "9001", .size = 56});
    // Leaving out liveId is what makes this avatar the one that is not live.
    LiveAvatar off({.nickname = "Ana Souza", .size = 56});
    for (LiveAvatar *a : {&live, &off}) {
        a->resize(a->sizeHint());
        const QImage img = a->grab().toImage();
        // grab() returns device pixels, so the expected size is scaled: at a ratio of 2 the
        // picture is twice as wide and high as the size hint.
        EXPECT_EQ(img.size(), a->sizeHint() * img.devicePixelRatio());
        ASSERT_TRUE(img.save(shotDir() + (a == &live ? "/live-avatar-on.png" : "/live-avatar-off.png")));
    }
}

} // namespace
