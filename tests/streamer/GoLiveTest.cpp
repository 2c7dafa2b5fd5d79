// Becoming a streamer on the page "Ao vivo", against the stand-in.
#include "Navigator.h"
#include "NoticeHost.h"
#include "RootHost.h"
#include "activity/live/GoLive.h"
#include "component/Ui.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QFileInfo>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// A CPF with valid check digits.
constexpr const char *kCpf = "52998224725";

class GoLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::freshService();
        ASSERT_TRUE(service);
        root.resize(480, 860);
        // A blank widget goes in first, so the page under test is not the bottom one and pop() has
        // something to return to.
        root.navigator()->push(new QWidget);
        root.show();
    }
    void TearDown() override
    {
        // The token and the user are static and outlive the fixture; left set, they would carry
        // this sign-in into the next test.
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    // Call this before open(). The log is cleared last because the refresh makes a request of its
    // own, which would upset the exact counts the tests expect.
    void signIn(const char *token)
    {
        Api::securityToken = token;
        test::await(Session::refresh());
        service->clearLog();
    }
    // The wait uses EXPECT because gtest's ASSERT macros need a function that returns void; after
    // a timeout the page is still returned.
    GoLive *open()
    {
        auto *page = new GoLive;
        root.navigator()->push(page);
        // The page frame puts its body in place when first shown.
        EXPECT_TRUE(test::waitUntil([&] { return readyShown(page) || formShown(page); }));
        return page;
    }
    QString notice() const { return test::noticeText(root); }
    void shoot(const QString &name)
    {
        // Running the event loop briefly lets pending layout and paint work finish before the
        // picture is taken.
        QTest::qWait(30);
        test::saveShot(root, "streamer", QFileInfo(name).completeBaseName());
    }
    static bool readyShown(GoLive *page) { return shows(page, true); }
    static bool formShown(GoLive *page) { return shows(page, false); }
    // Exactly one half must be visible. While either child is missing both readyShown() and
    // formShown() are false, so one is not the negation of the other, and open() can wait on them.
    static bool shows(GoLive *page, bool ready)
    {
        auto *title = page->findChild<SafeText *>("readyTitle");
        auto *cpf = page->findChild<Field *>("cpf");
        return title && cpf && title->isVisibleTo(page) == ready && cpf->isVisibleTo(page) == !ready;
    }

    StandIn *service = nullptr;
    RootHost root{false};
};

TEST_F(GoLiveTest, TheCpfFieldTakesElevenDigitsOnly)
{
    signIn("demo-member-ana");
    GoLive *page = open();
    QLineEdit *edit = page->findChild<Field *>("cpf")->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    // Key events go through the field as typing does. The nine digits here leave room for two, so
    // of "2599" only "25" gets in.
    QTest::keyClicks(edit, "529.982-ab24 7");
    EXPECT_EQ(page->cpf()->text(), "529982247");
    QTest::keyClicks(edit, "2599");
    EXPECT_EQ(page->cpf()->text(), "52998224725") << "a twelfth digit is refused";

    EXPECT_EQ(GoLive::filterCpf("abc"), "");
    EXPECT_EQ(GoLive::filterCpf(" 1a2-3.4/5 "), "12345");
    EXPECT_EQ(GoLive::filterCpf("123456789012345"), "12345678901");
}

TEST_F(GoLiveTest, AMemberBecomesAStreamerOnThePage)
{
    signIn("demo-member-ana");
    GoLive *page = open();
    EXPECT_TRUE(formShown(page));
    page->cpf()->setText(kCpf);
    shoot("golive-form.png");

    test::await(page->become());
    const auto posts = service->log("/user/me/streamer");
    // This must be an ASSERT, since posts.at(0) needs an entry.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(test::loggedBody(posts.at(0)), (QJsonObject{{"cpf", kCpf}}));
    EXPECT_EQ(service->log("/user/me").size(), 1) << "the record is refreshed";
    EXPECT_TRUE(Session::isStreamer());
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(notice(), "Pronto! Agora você é streamer no Zomly.");
    EXPECT_TRUE(readyShown(page));
    EXPECT_EQ(page->findChildren<GoLiveStep *>().size(), 3);
    shoot("golive-ready.png");
}

TEST_F(GoLiveTest, FailuresKeepTheFormWithTheTypedNumber)
{
    struct Case
    {
        const char *name;
        QString cpf;
        std::function<void(StandIn &)> script;
        QString message;
        int posts;
    };
    // In the last case the registration is accepted and only the following GET fails, so one post
    // is logged while the form stays and the service's own message is shown.
    const QList<Case> cases = {
        // The client checks nothing: an empty field goes out and the service answers.
        {"empty field", "", [](StandIn &) {}, "CPF inválido. Confira os números.", 1},
        {"refused number", "12345678900", [](StandIn &) {}, "CPF inválido. Confira os números.", 1},
        {"registered but the refresh failed", kCpf,
         [](StandIn &s) { s.scriptJson("GET", "/user/me", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Fora do ar."}}}}); },
         "Fora do ar.", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->reset();
        signIn("demo-member-ana");
        GoLive *page = open();
        page->cpf()->setText(c.cpf);
        // The script goes in after signIn(); any earlier, the 500 on GET /user/me would hit the
        // sign-in's refresh instead of the one in become().
        c.script(*service);
        test::await(page->become());
        const auto posts = service->log("/user/me/streamer");
        ASSERT_EQ(posts.size(), c.posts);
        EXPECT_EQ(test::loggedBody(posts.at(0)), (QJsonObject{{"cpf", c.cpf}}));
        EXPECT_EQ(notice(), c.message);
        EXPECT_FALSE(page->busy());
        EXPECT_TRUE(formShown(page));
        EXPECT_EQ(page->cpf()->text(), c.cpf);
        // Taking the page off keeps the cases from stacking pages on each other.
        root.navigator()->pop();
    }
}

TEST_F(GoLiveTest, AnUnconfirmedAddressSendsNothing)
{
    signIn("demo-unverified-eva");
    GoLive *page = open();
    page->cpf()->setText(kCpf);
    test::await(page->become());
    // signIn() emptied the log, so zero means become() ended without posting.
    EXPECT_EQ(service->log("/user/me/streamer").size(), 0);
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(formShown(page));
}

TEST_F(GoLiveTest, AStreamerSeesTheStageAndTheGuide)
{
    signIn("demo-streamer-bruno");
    GoLive *page = open();
    EXPECT_TRUE(readyShown(page));
    root.resize(1100, 760);
    shoot("golive-ready-wide.png");
}

} // namespace
