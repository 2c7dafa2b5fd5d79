// "Perto" against the stand-in with a fake device: each explanation and its button, the lists with the
// rounded position in the PUT and the query, hidden members (no PUT, the notice), paging at 300 px without
// repeats, following in place, a failed first page and replies of the wrong shape.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/discover/NearbyTab.h"
#include "activity/discover/PersonRow.h"
#include "activity/discoverLives/LivesTab.h"
#include "component/LiveParts/LiveFocus.h"
#include "util/Api.h"
#include "util/Follow.h"
#include "util/Json.h"
#include "util/Location.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeLocation.h"
#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

using Permission = LocationProvider::Permission;

namespace {

// Signs in Ana, shows a root window and gives her a device with a fix, so a test changes only what
// its case needs before it calls tab(). The token, the user record and the cover count are global,
// so the destructor clears them.
struct NearbyHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);
    test::FakeLocation device;

    explicit NearbyHost(bool visible = true, QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user =
            QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}, {"nearbyVisible", visible}};
        root->resize(size);
        // Ana's phone, a few metres from where the stand-in has her.
        device.fix = LocationProvider::Fix{-23.5512, -46.6341, QDateTime::currentDateTimeUtc()};
        if (si)
            si->clearLog();
    }
    // The window goes first, while the session and the fake device are still there for its pages.
    // Left to the members' own order, device would be destroyed before root.
    ~NearbyHost()
    {
        root.reset();
        Api::securityToken.reset();
        Session::instance().user.reset();
        // The cover count is global; covers left by this test would otherwise still be in force in
        // the next one.
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    NearbyTab *tab()
    {
        auto *t = new NearbyTab;
        root->navigator()->push(t);
        return t;
    }
    static bool settled(NearbyTab *t) { return test::waitUntil([t] { return !t->busy(); }, 5000); }
    QJsonArray log(const char *method, const char *path) const
    {
        QJsonArray out;
        for (const QJsonValue &e : si->log(path))
            if (e["method"].toString() == method)
                out.append(e);
        return out;
    }
};

QJsonObject person(int id, double km)
{
    return QJsonObject{{"id", id}, {"nickname", QStringLiteral("Vizinho %1").arg(id)}, {"username", QStringLiteral("v%1").arg(id)},
                       {"followers", id}, {"distanceKm", km}};
}

// Ids run from first to first + n - 1 and distances from 0.5 km in steps of one, so people(16, 20)
// gives ids 16 to 35.
QJsonArray people(int first, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(person(first + i, 0.5 + i));
    return a;
}

} // namespace

// Each row puts one obstacle in the way, opens the tab and checks title and button, with no prompt
// and no list request. The second half presses the buttons and follows one member through off,
// blocked, ask, no fix and finally the lists.
TEST(Nearby, EachObstacleIsExplainedWithTheOneActionThatRemovesIt)
{
    const struct
    {
        const char *name;
        bool enabled;
        Permission perm;
        bool fix;
        const char *title, *button;
    } cases[] = {
        {"off, even with the permission", false, Permission::always, true, "Ligue a localização do aparelho", "Abrir configurações"},
        {"refused for good", true, Permission::deniedForever, true, "A localização está bloqueada para o Zomly", "Abrir configurações"},
        {"not asked yet", true, Permission::denied, true, "Veja quem está perto de você", "Permitir localização"},
        {"granted without a position", true, Permission::whileInUse, false, "Não conseguimos achar sua localização", "Tentar de novo"},
    };
    for (const auto &c : cases) {
        NearbyHost h;
        ASSERT_TRUE(h.si);
        h.device.enabled = c.enabled;
        h.device.perm = c.perm;
        if (!c.fix)
            h.device.fix.reset();
        NearbyTab *t = h.tab();
        ASSERT_TRUE(NearbyHost::settled(t)) << c.name;
        EXPECT_EQ(t->shown(), NearbyTab::Shown::explain) << c.name;
        EXPECT_EQ(t->explanationTitle(), c.title) << c.name;
        EXPECT_EQ(t->explanationButton(), c.button) << c.name;
        EXPECT_EQ(h.device.prompts, 0) << c.name;
        EXPECT_TRUE(h.log("GET", "/user/nearby").isEmpty()) << c.name;
        EXPECT_TRUE(test::noticeText(*h.root).isEmpty()) << c.name; // never an error notice
        // c is a reference into the array, so the pointer difference is the row's index, 0 to 3,
        // and names the picture.
        test::saveShot(*h.root, "discover", QStringLiteral("nearby-explain-%1").arg(&c - cases));
    }

    // The buttons: settings open, then the section starts again on return; asking prompts once.
    NearbyHost h;
    ASSERT_TRUE(h.si);
    h.device.enabled = false;
    NearbyTab *t = h.tab();
    ASSERT_TRUE(NearbyHost::settled(t));
    // Stands for what the member does in the settings. Coming back blocked, not ready, makes the
    // restart visible as a new state and leads on to the second kind of settings.
    h.device.onSettings = [&] { h.device.enabled = true; h.device.perm = Permission::deniedForever; };
    t->explanationAction();
    ASSERT_TRUE(test::waitUntil([&] { return !t->busy() && t->state() == LocationState::blocked; }, 5000));
    EXPECT_EQ(h.device.locationSettings, 1);
    h.device.onSettings = [&] { h.device.perm = Permission::denied; };
    // The button text is the same as before, but blocked leads to the app's settings and off to
    // the device's location settings, hence the two counters.
    t->explanationAction();
    ASSERT_TRUE(test::waitUntil([&] { return !t->busy() && t->state() == LocationState::ask; }, 5000));
    EXPECT_EQ(h.device.appSettings, 1);
    // Denied once (not for good): the same view again.
    h.device.requested = Permission::denied;
    t->explanationAction();
    // The state is ask before and after, so the prompt count is what tells that the request was
    // made.
    ASSERT_TRUE(test::waitUntil([&] { return !t->busy() && h.device.prompts == 1; }, 5000));
    EXPECT_EQ(t->explanationButton(), "Permitir localização");
    // Given, but no position: "Tentar de novo" starts again without prompting.
    h.device.requested = Permission::whileInUse;
    h.device.fix.reset();
    t->explanationAction();
    ASSERT_TRUE(test::waitUntil([&] { return !t->busy() && t->noFix(); }, 5000));
    EXPECT_EQ(h.device.prompts, 2);
    h.device.fix = LocationProvider::Fix{-23.5512, -46.6341, QDateTime::currentDateTimeUtc()};
    // With the permission already given, this button only looks for a position again, so the
    // prompt count stays at 2.
    t->explanationAction();
    ASSERT_TRUE(test::waitUntil([&] { return t->shown() == NearbyTab::Shown::lists; }, 5000));
    EXPECT_EQ(h.device.prompts, 2);
}

TEST(Nearby, ListsPeopleAndLivesFromTheRoundedPosition)
{
    NearbyHost h;
    ASSERT_TRUE(h.si);
    NearbyTab *t = h.tab();
    ASSERT_TRUE(test::waitUntil([&] { return t->shown() == NearbyTab::Shown::lists; }, 5000));
    const QJsonArray puts = h.log("PUT", "/user/nearby/location");
    ASSERT_EQ(puts.size(), 1);
    // The fix at -23.5512, -46.6341 goes out as -23.55, -46.63: as numbers in this body, as text
    // in the query below.
    EXPECT_EQ(puts[0]["body"].toString(), R"({"latitude":-23.55,"longitude":-46.63})");
    const QJsonArray gets = h.log("GET", "/user/nearby");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0]["query"].toObject(), (QJsonObject{{"page", "1"}, {"latitude", "-23.55"}, {"longitude", "-46.63"}}));
    EXPECT_EQ(t->_query(2).value("page").toString(), "2");

    QStringList names;
    for (PersonRow *r : t->rows())
        names.append(Json::str(r->user(), u"username"));
    EXPECT_FALSE(names.contains("mel")); // hidden by her own choice
    EXPECT_FALSE(names.contains("ana"));
    EXPECT_EQ(names.first(), "bruno");
    EXPECT_TRUE(t->rows().first()->detail().startsWith("Menos de 1 km · @bruno"));
    ASSERT_EQ(t->grid()->cards().size(), 3);
    for (LiveCard *c : t->grid()->cards())
        EXPECT_FALSE(c->distance().isEmpty());
    EXPECT_FALSE(t->noticeShown());
    test::saveShot(*h.root, "discover", "nearby-lists");

    // Follow in place: at once on screen, then the service's count.
    PersonRow *diego = nullptr;
    for (PersonRow *r : t->rows())
        if (Json::str(r->user(), u"username") == "diego")
            diego = r;
    ASSERT_TRUE(diego && diego->followButton());
    EXPECT_FALSE(diego->followButton()->following());
    QTest::mouseClick(diego->followButton(), Qt::LeftButton);
    // Read straight after the click with no wait, so the button must change before the service has
    // answered.
    EXPECT_TRUE(diego->followButton()->following());
    ASSERT_TRUE(test::waitUntil([&] { return h.log("POST", "/user/4/follow").size() == 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return !Follow::busy("4"); }, 5000));
    EXPECT_TRUE(Json::isTrue(diego->user(), u"isFollowing"));
    // A failed unfollow puts the button back.
    h.si->scriptJson("DELETE", "/user/4/follow", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Tente mais tarde"}}}});
    // The same button now unfollows. The scripted 500 must bring back the following state, which
    // is awaited after the notice.
    QTest::mouseClick(diego->followButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return test::noticeText(*h.root) == "Tente mais tarde"; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return diego->followButton()->following(); }, 5000));
}

TEST(Nearby, HiddenMembersSendNoPositionButStillListAndTheNoticeShows)
{
    NearbyHost h(false);
    ASSERT_TRUE(h.si);
    // The reply has neither people nor lives, so the lists view must come up empty with the notice
    // rather than as an error.
    h.si->scriptJson("GET", "/user/nearby", 200, QJsonObject{{"visible", false}});
    NearbyTab *t = h.tab();
    ASSERT_TRUE(test::waitUntil([&] { return t->shown() == NearbyTab::Shown::lists; }, 5000));
    EXPECT_TRUE(h.log("PUT", "/user/nearby/location").isEmpty());
    ASSERT_EQ(h.log("GET", "/user/nearby").size(), 1);
    // The position still goes into the query, which needs it to find others, while no PUT is sent
    // for a hidden member.
    EXPECT_EQ(h.log("GET", "/user/nearby").at(0)["query"]["latitude"].toString(), "-23.55");
    EXPECT_TRUE(t->noticeShown());
    EXPECT_TRUE(t->emptyShown());
    test::saveShot(*h.root, "discover", "nearby-hidden-empty");

    // Any other value of "visible" counts as shown.
    for (const QJsonValue &v : {QJsonValue("false"), QJsonValue(0), QJsonValue()}) {
        QJsonObject reply{{"people", people(1, 2)}};
        if (!v.isUndefined())
            reply.insert("visible", v);
        h.si->scriptJson("GET", "/user/nearby", 200, reply);
        test::await(t->load());
        EXPECT_FALSE(t->noticeShown());
        EXPECT_EQ(t->rows().size(), 2);
    }
}

TEST(Nearby, PagesPeopleAtThreeHundredPixelsWithoutRepeatsAndSurvivesBadReplies)
{
    NearbyHost h(true, {480, 700});
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/user/nearby", 200, QJsonObject{{"people", people(1, 20)}, {"lives", QJsonArray{}}});
    NearbyTab *t = h.tab();
    ASSERT_TRUE(test::waitUntil([&] { return t->shown() == NearbyTab::Shown::lists && t->rows().size() == 20; }, 5000));
    EXPECT_TRUE(t->more());
    QScrollBar *bar = t->scrollArea()->verticalScrollBar();
    // The scroll range is settled only after the layout has run, and it must exceed 300 px for the
    // positions set below to exist.
    QTest::qWait(50);
    ASSERT_GT(bar->maximum(), 300);
    // 20 again of which 15 repeat: 5 appended and, counted before the repeats went, another page may follow.
    h.si->scriptJson("GET", "/user/nearby", 200, QJsonObject{{"people", people(16, 20)}, {"lives", QJsonArray{QJsonObject{{"id", 1}}}}});
    bar->setValue(bar->maximum() - 300);
    QTest::qWait(50);
    EXPECT_EQ(h.log("GET", "/user/nearby").size(), 1);
    // The limit is strict: 300 px from the end loads nothing, 299 px requests page 2.
    bar->setValue(bar->maximum() - 299);
    ASSERT_TRUE(test::waitUntil([&] { return t->page() == 2; }, 5000));
    // The second page holds ids 16 to 35. Ids 16 to 20 are already listed, so 15 are new and 20 +
    // 15 = 35.
    EXPECT_EQ(t->people().size(), 35);
    EXPECT_TRUE(t->more());
    EXPECT_TRUE(t->lives().isEmpty()); // lives come from the first page only
    const QJsonObject q = h.log("GET", "/user/nearby").at(1)["query"].toObject();
    EXPECT_EQ(q, (QJsonObject{{"page", "2"}, {"latitude", "-23.55"}, {"longitude", "-46.63"}}));

    // A failed further page is silent; a failed first page shows its error and keeps the lists.
    h.si->scriptJson("GET", "/user/nearby", 500, QJsonObject{});
    test::await(t->loadMore());
    // The page number moves only on success, so a later try can ask for the same page again.
    EXPECT_EQ(t->page(), 2);
    EXPECT_TRUE(test::noticeText(*h.root).isEmpty());
    // The order matters: the two objects with a wrong field leave the 35 people in place, while a
    // reply that is no object at all clears them, so it has to come last.
    const QJsonValue bad[] = {QJsonObject{{"people", "muita gente"}}, QJsonObject{{"lives", QJsonArray{1}}}, QJsonValue("x")};
    for (const QJsonValue &b : bad) {
        h.si->scriptJson("GET", "/user/nearby", 200, b);
        test::await(t->load());
        EXPECT_EQ(t->people().size(), b.isObject() ? 35 : 0);
    }
    // The number 9 and the text "9" give two rows here, and a distance that is no number loses its
    // text without losing the row.
    h.si->scriptJson("GET", "/user/nearby", 200,
                     QJsonObject{{"people", QJsonArray{QJsonObject{{"id", 9}, {"distanceKm", "perto"}}, QJsonObject{{"id", "9"}}}}});
    test::await(t->load());
    ASSERT_EQ(t->rows().size(), 2);
    EXPECT_FALSE(t->rows()[0]->detail().contains("km"));
}
