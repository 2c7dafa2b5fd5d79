// Registration driven on the real screen against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/NewUser.h"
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
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The fixture swaps the e-mail dialog for a recorder and keeps a blank page at the bottom of the
// stack. Tests start from filled(), then add the birth date and the terms as they need them.
class NewUserScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        root.resize(480, 900);
        root.navigator()->push(new QWidget);
        root.show();
        EmailVerify &ev = EmailVerify::instance();
        ev.laterMs = 10;
        // The hook holds this, so it must be taken out before gtest destroys the fixture. TearDown
        // does that.
        ev.screens.dialog = [this](QWidget *, EmailVerify::Dialog d) {
            dialogs.push_back(d);
            return []() -> QCoro::Task<bool> { co_return false; }();
        };
        EmailVerify::init([nav = QPointer<QWidget>(root.navigator())]() -> QWidget * { return nav.data(); });
    }
    void TearDown() override
    {
        EmailVerify::instance().screens = EmailVerify::standardScreens();
        test::await(Session::clear());
    }
    QString notice() const { return test::noticeText(root); }
    // Pushes a form that is complete except for the birth date and the accepted terms. The spaces
    // around the values and the double space inside the name are deliberate: they show what is
    // trimmed and what is kept.
    NewUser *filled()
    {
        auto *s = new NewUser;
        root.navigator()->push(s);
        s->name()->setText("  Zé  da Silva ");
        s->handle()->setText("ze.silva");
        s->email()->setText(" ze@zomly.test ");
        s->phone()->setText(" (11) 98888-7777 ");
        s->password()->setText(" senha123 ");
        return s;
    }

    RootHost root{false};
    std::vector<EmailVerify::Dialog> dialogs;
};

TEST_F(NewUserScreenTest, ChecksBirthThenTermsBeforeSending)
{
    NewUser *s = filled();
    // With both the date and the terms missing, the date is reported first. The terms message
    // comes only once a date is set.
    test::await(s->submit());
    EXPECT_EQ(notice(), "Informe a data de nascimento");
    auto *birth = s->findChild<BirthRow *>("birth");
    ASSERT_NE(birth, nullptr);
    // The row shows its label as long as no date is chosen, then the date as day/month/year.
    EXPECT_EQ(birth->shown(), "Data de nascimento");
    s->setBirth(QDate(2000, 3, 5));
    EXPECT_EQ(birth->shown(), "05/03/2000");
    test::await(s->submit());
    EXPECT_EQ(notice(), "É preciso aceitar os termos de uso");
    EXPECT_EQ(StandIn::shared().log("/user/register").size(), 0);

    // The check box sets the flag to its new value, each tap.
    QWidget *box = s->findChild<QWidget *>("termsBox");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(s->accepted());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(s->accepted());
}

TEST_F(NewUserScreenTest, SendsTheExactBodyThenHomeAndTheLinkDialog)
{
    NewUser *s = filled();
    s->setBirth(QDate(2000, 3, 5));
    s->setAccepted(true);
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    QDir().mkpath(shots.path());
    QTest::qWait(100); // the pushed page settles first
    ASSERT_TRUE(root.grab().save(shots.filePath("registration.png")));
    test::await(s->submit());
    const QJsonArray log = StandIn::shared().log("/user/register");
    ASSERT_EQ(log.size(), 1);
    // Outer spaces go, but the double space inside the name stays. The nickname is the first word,
    // "Zé". The password keeps its spaces, and the date is sent as 2000-03-05 although the row
    // shows 05/03/2000.
    EXPECT_EQ(test::loggedBody(log[0]),
              (QJsonObject{{"name", "Zé  da Silva"}, {"nickname", "Zé"}, {"username", "ze.silva"}, {"email", "ze@zomly.test"},
                           {"phone", "(11) 98888-7777"}, {"password", " senha123 "}, {"birthDate", "2000-03-05"},
                           {"acceptTerms", true}}));
    // Both the blank page and the registration are gone, so going back cannot reach the finished
    // form.
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->top()->objectName(), "Home");
    // The dialog is not tied to the end of submit(), so it is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0].title, "Confirme seu e-mail");
    EXPECT_TRUE(dialogs[0].text.contains("ze@zomly.test"));
}

TEST_F(NewUserScreenTest, ASignInThatFailsAfterTheAccountWasCreatedIsRetriedNotRegisteredAgain)
{
    NewUser *s = filled();
    s->setBirth(QDate(2000, 3, 5));
    s->setAccepted(true);
    // Registration itself succeeds, and the profile request after it gets this 500. The text under
    // $error.msg is what the notice shows.
    StandIn::shared().scriptJson("GET", "/user/me", 500, QJsonObject{{"$error", QJsonObject{{"msg", "fora do ar"}}}});
    test::await(s->submit());
    EXPECT_EQ(notice(), "fora do ar");
    EXPECT_EQ(root.navigator()->top(), s);
    EXPECT_FALSE(s->busy());

    // The same screen object must remember that the account exists. The test also counts on the
    // scripted failure being used up by the first submit, so that this one gets through.
    test::await(s->submit());
    // The count covers both submits, so 1 means the second went straight to the sign-in.
    EXPECT_EQ(StandIn::shared().log("/user/register").size(), 1) << "the account exists: no second registration";
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->top()->objectName(), "Home");
}

} // namespace
