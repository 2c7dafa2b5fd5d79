// The home shell's rules and the rail's live list against the stand-in.
#include "activity/Home.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(HomeRules, BarAndRailVisibility)
{
    for (int tab = 0; tab < 4; ++tab)
        for (const bool a : {false, true})
            for (const bool b : {false, true}) {
                const bool hidden = tab == 0 && (a || b);
                EXPECT_EQ(HomeRules::barShown(tab, a, b), !hidden) << tab << a << b;
                EXPECT_EQ(HomeRules::railShown(tab, a, b), !hidden) << tab << a << b;
            }
    EXPECT_TRUE(HomeRules::railCompact(1239));
    EXPECT_FALSE(HomeRules::railCompact(1240));
}

TEST(HomeRules, AgencyEntries)
{
    const QJsonObject approved{{"id", 1}, {"tradeName", "Estrela"}, {"status", "APPROVED"}};
    const QJsonObject noStatus{{"id", 2}, {"tradeName", "Lua"}};
    EXPECT_EQ(HomeRules::agencyLabels({approved}), QStringList{"Painel da agência"});
    EXPECT_EQ(HomeRules::agencyLabels({approved, noStatus}), QStringList({"Estrela", "Lua"}));
    for (const char *status : {"PENDING", "DRAFT", "REJECTED"})
        EXPECT_EQ(HomeRules::agencyLabels({QJsonObject{{"status", status}}, approved}),
                  QStringList({"Cadastro da agência", "Estrela"}))
            << status;
    EXPECT_TRUE(HomeRules::agencyLabels({}).isEmpty());
}

class RailFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        StandIn &s = *service;
        Api::securityToken = "demo-member-ana";
        s.clearLog();
    }
    void TearDown() override { Api::securityToken.reset(); }

    static int liveRequests() { return StandIn::shared().log("/live").size(); }
    static QJsonObject rows(const QStringList &ids)
    {
        QJsonArray a;
        for (const QString &id : ids)
            a.append(QJsonObject{{"id", id}});
        return {{"rows", a}};
    }
    static QStringList ids(const RailFeed &f)
    {
        QStringList out;
        for (const QJsonObject &r : f.rows())
            out << r.value("id").toString();
        return out;
    }
};

TEST_F(RailFeedTest, LoadsAtOnceAndOnEveryTickWhileItExists)
{
    auto feed = std::make_unique<RailFeed>();
    EXPECT_EQ(feed->timer().interval(), 45000);
    EXPECT_TRUE(feed->timer().isActive());
    ASSERT_TRUE(test::waitUntil([&] { return !feed->rows().isEmpty(); }));
    const QJsonObject first = StandIn::shared().log("/live").at(0).toObject();
    EXPECT_EQ(first.value("query").toObject(), (QJsonObject{{"tab", "foryou"}, {"limit", "12"}}));
    EXPECT_EQ(feed->rows().size(), 3) << "the seeded lives on air, in the reply's order";

    feed->timer().setInterval(1);
    ASSERT_TRUE(test::waitUntil([&] { return liveRequests() >= 3; }));
    // Requests still on their way would take the next test's scripted replies.
    feed.reset();
    for (int seen = -1; seen != liveRequests();) {
        seen = liveRequests();
        QTest::qWait(100);
    }
}

TEST_F(RailFeedTest, FailuresKeepTheRowsAndStaleRepliesAreDropped)
{
    StandIn &s = StandIn::shared();
    s.scriptJson("GET", "/live", 200, rows({"a"}));
    RailFeed feed;
    feed.timer().stop();
    ASSERT_TRUE(test::waitUntil([&] { return ids(feed) == QStringList{"a"}; }));

    for (const auto &failure : {std::function<void()>([&] { s.scriptJson("GET", "/live", 500, QJsonObject{}); }),
                                std::function<void()>([&] { s.scriptJson("GET", "/live", 200, QJsonArray{1}); }),
                                std::function<void()>([&] { s.scriptDrop("GET", "/live"); })}) {
        failure();
        const int before = liveRequests();
        feed.load();
        ASSERT_TRUE(test::waitUntil([&] { return liveRequests() > before; }));
        QTest::qWait(50);
        EXPECT_EQ(ids(feed), QStringList{"a"});
    }

    // An older reply that arrives after a newer one is not shown.
    QSignalSpy spy(&feed, &RailFeed::changed);
    s.scriptJson("GET", "/live", 200, rows({"old"}), 200);
    feed.load();
    ASSERT_TRUE(test::waitUntil([&] { return liveRequests() >= 1; }));
    s.scriptJson("GET", "/live", 200, rows({"new"}));
    feed.load();
    ASSERT_TRUE(test::waitUntil([&] { return ids(feed) == QStringList{"new"}; }));
    QTest::qWait(400);
    EXPECT_EQ(ids(feed), QStringList{"new"});
    EXPECT_EQ(spy.count(), 1);

    s.scriptJson("GET", "/live", 200, QJsonObject{});
    feed.load();
    ASSERT_TRUE(test::waitUntil([&] { return feed.rows().isEmpty(); })) << "a reply without rows empties the list";
}

TEST_F(RailFeedTest, AReplyAfterTheRailIsGoneIsDropped)
{
    StandIn::shared().scriptJson("GET", "/live", 200, rows({"late"}), 100);
    auto feed = std::make_unique<RailFeed>();
    ASSERT_TRUE(test::waitUntil([&] { return liveRequests() == 1; }));
    feed.reset();
    QTest::qWait(250); // the reply arrives with nobody to take it
}

} // namespace
