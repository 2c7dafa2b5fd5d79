// The login screen driven against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/Home.h"
#include "activity/Login.h"
#include "activity/Recovery.h"
#include "activity/socialProfile/SocialProfile.h"
#include "activity/agencySignup/AgencySignup.h"
#include "component/SocialButtons.h"
#include "component/Ui.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/Session.h"

#include <QPointer>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a new LoginTest with its own RootHost, while StandIn::shared(), Api, Session,
// EmailVerify and AgencyIntent are static and outlive it. State changed there has to be put back
// by the fixture or by the test itself.
class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // signed-out service. TearDown still runs.
        ASSERT_TRUE(test::signedOutService());
        root.resize(480, 860);
        // isVisible() is true only when every ancestor is shown, so the notice checks below need
        // the root on screen.
        root.show();
    }
    void TearDown() override { test::await(Session::clear()); }

    QString notice() const { return test::noticeText(root); }
    // Returns the newest logged request, or an empty object when nothing was sent. A comparison
    // then fails plainly instead of calling last() on an empty array.
    static QJsonObject lastLoginBody()
    {
        const QJsonArray log = StandIn::shared().log("/user/login");
        return log.isEmpty() ? QJsonObject() : test::loggedBody(log.last());
    }

    RootHost root{false};
};

TEST_F(LoginTest, EmptyFormShowsItsMessageAndSendsNothing)
{
    auto *screen = new Login;
    root.navigator()->push(screen);
    // A login of spaces alone counts as empty, and a good login with no password is refused too.
    // The log is counted after the loop, so one check covers all three submits.
    for (const auto &[login, password] : {std::pair{"", "zomly123"}, std::pair{"   ", "zomly123"}, std::pair{"ana@zomly.test", ""}}) {
        screen->login()->setText(login);
        screen->password()->setText(password);
        test::await(screen->submit());
        EXPECT_EQ(notice(), "Informe e-mail ou telefone e a senha");
    }
    EXPECT_EQ(StandIn::shared().log("/user/login").size(), 0);
}

TEST_F(LoginTest, SendsTheLoginTrimmedAndThePasswordAsTyped)
{
    auto *screen = new Login;
    root.navigator()->push(screen);
    // Only the login is trimmed. A space can be a real part of a password, so the leading one has
    // to reach the service unchanged.
    screen->login()->setText("  ana@zomly.test ");
    screen->password()->setText(" zomly123");
    test::await(screen->submit());
    EXPECT_EQ(lastLoginBody(), (QJsonObject{{"login", "ana@zomly.test"}, {"password", " zomly123"}}));
    EXPECT_EQ(notice(), "E-mail, telefone ou senha incorretos.");
    EXPECT_FALSE(screen->busy());
    // The refusal leaves the page in place, which is also why screen can still be read after
    // submit().
    EXPECT_EQ(root.navigator()->top(), screen) << "a refusal keeps the screen";
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    // mkpath() creates missing parents and succeeds when the folder is already there. Without the
    // folder save() would return false.
    QDir().mkpath(shots.path());
    ASSERT_TRUE(root.grab().save(shots.filePath("login-narrow.png")));
}

TEST_F(LoginTest, SuccessLeavesHomeAsTheOnlyRouteAndHandsOnALinkToken)
{
    // This page lies under the login so that a depth of 1 at the end means something: replacing
    // just the login would leave 2.
    root.navigator()->push(new QWidget);
    const QString token = StandIn::shared().control("POST", "accounts/link", QJsonObject{{"email", "eva@zomly.test"}})
                              .toObject().value("token").toString();
    // The third argument picks the wording for an expired link. The agency test leaves it out and
    // gets the text about confirming the address instead.
    auto *screen = new Login(token, QString("eva@zomly.test"), true);
    root.navigator()->push(screen);
    EXPECT_EQ(screen->login()->text(), "eva@zomly.test");
    EXPECT_EQ(screen->notice(), "Este link venceu. Entre na conta eva@zomly.test para pedir um link novo.");

    EmailVerify &ev = EmailVerify::instance();
    ev.laterMs = 10;
    std::vector<EmailVerify::Dialog> dialogs;
    // The hook records each dialog instead of drawing it. It refers to the local vector, so the
    // last line of the test puts the standard screens back before the vector goes.
    ev.screens.dialog = [&](QWidget *, EmailVerify::Dialog d) {
        dialogs.push_back(d);
        // The coroutine lambda captures nothing, so it may outlive the temporary closure it is
        // called on. With a capture it would read from a closure that is already destroyed.
        return []() -> QCoro::Task<bool> { co_return false; }();
    };
    // The callback stays registered after this test. The QPointer makes it return null once the
    // navigator is destroyed, where a raw pointer would dangle.
    EmailVerify::init([nav = QPointer<QWidget>(root.navigator())]() -> QWidget * { return nav.data(); });

    screen->password()->setText("zomly123");
    test::await(screen->submit());
    // From here on the test goes through the navigator and leaves screen alone, because the login
    // page is no longer on the stack.
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->top()->objectName(), "Home");
    EXPECT_EQ(Api::securityToken, "demo-unverified-eva");
    // The dialog may come after submit() has finished, so the test waits for it before reading
    // dialogs[0].
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0].title, "E-mail confirmado!");
    ev.screens = EmailVerify::standardScreens();
}

TEST_F(LoginTest, TheAgencyNoticeComesFromSouAgenciaAndItsCloseButtonDropsIt)
{
    // The flag is static and keeps its value between tests, so it is cleared before use and again
    // at the end.
    AgencyIntent::pending = false;
    auto *screen = new Login;
    root.navigator()->push(screen);
    EXPECT_EQ(screen->notice(), "");

    // "Sou agência", then "Já tenho conta no Zomly": back on the login with the notice.
    QTest::mouseClick(screen->findChild<QPushButton *>("agency"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return root.navigator()->top()->objectName() == "AgencyWelcome"; }));
    // The cast is unchecked and relies on the object name tested in the wait just above.
    static_cast<AgencyWelcome *>(root.navigator()->top())->haveAccount();
    // Both the screen's state and the drawn widget must have caught up before the texts and the
    // close button are read.
    ASSERT_TRUE(test::waitUntil([&] { return screen->agencyNotice() && screen->findChild<QWidget *>("notice")->isVisible(); }));
    EXPECT_TRUE(AgencyIntent::pending);
    EXPECT_EQ(root.navigator()->top(), screen);
    EXPECT_EQ(screen->notice(), "Entre na conta que vai cuidar da agência. O cadastro da agência abre em seguida.");

    QWidget *close = screen->findChild<QWidget *>("noticeClose");
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing the notice also drops the intent, so a sign-in after that no longer has an agency
    // sign-up waiting behind it.
    EXPECT_FALSE(AgencyIntent::pending);
    EXPECT_FALSE(screen->findChild<QWidget *>("notice")->isVisible());

    // A confirmation link's notice takes the agency notice's place, and has no close button.
    AgencyIntent::pending = true;
    // The 64-letter token is never submitted here. Its presence, with the e-mail, is enough to
    // choose this notice although the agency intent is pending.
    auto *linked = new Login(QString("a").repeated(64), QString("eva@zomly.test"));
    root.navigator()->push(linked);
    EXPECT_EQ(linked->notice(), "Entre na conta eva@zomly.test para confirmar o seu e-mail.");
    // The close button still exists and is just hidden, so findChild() has a widget to return.
    EXPECT_FALSE(linked->findChild<QWidget *>("noticeClose")->isVisible());
    AgencyIntent::pending = false;
}

TEST_F(LoginTest, CreatingAnAccountFromTheAgencyIntroductionKeepsTheSignUpPending)
{
    AgencyIntent::pending = false;
    auto *screen = new Login;
    root.navigator()->push(screen);
    QTest::mouseClick(screen->findChild<QPushButton *>("agency"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return root.navigator()->top()->objectName() == "AgencyWelcome"; }));
    static_cast<AgencyWelcome *>(root.navigator()->top())->createAccount();
    EXPECT_EQ(root.navigator()->top()->objectName(), "NewUser");
    // Two pages are the login and NewUser. A depth of 3 would mean AgencyWelcome was still lying
    // between them.
    EXPECT_EQ(root.navigator()->depth(), 2) << "the introduction was replaced";
    EXPECT_TRUE(AgencyIntent::pending);
    AgencyIntent::pending = false;
}

TEST_F(LoginTest, ForgotPasswordTakesTheTrimmedLoginEvenWhenEmpty)
{
    // Each round pushes a fresh login on top of the pages left by the round before, so the
    // recovery page is always taken from the top of the stack.
    for (const char *typed : {"", "  ana@zomly.test  "}) {
        auto *screen = new Login;
        root.navigator()->push(screen);
        screen->login()->setText(typed);
        QTest::mouseClick(screen->findChild<QPushButton *>("forgot"), Qt::LeftButton);
        auto *recovery = qobject_cast<Recovery *>(root.navigator()->top());
        // A fatal check, because the next line dereferences the result of the cast.
        ASSERT_NE(recovery, nullptr);
        EXPECT_EQ(recovery->account()->text(), QString(typed).trimmed());
    }
}

TEST_F(LoginTest, NoProviderButtonsWhereNoProviderIsOffered)
{
    auto *screen = new Login;
    root.navigator()->push(screen);
    // The whole container is missing, not just empty, so no blank gap is left in the form.
    EXPECT_EQ(screen->findChild<QWidget *>("social"), nullptr);
    EXPECT_TRUE(screen->findChildren<SocialButton *>().isEmpty());
}

TEST_F(LoginTest, AProviderSignInCancelledSignedInOrNeedingAProfile)
{
    // Builds a fake provider that answers with the given account, where nullopt stands for a
    // cancelled sign-in. The account lives in the closure, not in the coroutine frame, so the
    // closure must last until the task is done; awaiting inside the same full expression sees to
    // that.
    const auto provider = [](std::optional<SocialAccount> account) {
        return [account]() -> QCoro::Task<std::optional<SocialAccount>> { co_return account; };
    };
    auto *screen = new Login;
    root.navigator()->push(screen);

    test::await(screen->social(provider(std::nullopt)));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(StandIn::shared().log("/user/social").size(), 0) << "a cancelled provider sends nothing";
    EXPECT_EQ(notice(), "");

    // The scripted reply has no securityToken and asks for a profile, which sends the flow to
    // SocialProfile instead of Home.
    StandIn::shared().scriptJson("POST", "/user/social", 200,
                                 QJsonObject{{"needsProfile", true}, {"email", "novo@zomly.test"}, {"name", "Nova Pessoa"}});
    test::await(screen->social(provider(SocialAccount{"id-1", QString("Nova"), std::nullopt})));
    auto *profile = qobject_cast<SocialProfile *>(root.navigator()->top());
    ASSERT_NE(profile, nullptr);
    // The name in the reply wins over the provider's: "Nova" was sent, "Nova Pessoa" is shown.
    EXPECT_EQ(profile->name()->text(), "Nova Pessoa");
    EXPECT_FALSE(Api::securityToken.has_value()) << "no session until the profile is complete";
    const QJsonArray sent = StandIn::shared().log("/user/social");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(test::loggedBody(sent[0]),
              (QJsonObject{{"idToken", "id-1"}, {"name", "Nova"}}));
    // Takes the profile page off so that the second sign-in starts from the same login screen,
    // which stayed alive underneath.
    root.navigator()->pop();

    StandIn::shared().scriptJson("POST", "/user/social", 200, QJsonObject{{"securityToken", "demo-member-ana"}});
    // This account has no name at all, and the reply carries a token, so the sign-in goes straight
    // to Home.
    test::await(screen->social(provider(SocialAccount{"id-2", std::nullopt, std::nullopt})));
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->top()->objectName(), "Home");
}

} // namespace
