// The login screen driven against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/Home.h"
#include "activity/Login.h"
#include "component/Ui.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/EmailVerify.h"
#include "util/Session.h"

#include <QPointer>
#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        StandIn &s = *service;
        test::await(Session::clear());
        s.clearLog();
        root.resize(480, 860);
        root.show();
    }
    void TearDown() override { test::await(Session::clear()); }

    QString notice() const
    {
        QWidget *n = root.notices()->current();
        if (!n)
            return {};
        const auto texts = n->findChildren<SafeText *>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }
    static QJsonObject lastLoginBody()
    {
        const QJsonArray log = StandIn::shared().log("/user/login");
        return log.isEmpty() ? QJsonObject()
                             : QJsonDocument::fromJson(log.last().toObject().value("body").toString().toUtf8()).object();
    }

    RootHost root{false};
};

TEST_F(LoginTest, EmptyFormShowsItsMessageAndSendsNothing)
{
    auto *screen = new Login;
    root.navigator()->push(screen);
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
    screen->login()->setText("  ana@zomly.test ");
    screen->password()->setText(" zomly123");
    test::await(screen->submit());
    EXPECT_EQ(lastLoginBody(), (QJsonObject{{"login", "ana@zomly.test"}, {"password", " zomly123"}}));
    EXPECT_EQ(notice(), "E-mail, telefone ou senha incorretos.");
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(root.navigator()->top(), screen) << "a refusal keeps the screen";
    const QDir shots(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/shell"));
    QDir().mkpath(shots.path());
    ASSERT_TRUE(root.grab().save(shots.filePath("login-narrow.png")));
}

TEST_F(LoginTest, SuccessLeavesHomeAsTheOnlyRouteAndHandsOnALinkToken)
{
    root.navigator()->push(new QWidget);
    const QString token = StandIn::shared().control("POST", "accounts/link", QJsonObject{{"email", "eva@zomly.test"}})
                              .toObject().value("token").toString();
    auto *screen = new Login(token, QString("eva@zomly.test"), true);
    root.navigator()->push(screen);
    EXPECT_EQ(screen->login()->text(), "eva@zomly.test");
    EXPECT_EQ(screen->notice(), "Este link venceu. Entre na conta eva@zomly.test para pedir um link novo.");

    EmailVerify &ev = EmailVerify::instance();
    ev.laterMs = 10;
    std::vector<EmailVerify::Dialog> dialogs;
    ev.screens.dialog = [&](QWidget *, EmailVerify::Dialog d) {
        dialogs.push_back(d);
        return []() -> QCoro::Task<bool> { co_return false; }();
    };
    EmailVerify::init([nav = QPointer<QWidget>(root.navigator())]() -> QWidget * { return nav.data(); });

    screen->password()->setText("zomly123");
    test::await(screen->submit());
    ASSERT_EQ(root.navigator()->depth(), 1);
    EXPECT_EQ(root.navigator()->top()->objectName(), "Home");
    EXPECT_EQ(Api::securityToken, "demo-unverified-eva");
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0].title, "E-mail confirmado!");
    ev.screens = EmailVerify::standardScreens();
}

} // namespace
