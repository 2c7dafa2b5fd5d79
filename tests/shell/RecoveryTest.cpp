// Password recovery's two steps driven on the real screen against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/Recovery.h"
#include "component/Ui.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A blank page lies under the recovery screen so that a successful reset has somewhere to return
// to.
class RecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        StandIn &s = *service;
        s.clearLog();
        root.resize(480, 800);
        root.navigator()->push(new QWidget);
        root.show();
    }
    QString notice() const { return test::noticeText(root); }

    RootHost root{false};
};

TEST_F(RecoveryTest, CodeThenNewPassword)
{
    EXPECT_EQ(Recovery("").account()->text(), "");
    auto *screen = new Recovery("  ana@zomly.test ");
    root.navigator()->push(screen);
    // The screen may be deleted when it closes. The QPointer turns null then, so the test can ask
    // without touching a dangling pointer.
    QPointer<Recovery> alive(screen);
    EXPECT_EQ(screen->account()->text(), "ana@zomly.test");

    test::await(screen->sendCode());
    ASSERT_TRUE(screen->codeSent());
    EXPECT_EQ(notice(), "Enviamos um código por e-mail e WhatsApp.");
    const QJsonArray sent = StandIn::shared().log("/user/reset");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(test::loggedBody(sent.at(0)), (QJsonObject{{"login", "ana@zomly.test"}}));
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    QDir().mkpath(shots.path());
    ASSERT_TRUE(root.grab().save(shots.filePath("recovery-code.png")));

    // A wrong code keeps the step and every input.
    screen->code()->setText("000000");
    screen->password()->setText(" nova senha 1 ");
    test::await(screen->confirm());
    // The wrong code must leave the page alive, and the lines below use the raw pointer again.
    ASSERT_TRUE(alive);
    EXPECT_TRUE(screen->codeSent());
    EXPECT_EQ(notice(), "Código inválido.");

    // The valid code is fetched from the service and typed with spaces around it, which must be
    // gone in the request. The password is not typed again, so finding it in the second body shows
    // that the refusal kept the field.
    const QString code = StandIn::shared().control("GET", "accounts/code?login=ana@zomly.test").toObject().value("code").toString();
    screen->code()->setText(" " + code + " ");
    test::await(screen->confirm());
    const QJsonArray confirms = StandIn::shared().log("/user/reset/confirm");
    // The refused attempt is logged too, so the good request is the second one, at index 1.
    ASSERT_EQ(confirms.size(), 2);
    EXPECT_EQ(test::loggedBody(confirms.at(1)), (QJsonObject{{"login", "ana@zomly.test"}, {"code", code}, {"password", " nova senha 1 "}}));
    // A closed page may be deleted at once or just taken off the screen first. Either one counts
    // as gone.
    ASSERT_TRUE(test::waitUntil([&] { return !alive || !Ui::mounted(alive); }));
    EXPECT_EQ(root.navigator()->depth(), 1) << "back to the screen below";
    EXPECT_EQ(notice(), "Senha alterada! Entre com a nova senha.");
}

TEST_F(RecoveryTest, EmptyAccountSendsNothingAndTheCodeTakesDigitsOnly)
{
    auto *screen = new Recovery("   ");
    root.navigator()->push(screen);
    test::await(screen->sendCode());
    EXPECT_FALSE(screen->codeSent());
    EXPECT_EQ(notice(), "Informe o e-mail ou telefone da conta");
    // The spaces given to the constructor are trimmed to nothing, so the check fails before any
    // request is made.
    EXPECT_EQ(StandIn::shared().log("/user/reset").size(), 0);

    // The digits are 12345678 once the letter, space and hyphen are dropped, and the first six are
    // kept.
    EXPECT_EQ(Recovery::filterCode("12a3 4-5678"), "123456");
    EXPECT_EQ(Recovery::filterCode("abc"), "");
}

} // namespace
