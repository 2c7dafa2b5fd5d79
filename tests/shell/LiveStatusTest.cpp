#include "component/LiveRing.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Realtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The registry is process-wide; each test uses member ids of its own.
TEST(LiveStatus, StatusEventsStoreUpdateAndClear)
{
    QSignalSpy spy(&LiveStatus::instance(), &LiveStatus::changed);
    LiveStatus::handle(json(R"({"UserId": 7, "liveId": 12})"));
    EXPECT_EQ(LiveStatus::liveOf("7"), std::optional<QString>("12"));
    EXPECT_EQ(spy.count(), 1);

    LiveStatus::handle(json(R"({"UserId": "7", "liveId": "12"})"));
    EXPECT_EQ(spy.count(), 1) << "an unchanged status notifies nobody";

    LiveAvatar avatar({.id = "7", .liveId = "12"});
    LiveStatus::handle(json(R"({"UserId": 7})"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(LiveStatus::knows("7"));
    EXPECT_EQ(LiveStatus::liveOf("7", "99"), std::nullopt) << "a known not-live member overrides the fallback";
    EXPECT_FALSE(avatar.live());

    LiveStatus::handle(json(R"({"UserId": 7, "liveId": null})"));
    EXPECT_EQ(spy.count(), 2);
}

TEST(LiveStatus, IgnoresPayloadsWithoutAMember)
{
    QSignalSpy spy(&LiveStatus::instance(), &LiveStatus::changed);
    const int before = LiveStatus::size();
    for (const QJsonValue &bad : {QJsonValue(), QJsonValue(3), QJsonValue("x"), json(R"({"userId": 8, "liveId": 1})"),
                                  json(R"({"UserId": null, "liveId": 1})"), json(R"({"UserId": [1], "liveId": 1})")})
        LiveStatus::handle(bad);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(LiveStatus::size(), before);
}

TEST(LiveStatus, LiveOfFallsBackForUnknownAndEmptyIds)
{
    LiveStatus::handle(json(R"({"UserId": "", "liveId": "5"})"));
    EXPECT_EQ(LiveStatus::liveOf("", "fb"), std::optional<QString>("fb"));
    EXPECT_EQ(LiveStatus::liveOf("never-seen", "fb"), std::optional<QString>("fb"));
    EXPECT_EQ(LiveStatus::liveOf("never-seen"), std::nullopt);
}

TEST(LiveStatus, EvictsTheEarliestInsertedEvenWhenUpdatedLater)
{
    LiveStatus::handle(json(R"({"UserId": "evict-first", "liveId": "1"})"));
    LiveStatus::handle(json(R"({"UserId": "evict-second", "liveId": "1"})"));
    // Fill to the bound; then update the first one, which must not move it to the back.
    for (int i = 0; LiveStatus::size() < LiveStatus::maxEntries; ++i)
        LiveStatus::handle(QJsonObject{{"UserId", QString("fill-%1").arg(i)}, {"liveId", "1"}});
    LiveStatus::handle(json(R"({"UserId": "evict-first", "liveId": "2"})"));
    ASSERT_EQ(LiveStatus::size(), LiveStatus::maxEntries);

    // Everything older than this test's entries goes first; push until "evict-first" would be next.
    int n = 0;
    while (LiveStatus::knows("evict-first") && n < 3 * LiveStatus::maxEntries)
        LiveStatus::handle(QJsonObject{{"UserId", QString("more-%1").arg(n++)}, {"liveId", "1"}});
    EXPECT_FALSE(LiveStatus::knows("evict-first"));
    EXPECT_TRUE(LiveStatus::knows("evict-second")) << "exactly one entry leaves per new member";
    EXPECT_EQ(LiveStatus::size(), LiveStatus::maxEntries);
    LiveStatus::handle(QJsonObject{{"UserId", QString("more-%1").arg(n++)}, {"liveId", "1"}});
    EXPECT_FALSE(LiveStatus::knows("evict-second"));
}

TEST(LiveAvatar, WithoutIdShowsTheCallersLiveIdAndNeverListens)
{
    LiveAvatar a({.liveId = "12"});
    EXPECT_FALSE(a.listening());
    EXPECT_EQ(a.liveId(), std::optional<QString>("12"));
    a.setParams({.liveId = ""});
    EXPECT_FALSE(a.live());
}

TEST(LiveAvatar, ListensOnlyWithAnIdAndFollowsItsChanges)
{
    LiveAvatar a({.id = "avatar-1"});
    EXPECT_TRUE(a.listening());
    a.show();
    EXPECT_FALSE(a.pulsing());

    LiveStatus::handle(QJsonObject{{"UserId", "avatar-1"}, {"liveId", "L1"}});
    EXPECT_TRUE(a.live());
    EXPECT_TRUE(a.pulsing());
    EXPECT_EQ(a.sizeHint(), QSize(44 + 12, 44 + 18));

    LiveStatus::handle(QJsonObject{{"UserId", "avatar-1"}});
    EXPECT_FALSE(a.live());
    EXPECT_FALSE(a.pulsing()) << "the pulse stops when the live ends while shown";
    EXPECT_EQ(a.sizeHint(), QSize(44 + 12, 44 + 12));

    a.setParams({.id = ""});
    EXPECT_FALSE(a.listening());
}

TEST(LiveAvatar, TapRoutes)
{
    QStringList calls;
    LiveAvatar::openLive = [&](QWidget *, const QString &id) { calls << "live:" + id; };
    LiveAvatar::openProfile = [&](QWidget *, const QString &u) { calls << "profile:" + u; };

    LiveAvatar({.username = "u", .liveId = "9", .onTap = [&] { calls << "tap"; }}).open();
    LiveAvatar({.username = "u", .liveId = "9"}).open();
    LiveAvatar({.username = "u", .onProfile = [&] { calls << "onProfile"; }}).open();
    LiveAvatar({.username = "u"}).open();
    LiveAvatar({}).open();
    EXPECT_EQ(calls, QStringList({"tap", "live:9", "onProfile", "profile:u"}));

    LiveAvatar::openLive = nullptr;
    LiveAvatar::openProfile = nullptr;
}

TEST(LiveStatus, StartListensOnceAndSurvivesSocketRebuilds)
{
    StandIn &svc = StandIn::shared();
    ASSERT_TRUE(svc.running());
    svc.reset();
    Api::setEndpoint(svc.url("/"));
    Api::securityToken = "demo-member-ana";
    LiveStatus::start();
    LiveStatus::start();
    QSignalSpy spy(&LiveStatus::instance(), &LiveStatus::changed);
    const auto emitStatus = [&](const QString &live) {
        svc.control("POST", "realtime/emit",
                    QJsonObject{{"event", "live:status"}, {"args", QJsonArray{QJsonObject{{"UserId", 4242}, {"liveId", live}}}}});
    };
    for (const QString &live : {QString("a"), QString("b")}) {
        Realtime::close();
        Realtime::connect();
        ASSERT_TRUE(test::waitUntil([] { return Realtime::connected(); }));
        emitStatus(live);
        ASSERT_TRUE(test::waitUntil([&] { return LiveStatus::liveOf("4242") == live; }));
    }
    EXPECT_EQ(spy.count(), 2) << "one listener, not one per start or per socket";
    Realtime::close();
    Api::securityToken.reset();
}

} // namespace
