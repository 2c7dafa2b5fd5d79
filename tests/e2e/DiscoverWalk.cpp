// The discovery tab in the real window: the live grid pages by the wheel, a live opened from it reloads the
// first page on the way back; the rankings' tabs, chips and a live row; nearby members from a replayed NMEA
// log with a follow and the rounded position; the search page from the rail keeps its query across sections.
#include "Steps.h"
#include "Walk.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace e2e {

class DiscoverWalk : public Walk
{
protected:
    static QJsonObject queryOf(const QJsonValue &r) { return r.toObject().value("query").toObject(); }
    static bool hasPage(const QJsonValue &r) { return queryOf(r).contains("page"); }
    template<class Pred>
    bool waitFor(Pred pred, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QThread::msleep(200);
        return pred();
    }
    // The grid's own asks (the rail and the feed ask other sizes).
    QJsonArray liveGets()
    {
        QJsonArray out;
        for (const QJsonValue &r : requests("GET", "/live"))
            if (queryOf(r).value("limit").toString() == "20")
                out.append(r);
        return out;
    }
};

TEST_F(DiscoverWalk, DiscoverLivesPagesAndRankings)
{
    // Listed-only lives after the three on air: two pages in the grid.
    service.control("POST", "discover/lives", QJsonObject{{"count", 30}});
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("tab1")) << "no Descobrir tab";
    ASSERT_TRUE(client->waitNamed("livesTab"));
    ASSERT_TRUE(client->waitNamed("liveCard", 15000)) << "no live cards";
    shot("grid");
    ASSERT_EQ(liveGets().size(), 1);
    EXPECT_FALSE(hasPage(liveGets().at(0)));

    // The wheel down to the last 400 px asks page 2 once.
    for (int i = 0; i < 40 && liveGets().size() < 2; ++i) {
        if (const auto grid = client->screen().named("livesScroll"))
            desktop.wheel(grid->center(), -5);
        QThread::msleep(250);
    }
    ASSERT_TRUE(waitFor([&] { return liveGets().size() >= 2; })) << "no second page";
    EXPECT_EQ(queryOf(liveGets().at(1)).value("page").toString(), "2");
    shot("grid-page-2");

    // A demo live from the top of the grid; back: page 1 again.
    for (int i = 0; i < 20; ++i)
        if (const auto grid = client->screen().named("livesScroll"))
            desktop.wheel(grid->center(), 10);
    ASSERT_TRUE(client->waitText("Luna Alves", 10000));
    service.clearLog();
    ASSERT_TRUE(openLive(desktop, *client, "Luna Alves")) << "the live does not play";
    shot("live");
    desktop.key("Escape");
    ASSERT_TRUE(client->waitText("Sair da live?", 10000)) << "no leave question";
    ASSERT_TRUE(client->clickText("Sair"));
    ASSERT_TRUE(client->waitNamed("livesTab", 20000));
    ASSERT_TRUE(waitFor([&] { return !liveGets().isEmpty(); })) << "no reload after the live";
    EXPECT_FALSE(hasPage(liveGets().last()));
    shot("back-from-live");

    // Rankings: streamers of the day first; a streamer's gift makes him a live gifter of the week.
    service.control("POST", "wallet/coins", QJsonObject{{"userId", 2}, {"coins", 100000}});
    service.call("POST", "/wallet/gift", QJsonObject{{"GiftId", 1}, {"StreamerId", 5}, {"LiveId", 9002}, {"quantity", 1}},
                 "demo-streamer-bruno");
    service.clearLog();
    ASSERT_TRUE(client->clickNamed("discover_ranking"));
    ASSERT_TRUE(client->waitNamed("rankRow", 15000));
    shot("ranking-streamers-day");
    ASSERT_TRUE(client->clickNamed("rankGifters"));
    ASSERT_TRUE(client->waitNamed("rankOwn", 15000)) << "no own position bar for Ana";
    shot("ranking-gifters-day");
    ASSERT_TRUE(client->clickNamed("rankWeek"));
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray r = requests("GET", "/ranking");
        return !r.isEmpty() && queryOf(r.last()).value("type") == "gifters" && queryOf(r.last()).value("period") == "week";
    }));
    ASSERT_TRUE(client->waitText("Bruno Lima", 15000));
    shot("ranking-gifters-week");
    ASSERT_TRUE(client->clickText("Bruno Lima"));
    ASSERT_TRUE(waitForMovingVideo(desktop, *client)) << "the live row does not open its live";
    shot("ranking-live");
}

TEST_F(DiscoverWalk, NearbyPeopleAndTheSearchPage)
{
    // The device: a replayed NMEA log near the seeded members.
    client.reset();
    client = std::make_unique<Client>(desktop, artifacts() + "/nmea");
    QProcessEnvironment env;
    env.insert("ZOMLY_NMEA_FILE", ZOMLY_SOURCE_DIR "/platform/location/demo.nmea");
    ASSERT_TRUE(client->start(service.baseUrl(), env));
    ASSERT_TRUE(signIn(*client, "ana@zomly.test"));
    ASSERT_TRUE(client->clickNamed("tab1"));
    ASSERT_TRUE(client->clickNamed("discover_nearby"));
    ASSERT_TRUE(client->waitText("Pessoas perto de você", 40000)) << "no people nearby";
    shot("nearby");
    const QJsonArray puts = requests("PUT", "/user/nearby/location");
    ASSERT_FALSE(puts.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(puts.last().toObject().value("body").toString().toUtf8()).object(),
              (QJsonObject{{"latitude", -23.55}, {"longitude", -46.63}}));
    const QJsonArray gets = requests("GET", "/user/nearby");
    ASSERT_FALSE(gets.isEmpty());
    EXPECT_EQ(queryOf(gets.last()).value("latitude").toString(), "-23.55");
    EXPECT_EQ(queryOf(gets.last()).value("longitude").toString(), "-46.63");

    // Follow Diego, 1.2 km away, whom Ana does not follow yet.
    ASSERT_TRUE(client->waitText("Diego Rocha"));
    service.clearLog();
    const Screen s = client->screen();
    std::optional<Control> follow;
    const auto diego = s.withText("Diego Rocha");
    for (const Control &c : s.controls)
        if (c.cls == "FollowPill" && diego && std::abs(c.shown.center().y() - diego->shown.center().y()) < 30)
            follow = c;
    ASSERT_TRUE(follow) << "no follow button on Diego's row";
    desktop.click(follow->center());
    ASSERT_TRUE(waitFor([&] { return !requests("POST", "/user/4/follow").isEmpty(); })) << "no follow sent";
    shot("nearby-followed");

    // "Buscar" in the rail: the search page on "Pessoas" with the field focused.
    ASSERT_TRUE(client->clickNamed("search"));
    ASSERT_TRUE(client->waitNamed("SearchPage"));
    const Screen search = client->waitFor([](const Screen &s) { return s.focus["class"].toString() == "QLineEdit"; }, 10000);
    EXPECT_EQ(search.focus["class"].toString(), "QLineEdit") << "the field is not focused";
    desktop.type("luna");
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue &r : requests("GET", "/user/search"))
            if (queryOf(r).value("q").toString() == "luna")
                return true;
        return false;
    })) << "no search for the query";
    ASSERT_TRUE(client->waitText("@luna"));
    shot("search-query");
    ASSERT_TRUE(client->clickNamed("discover_live"));
    ASSERT_TRUE(client->waitNamed("liveCard", 15000));
    shot("search-live");
    ASSERT_TRUE(client->clickNamed("discover_people"));
    const Screen back = client->waitFor([](const Screen &s) {
        for (const Control &c : s.ofClass("QLineEdit"))
            if (c.text == "luna")
                return true;
        return false;
    }, 10000);
    EXPECT_TRUE(back.ok);
    EXPECT_TRUE(client->waitText("@luna", 5000)) << "the results did not stay";
    shot("search-back");
}

} // namespace e2e
