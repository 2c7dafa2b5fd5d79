// The home shell on the real route stack: tabs, bottom bar, rail, create sheet and the footer by role.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/Home.h"
#include "activity/videos/HomeFeed.h"
#include "activity/videos/NewVideo.h"
#include "activity/live/LivePage.h"
#include "activity/messages/Messages.h"
#include "activity/panel/Panel.h"
#include "component/LiveParts/LiveFocus.h"
#include "support/ServiceApi.h"
#include "support/StandIn.h"

#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/I18n.h"

#include <QJsonDocument>
#include "util/Session.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

namespace {

class HomeShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        test::await(Session::clear());
        videoCleanShown().set(false);
        videoTheater().set(false);
        root = std::make_unique<RootHost>(true);
        root->resize(480, 800);
        root->show();
    }
    void TearDown() override
    {
        Home::askCreate = nullptr;
        root.reset();
        videoCleanShown().set(false);
        videoTheater().set(false);
        test::await(Session::clear());
    }
    Home *open(const char *token)
    {
        test::await(Session::start(QJsonObject{{"securityToken", token}}));
        StandIn::shared().clearLog();
        auto *home = new Home;
        root->navigator()->push(home);
        EXPECT_TRUE(test::waitUntil([&] { return home->isVisible(); }));
        return home;
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // The rail's reads of the lives (with "limit"); the feed reads them too, without it.
    static int liveRequests()
    {
        int n = 0;
        // The rail's own asks: the discovery tab's grid asks 20 at a time.
        for (const QJsonValue &e : StandIn::shared().log("/live"))
            n += e.toObject().value("query").toObject().value("limit").toString() == "12";
        return n;
    }

    std::unique_ptr<RootHost> root;
};

TEST_F(HomeShellTest, RetappingTheFeedTabRaisesHomeAgainByExactlyOne)
{
    Home *home = open("demo-member-ana");
    ASSERT_TRUE(home->bar());
    const QList<QWidget *> items = home->bar()->items();
    ASSERT_EQ(items.size(), 5);
    const int start = homeAgain();
    // A feed still loading ignores homeAgain: wait for its first pages.
    HomeFeed *feed = home->page(0)->findChild<HomeFeed *>();
    ASSERT_TRUE(feed);
    ASSERT_TRUE(test::waitUntil([feed] { return feed->items().has_value(); }, 10000));

    videoTheater().set(true);
    click(items[0]);
    EXPECT_EQ(homeAgain(), start + 1);
    EXPECT_FALSE(videoTheater().value()) << "the feed leaves theatre mode when it reloads";

    click(items[1]); // from the feed to another tab: no reload
    click(items[1]); // another tab already selected: only a rebuild
    EXPECT_EQ(home->tab(), 1);
    click(items[0]);
    EXPECT_EQ(home->tab(), 0);
    EXPECT_EQ(homeAgain(), start + 1);
    click(items[0]);
    EXPECT_EQ(homeAgain(), start + 2);
}

TEST_F(HomeShellTest, TheBottomBarStepsAsideForTheFeedsCleanModeAndAnEnteredLive)
{
    Home *home = open("demo-member-ana");
    videoCleanShown().set(true);
    EXPECT_EQ(home->bar(), nullptr);
    EXPECT_EQ(home->page(0)->height(), root->height()) << "the feed takes the whole height";
    home->select(2);
    ASSERT_NE(home->bar(), nullptr) << "only the feed's tab hides the bar";
    EXPECT_FALSE(ZomlyPalette::of(home->bar()->items().at(0)).isDark() != AppTheme::instance().isDark());
    home->select(0);
    videoCleanShown().set(true);
    EXPECT_EQ(home->bar(), nullptr);
    videoCleanShown().set(false);
    ASSERT_NE(home->bar(), nullptr);
    EXPECT_TRUE(ZomlyPalette::of(home->bar()->items().at(0)).isDark()) << "the bar over the feed is always dark";

    QObject room;
    LiveFocus::setInside(&room, true);
    ASSERT_TRUE(test::waitUntil([&] { return home->bar() == nullptr; }));
    LiveFocus::setInside(&room, false);
    ASSERT_TRUE(test::waitUntil([&] { return home->bar() != nullptr; }));
}

TEST_F(HomeShellTest, TheRailExistsOnlyOnWideWindowsAndLoadsWhenItIsCreated)
{
    Home *home = open("demo-member-ana");
    EXPECT_EQ(home->rail(), nullptr);
    EXPECT_EQ(liveRequests(), 0);

    root->resize(1300, 800);
    QPointer<HomeRail> rail = home->rail();
    ASSERT_TRUE(rail);
    EXPECT_FALSE(rail->compact());
    EXPECT_EQ(home->bar(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return rail->liveRows().size() == 3; }));
    EXPECT_EQ(liveRequests(), 1);
    EXPECT_TRUE(rail->headerShown());
    for (QWidget *b : rail->buttons())
        EXPECT_TRUE(b->toolTip().isEmpty()) << "labels are written out, no tooltips";
    EXPECT_EQ(rail->geometry(), QRect(14, 14, 236, 800 - 28));
    EXPECT_EQ(home->page(1)->width(), 760) << "pages beside the rail are at most 760 wide";

    root->resize(1100, 800);
    ASSERT_EQ(home->rail(), rail.data()) << "the same rail, and no new load";
    EXPECT_TRUE(rail->compact());
    EXPECT_FALSE(rail->headerShown());
    ASSERT_EQ(rail->liveRows().size(), 3) << "a compact rail still shows the lives";
    EXPECT_TRUE(rail->liveRows().at(0)->toolTip().startsWith("@"));
    for (QWidget *b : rail->buttons())
        EXPECT_FALSE(b->toolTip().isEmpty());
    EXPECT_EQ(liveRequests(), 1);

    // Theatre mode on the feed hides the rail and its margins; another tab brings a new one back.
    videoTheater().set(true);
    EXPECT_EQ(home->rail(), nullptr);
    EXPECT_EQ(home->page(0)->size(), root->size());
    ASSERT_TRUE(test::waitUntil([&] { return !rail; })) << "a removed rail is gone, with its timer";
    home->select(1);
    ASSERT_NE(home->rail(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return liveRequests() == 2; }));

    root->resize(600, 800);
    EXPECT_EQ(home->rail(), nullptr);
    EXPECT_NE(home->bar(), nullptr);
}

TEST_F(HomeShellTest, ALiveOfTheRailOpensItsLivePage)
{
    Home *home = open("demo-member-ana");
    root->resize(1300, 800);
    ASSERT_TRUE(home->rail());
    ASSERT_TRUE(test::waitUntil([&] { return !home->rail()->liveRows().isEmpty(); }));
    const QJsonValue reply = test::await(Api::get("/live", QJsonObject{{"tab", "foryou"}, {"limit", "12"}}));
    const QJsonValue firstId = reply.toObject().value("rows").toArray().at(0).toObject().value("id");
    click(home->rail()->liveRows().at(0));
    auto *page = qobject_cast<LivePage *>(root->navigator()->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->liveId(), firstId.isString() ? firstId.toString() : QString::number(firstId.toInteger()));
    EXPECT_EQ(root->navigator()->depth(), 2);
}

TEST_F(HomeShellTest, TheCreateSheetCoversTheLivesAndLeadsToAVideoOrNothing)
{
    Home *home = open("demo-member-ana");
    const int covers = LiveFocus::covers();
    click(home->bar()->items().at(2));
    QWidget *live = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (live = root->findChild<QWidget *>("create:live")) != nullptr; }));
    EXPECT_EQ(LiveFocus::covers(), covers + 1);
    EXPECT_EQ(live->accessibleDescription(), "Comece a transmitir (precisa do CPF)");
    // The desktop's file dialog would block offscreen: the picker picks nothing.
    const auto desktopPicker = VideoPicker::pick;
    const std::shared_ptr<void> restore(nullptr, [desktopPicker](void *) { VideoPicker::pick = desktopPicker; });
    VideoPicker::pick = [](QWidget *, int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    click(root->findChild<QWidget *>("create:video"));
    ASSERT_TRUE(test::waitUntil([&] { return StandIn::shared().log("/video/limits").size() == 1; }));
    EXPECT_EQ(LiveFocus::covers(), covers);

    // Dismissed without a choice: uncovered, nothing else.
    Home::askCreate = [](QWidget *) -> QCoro::Task<QVariant> { co_return QVariant(); };
    StandIn::shared().clearLog();
    test::await(home->create());
    EXPECT_EQ(LiveFocus::covers(), covers);
    EXPECT_EQ(root->navigator()->depth(), 1);
    // Gift effects fetched ahead and pictures of an earlier test may still be arriving; nothing else goes out.
    QJsonArray sent;
    for (const QJsonValue &r : StandIn::shared().log())
        if (!r["path"].toString().startsWith("/fx/") && !r["path"].toString().startsWith("/file/"))
            sent.append(r);
    EXPECT_TRUE(sent.isEmpty()) << QJsonDocument(sent).toJson().toStdString();
}

TEST_F(HomeShellTest, TheFooterOffersThePanelsByRole)
{
    StandIn::shared().scriptJson("GET", "/agency/pending/count", 200, QJsonObject{{"pending", 4}});
    root->resize(1300, 800);
    struct Case
    {
        const char *token;
        QStringList actions;
    };
    const QList<Case> cases{
        {"demo-member-ana", {"Perfil"}},
        {"demo-admin-carla", {"Perfil", "Painel administrativo"}},
        {"demo-agency-diego", {"Perfil", "Painel da agência"}},
    };
    for (const Case &c : cases) {
        Home *home = open(c.token);
        ASSERT_TRUE(home->rail()) << c.token;
        const QStringList expected = QStringList{"Notificações", "Modo claro"} + c.actions + QStringList{"Sair"};
        EXPECT_EQ(home->rail()->footer()->labels(), expected) << c.token;
        // Its list has come in: no request of this rail is left to reach the stand-in later.
        ASSERT_TRUE(test::waitUntil([&] { return home->rail()->liveRows().size() == 3; }));
        root->navigator()->replaceAll(new QWidget);
        QTest::qWait(10);
    }
    EXPECT_EQ(pendingAgencies().value(), 4) << "the administrator's home asked for the count";
}

TEST_F(HomeShellTest, SairAsksFirstThenLeavesLoginAsTheOnlyRoute)
{
    root->resize(1300, 800);
    Home *home = open("demo-member-ana");
    ASSERT_TRUE(home->rail());
    QWidget *logout = home->rail()->footer()->findChild<QWidget *>("menu:logout");
    ASSERT_NE(logout, nullptr);
    click(logout);
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->depth() == 2; }));
    QTest::keyClick(root->navigator()->top(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->depth() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(root->navigator()->top(), home) << "a refused log-out stays on the same page";
    EXPECT_TRUE(Api::securityToken.has_value());

    click(home->rail()->footer()->findChild<QWidget *>("menu:logout"));
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->depth() == 2; }));
    Navigator::close(root->navigator()->top(), true);
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top()->objectName() == "Login"; }));
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_FALSE(Api::securityToken.has_value());
    EXPECT_EQ(StandIn::shared().log("/user/logout").size(), 1);
}

TEST_F(HomeShellTest, AChangeOfLanguageRetranslatesTheRailAtOnce)
{
    root->resize(1300, 800);
    Home *home = open("demo-member-ana");
    ASSERT_TRUE(home->rail());
    const auto labels = [&] {
        QStringList out;
        for (QWidget *b : home->rail()->buttons())
            out << b->accessibleName();
        return out + home->rail()->footer()->labels();
    };
    EXPECT_EQ(labels(), (QStringList{"Buscar", "Início", "Descobrir", "Mensagens", "Notificações", "Modo claro",
                                     "Perfil", "Sair"}));
    test::await(I18n::set("en"));
    EXPECT_EQ(labels(), (QStringList{"Search", "Home", "Discover", "Messages", "Notifications", "Light mode",
                                     "Profile", "Sign out"}));
    test::await(I18n::set("pt"));
    EXPECT_EQ(labels().value(1), "Início");
}

TEST(UnreadBadge, ShowsTheCountUpTo99)
{
    for (const auto &[count, text] : QList<QPair<int, QString>>{{1, "1"}, {99, "99"}, {100, "99+"}, {150, "99+"}})
        EXPECT_EQ(UnreadBadge(count).text(), text) << count;
}

} // namespace
