#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LivePage.h"
#include "activity/live/LiveRoom.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "util/Api.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// The root member is destroyed after the destructor body has run, so that body can still use the
// navigator.
struct PageHost
{
    StandIn *svc = test::freshService();
    RootHost root{false};
    explicit PageHost(const char *token = "demo-member-ana")
    {
        root.resize(420, 800);
        // A bottom page gives the tested page something to return to: depth is 2 while it is open
        // and 1 after "Voltar".
        root.navigator()->push(new QWidget);
        root.show();
        Api::securityToken = QString::fromLatin1(token);
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
        Realtime::setAskBounds(800, 800);
        // Without a service the constructor still completes, and the ASSERT_TRUE on svc in the
        // test reports the failure.
        if (svc)
            svc->control("DELETE", "realtime/log");
    }
    ~PageHost()
    {
        // Pages go before the connection, user and token they may use are taken away.
        while (root.navigator()->depth() > 1)
            root.navigator()->pop();
        Realtime::close();
        Session::instance().user.reset();
        Api::securityToken.reset();
        Realtime::setAskBounds(10000, 10000);
    }
    QStringList texts(QWidget *w) const
    {
        QStringList out;
        for (auto *t : w->findChildren<SafeText *>())
            out << t->text();
        return out;
    }
    // Needs a non-null svc. An entry without an "event" string reads as empty and adds 0.
    int joins() const
    {
        int n = 0;
        for (const QJsonValue &v : svc->control("GET", "realtime/log").toArray())
            n += v["event"].toString() == "live:join";
        return n;
    }
};

QVariantMap record(const QString &status = "LIVE")
{
    return QVariantMap{{"id", 9001}, {"status", status}, {"title", "Voz e violão"}, {"viewers", 3},
                       {"streamer", QVariantMap{{"id", 2}, {"nickname", "Bruno"}, {"username", "bruno"}}}};
}

} // namespace

TEST(LivePage, FullRecordShowsTheRoomWithoutLoading)
{
    PageHost h;
    ASSERT_TRUE(h.svc);
    auto *page = new LivePage("9001", record());
    h.root.navigator()->push(page);
    ASSERT_NE(page->room(), nullptr);
    EXPECT_TRUE(page->room()->entered());
    EXPECT_FALSE(page->room()->ghost());
    // The log is empty right after the push in either case, so a stray request gets 100 ms to show
    // up.
    QTest::qWait(100);
    EXPECT_TRUE(h.svc->log("/live/9001").isEmpty()) << "the record given is not fetched again";
}

TEST(LivePage, UnknownLiveShowsTheServiceErrorAndBack)
{
    PageHost h;
    ASSERT_TRUE(h.svc);
    auto *page = new LivePage("424242");
    h.root.navigator()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->error().has_value(); }, 5000));
    EXPECT_EQ(*page->error(), "Esta live não existe mais.");
    EXPECT_TRUE(h.texts(page).contains("Esta live não existe mais."));
    EXPECT_EQ(page->room(), nullptr);
    GhostButton *back = page->findChild<GhostButton *>();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return h.root.navigator()->depth() == 1; }, 2000)) << "\"Voltar\" pops the page";
}

TEST(LivePage, AnUnreadableReplyShowsTheGenericErrorInsteadOfSpinning)
{
    PageHost h;
    ASSERT_TRUE(h.svc);
    // Status 200 with an array as body: the request itself succeeds, so the error has to come from
    // the shape of the reply.
    h.svc->scriptJson("GET", "/live/9001", 200, QJsonArray{1, 2});
    auto *page = new LivePage("9001");
    h.root.navigator()->push(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->error().has_value(); }, 5000));
    EXPECT_EQ(*page->error(), Api::defaultMessage());
    EXPECT_EQ(page->room(), nullptr);
    EXPECT_NE(page->findChild<GhostButton *>(), nullptr);
}

TEST(LivePage, EndedLiveIsRefusedBeforeAnyJoin)
{
    PageHost h;
    ASSERT_TRUE(h.svc);
    // Loaded: the seeded ended live. Given: a record that says ENDED.
    auto *loaded = new LivePage("9004");
    h.root.navigator()->push(loaded);
    // An ended live still loads as a record, so the wait is on live() and not on error().
    ASSERT_TRUE(test::waitUntil([&] { return loaded->live().has_value(); }, 5000));
    EXPECT_TRUE(h.texts(loaded).contains("Esta live terminou"));
    EXPECT_EQ(loaded->room(), nullptr);
    auto *given = new LivePage("9001", record("ENDED"));
    h.root.navigator()->push(given);
    EXPECT_EQ(given->room(), nullptr);
    EXPECT_NE(given->findChild<GhostButton *>(), nullptr);
    QTest::qWait(200);
    EXPECT_EQ(h.joins(), 0) << "no live:join for an ended live";
}

TEST(LivePage, CoversTheLivesBelowWhileOpen)
{
    PageHost h;
    ASSERT_TRUE(h.svc);
    // Both counters are static and may not start at 0, so the checks below are relative.
    const int before = LiveFocus::covers();
    const int opened = LiveFocus::liveOpened();
    auto *lower = new LivePage("9001", record());
    h.root.navigator()->push(lower);
    EXPECT_EQ(LiveFocus::covers(), before + 1);
    EXPECT_EQ(lower->room()->level(), before + 1) << "the room lives at the level of its own cover";
    EXPECT_TRUE(lower->room()->shouldRun());
    auto *upper = new LivePage("9002", record());
    h.root.navigator()->push(upper);
    EXPECT_EQ(LiveFocus::covers(), before + 2);
    EXPECT_EQ(LiveFocus::liveOpened(), opened + 2);
    // With before at 0, the lower room has level 1 and the second page raises the covers to 2,
    // which stops it. The pop brings the covers back to 1, its own level, and it runs again.
    EXPECT_FALSE(lower->room()->shouldRun()) << "the lower live is covered";
    h.root.navigator()->pop();
    EXPECT_TRUE(test::waitUntil([&] { return LiveFocus::covers() == before + 1; }, 2000));
    EXPECT_TRUE(lower->room()->shouldRun()) << "and plays again once the upper page closes";
}

TEST(LivePage, GhostPageShowsTheInvisibleBar)
{
    PageHost h("demo-admin-carla"); // only administrators may watch invisibly
    ASSERT_TRUE(h.svc);
    auto *page = new LivePage("9001", record(), true);
    h.root.navigator()->push(page);
    ASSERT_NE(page->room(), nullptr);
    EXPECT_TRUE(page->room()->ghost());
    page->room()->repaint();
    QTest::qWait(50);
    bool bar = false;
    // A hidden bar would also be found among the children, so visibility is part of the match.
    for (auto *w : page->findChildren<QWidget *>())
        if (w->accessibleName() == "Invisível: ninguém vê que você está aqui" && w->isVisible())
            bar = true;
    EXPECT_TRUE(bar) << "error: " << page->room()->error().value_or("-").toStdString() << " ended " << page->room()->ended();
}
