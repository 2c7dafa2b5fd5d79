// The start-up sequence against the stand-in: minimum build, restore outcomes, and where the
// forced-update button may lead.
#include "activity/Splash.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::signedOutService());
        Api::init();
    }
    void TearDown() override
    {
        test::await(Session::clear());
        Api::init();
    }

    static void version(const QJsonObject &reply)
    {
        StandIn::shared().scriptJson("GET", "/version/windows", 200, reply);
    }
    static SplashNext run(const QString &build)
    {
        return test::await([](QString b) -> QCoro::Task<SplashNext> {
            Api::build = b;
            co_return co_await SplashFlow::run();
        }(build));
    }
    static int meRequests() { return StandIn::shared().log("/user/me").size(); }
};

TEST(SplashFlow, MinimumBuild)
{
    struct Case
    {
        QJsonObject reply;
        QString build;
        bool forced;
    } cases[] = {
        {{{"minimumBuild", 121}}, "120", true},  {{{"minimumBuild", 121}}, "121", false},
        {{{"minimumBuild", 121.7}}, "120", true}, {{}, "120", false},
        {{{"minimumBuild", "999"}}, "120", false}, {{{"minimumBuild", 121}}, "abc", false},
        {{{"minimumBuild", 121}}, "0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplashFlow::forced(c.reply, c.build), c.forced) << c.build.toStdString();
    EXPECT_FALSE(SplashFlow::forced(std::nullopt, "1"));
}

TEST_F(SplashTest, Outcomes)
{
    // Forced: no restore at all.
    test::await(TokenStore::write("demo-member-ana"));
    version({{"minimumBuild", 500}, {"storeUrl", "https://zomly.com.br/baixar"}, {"whatsNew", "novidades"}});
    SplashNext next = run("100");
    EXPECT_EQ(next.kind, SplashNext::UpdateRequired);
    EXPECT_EQ(next.storeUrl, "https://zomly.com.br/baixar");
    EXPECT_EQ(next.whatsNew, "novidades");
    EXPECT_EQ(meRequests(), 0);

    // Build 121 against a minimum of 121 goes on; a stored valid token opens Home.
    version({{"minimumBuild", 121}});
    next = run("121");
    EXPECT_EQ(next.kind, SplashNext::Home);
    EXPECT_EQ(meRequests(), 1);

    // An unreachable service: no version, the restore fails, Login without the token in memory,
    // and the stored token stays for the next start.
    test::await(Session::clear());
    test::await(TokenStore::write("demo-member-ana"));
    StandIn::shared().scriptDrop("GET", "/version/windows");
    StandIn::shared().scriptDrop("GET", "/user/me");
    next = run("100");
    EXPECT_EQ(next.kind, SplashNext::Login);
    EXPECT_FALSE(Api::securityToken.has_value());
    EXPECT_EQ(test::await(TokenStore::read()), "demo-member-ana");

    // A rejected token: Login, and the stored token is gone.
    test::await(TokenStore::write("no-such-token"));
    next = run("100");
    EXPECT_EQ(next.kind, SplashNext::Login);
    EXPECT_EQ(test::await(TokenStore::read()), std::nullopt);

    // No token: Login without asking the service about the session.
    StandIn::shared().clearLog();
    next = run("100");
    EXPECT_EQ(next.kind, SplashNext::Login);
    EXPECT_EQ(meRequests(), 0);
}

TEST(UpdateTarget, OnlyWebAddressesAreOpened)
{
    const QUrl site = UpdateTarget::publicSite();
    EXPECT_EQ(site.scheme(), "https");
    EXPECT_EQ(UpdateTarget::of("https://zomly.com.br/baixar"), QUrl("https://zomly.com.br/baixar"));
    EXPECT_EQ(UpdateTarget::of("http://example.test/x"), QUrl("http://example.test/x"));
    for (const char *bad : {"", "file:///etc/passwd", "javascript:alert(1)", "ms-windows-store://pdp", "https://", "zomly.com.br"})
        EXPECT_EQ(UpdateTarget::of(bad), site) << bad;
}

} // namespace
