// Finishing a sign-up begun with an identity provider: what the form shows, the order of its refusals and
// what it sends, against the stand-in.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/socialProfile/SocialProfile.h"
#include "component/AuthLayout.h"
#include "component/SafeText.h"
#include "component/Ui.h"
#include "support/PrintQString.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Gives each test a signed-out service and a window that is already shown, and leaves the session
// empty afterwards. The window belongs to the fixture, while the service is a plain pointer that
// is not deleted here.
class SocialProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = test::signedOutService();
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // the service without checking it again.
        ASSERT_TRUE(service);
        root = test::shownRoot(1);
    }
    void TearDown() override
    {
        // The window goes before the session is cleared, so it is no longer there to react to the
        // sign-out.
        root.reset();
        test::await(Session::clear());
    }
    StandIn *service = nullptr;
    std::unique_ptr<RootHost> root;
};

TEST_F(SocialProfileTest, ShowsTheSubtitleTheEmailAndTheNameToStartFrom)
{
    struct Case
    {
        std::optional<QString> display, suggested;
        QString name;
    };
    // A suggested name wins over the account's display name, and with neither the field starts
    // empty.
    for (const Case &c : {Case{QString("Ana Souza"), std::nullopt, "Ana Souza"},
                          Case{QString("Ana Souza"), QString("Ana S."), "Ana S."},
                          Case{std::nullopt, std::nullopt, ""}}) {
        auto *page = new SocialProfile(SocialAccount{"tok", c.display, std::nullopt}, "nova@social.zomly.test", c.suggested);
        root->navigator()->push(page);
        EXPECT_EQ(page->name()->text(), c.name);
        EXPECT_EQ(page->findChild<AuthLayout *>()->subtitle(), "Complete seu cadastro para entrar nas lives.");
        const auto *email = page->findChild<SafeText *>("email");
        ASSERT_TRUE(email);
        EXPECT_EQ(email->text(), "nova@social.zomly.test");
        Navigator::close(page);
    }
    for (QSize size : {QSize(480, 800), QSize(1200, 800)}) {
        root->resize(size);
        root->navigator()->push(new SocialProfile(SocialAccount{"tok", QString("Ana Souza"), std::nullopt},
                                                  "nova@social.zomly.test", std::nullopt));
        // Gives the event loop time to lay the page out at the new size before the picture is
        // taken.
        QTest::qWait(350);
        test::saveShot(*root, "profile", size.width() < 1000 ? "social-narrow" : "social-wide");
    }
}

TEST_F(SocialProfileTest, RefusesInOrderThenSendsAndSignsIn)
{
    // The provider's first answer: the profile is still needed.
    const QJsonObject first = service->call("POST", "/user/social", QJsonObject{{"idToken", "google-nova"}}).toObject();
    EXPECT_EQ(first.value("needsProfile"), true);
    auto *page = new SocialProfile(SocialAccount{"google-nova", std::nullopt, std::nullopt},
                                   first.value("email").toString(), std::nullopt);
    root->navigator()->push(page);
    // The call above went to the same path. Left in the log, it would break both the check that
    // refusals send nothing and the later count of exactly one.
    service->clearLog();
    test::await(page->submit());
    EXPECT_EQ(test::noticeText(*root), "Informe a data de nascimento"); // the date comes before the terms
    page->setBirth(QDate(2001, 3, 5));
    test::await(page->submit());
    EXPECT_EQ(test::noticeText(*root), "É preciso aceitar os termos de uso");
    EXPECT_TRUE(service->log("/user/social").isEmpty());

    page->setAccepted(true);
    // Blanks at the ends are trimmed but the double blank inside the name is kept. The nickname is
    // the first word, so "  Nova  Pessoa " is sent as name "Nova  Pessoa" and nickname "Nova".
    page->name()->setText("  Nova  Pessoa ");
    page->handle()->setText(" nova.p ");
    page->phone()->setText(" 11 99999-0000 ");
    EXPECT_EQ(page->body(), QJsonObject({{"idToken", "google-nova"}, {"name", "Nova  Pessoa"}, {"nickname", "Nova"},
                                         {"username", "nova.p"}, {"phone", "11 99999-0000"}, {"birthDate", "2001-03-05"},
                                         {"acceptTerms", true}}));
    // Taken before submitting, because the page may be gone once the home shell has replaced it.
    const QJsonObject sent = page->body();
    test::await(page->submit()); // the home shell replaces the page
    ASSERT_EQ(service->log("/user/social").size(), 1);
    EXPECT_EQ(test::loggedBody(service->log("/user/social")[0]), sent);
    ASSERT_TRUE(test::waitUntil([&] { return Session::instance().user.has_value(); }));
    EXPECT_EQ(Session::instance().user->value("username"), "nova.p");
    // A depth of 1 means the form is not left underneath the home shell, so there is no way back
    // to it.
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->depth() == 1; }));

    // The same provider account signs in at once the next time.
    const QJsonObject again = service->call("POST", "/user/social", QJsonObject{{"idToken", "google-nova"}}).toObject();
    // The same token now earns a securityToken where it first got needsProfile, which shows that
    // the account was created.
    EXPECT_FALSE(again.value("securityToken").toString().isEmpty());
}

} // namespace
