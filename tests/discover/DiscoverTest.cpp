// The discovery screen: sections built on first choice and kept, what each start asks the service, the
// search page on "Pessoas" with its back arrow, and the width limit.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/discover/Discover.h"
#include "activity/discover/PeopleSearch.h"
#include "activity/discoverLives/LivesTab.h"
#include "activity/ranking/RankingPage.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/Ui/Choice.h"
#include "component/Ui/Field.h"
#include "util/Api.h"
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

namespace {

// The order of the teardown matters here: the destructor body drops the root first, so the pages
// are gone while the device is still installed as location provider. Members are destroyed only
// after that body has run.
struct DiscoverHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);
    test::FakeLocation device;

    // The log is cleared last, so whatever the root's start asked of the service is left out of
    // paths(). The service pointer may be null, which is why each test asserts it before going on.
    explicit DiscoverHost(QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        root->resize(size);
        if (si)
            si->clearLog();
    }
    // Token, user and cover count are shared by the whole process. They are put back here so that
    // the next test starts signed out and with no cover left over from a live.
    ~DiscoverHost()
    {
        root.reset();
        Api::securityToken.reset();
        Session::instance().user.reset();
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    // Gives "GET /live" style entries in the order of the log, without queries. Requests under
    // /files/ are left out, so exact comparisons don't depend on which files were fetched.
    QStringList paths() const
    {
        QStringList out;
        for (const QJsonValue &e : si->log())
            if (!e["path"].toString().startsWith("/files/"))
                out.append(e["method"].toString() + " " + e["path"].toString());
        return out;
    }
};

} // namespace

TEST(Discover, SectionsAreBuiltOnFirstChoiceAndKeptWithTheirState)
{
    DiscoverHost h;
    ASSERT_TRUE(h.si);
    auto *d = new Discover(false);
    h.root->navigator()->push(d);
    EXPECT_EQ(d->section(), "live");
    EXPECT_EQ(d->opened(), QSet<QString>{"live"});
    EXPECT_FALSE(d->findChild<QWidget *>("back"));
    QStringList labels;
    for (Chip *c : d->chips())
        labels.append(c->text());
    EXPECT_EQ(labels, (QStringList{"Live", "Perto", "Pessoas", "Ranking"}));
    auto *lives = qobject_cast<LivesTab *>(d->part("live"));
    ASSERT_TRUE(lives);
    ASSERT_TRUE(test::waitUntil([&] { return lives->lives().has_value(); }, 5000));
    EXPECT_EQ(h.paths(), QStringList{"GET /live"}); // nothing asked for the other sections
    EXPECT_EQ(d->part("ranking"), nullptr);
    // Equal chips, 6 apart.
    const QList<Chip *> chips = d->chips();
    for (int i = 1; i < chips.size(); ++i) {
        EXPECT_NEAR(chips[i]->width(), chips[0]->width(), 1);
        // QRect::right() is x + width - 1, hence the further 1. A chip at x 0 and 100 wide has its
        // right at 99, so a neighbour at 106 gives 106 - 99 - 1 = 6.
        EXPECT_EQ(chips[i]->x() - chips[i - 1]->geometry().right() - 1, 6);
    }
    test::saveShot(*h.root, "discover", "discover-live-narrow");

    QTest::mouseClick(d->findChild<QWidget *>("discover_ranking"), Qt::LeftButton);
    EXPECT_EQ(d->section(), "ranking");
    auto *ranking = qobject_cast<RankingPage *>(d->part("ranking"));
    ASSERT_TRUE(ranking);
    EXPECT_TRUE(ranking->embedded());
    ASSERT_TRUE(test::waitUntil([&] { return ranking->reply().has_value(); }, 5000));
    EXPECT_TRUE(chips[3]->selected());
    EXPECT_FALSE(chips[0]->selected());
    test::saveShot(*h.root, "discover", "discover-ranking");

    // Back on "Live": the same view, nothing asked again.
    ranking->choose(QStringLiteral("gifters"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return ranking->reply().has_value(); }, 5000));
    // Cleared only after the ranking has its reply, so that anything logged from here on comes
    // from switching sections.
    h.si->clearLog();
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(d->part("live"), lives);
    QTest::mouseClick(chips[3], Qt::LeftButton);
    EXPECT_EQ(d->part("ranking"), ranking);
    EXPECT_EQ(ranking->type(), "gifters");
    // A request started by the clicks would reach the log a little later; without this pause the
    // empty log would prove nothing.
    QTest::qWait(100);
    EXPECT_TRUE(h.paths().isEmpty());
    EXPECT_EQ(d->opened(), (QSet<QString>{"live", "ranking"}));
}

TEST(Discover, TheSearchPageOpensOnPeopleWithABackArrowAndTheScreenStaysWithin720)
{
    DiscoverHost h({1200, 800});
    ASSERT_TRUE(h.si);
    auto *page = new SearchPage;
    h.root->navigator()->push(page);
    Discover *d = page->discover();
    EXPECT_TRUE(d->searchMode());
    EXPECT_EQ(d->section(), "people");
    EXPECT_EQ(d->opened(), QSet<QString>{"people"});
    QWidget *back = d->findChild<QWidget *>("back");
    ASSERT_TRUE(back);
    auto *people = qobject_cast<PeopleSearch *>(d->part("people"));
    ASSERT_TRUE(people);
    ASSERT_TRUE(test::waitUntil([&] { return people->rows().has_value(); }, 5000));
    // The window is 1200 wide, so the span from arrow to last chip is held back by the screen's
    // own limit and not by the window.
    EXPECT_LE(d->chips().last()->geometry().right() - back->x(), Discover::kMaxWidth);
    QTest::qWait(300);
    test::saveShot(*h.root, "discover", "search-page-wide");

    // A query survives a visit to "Live": the same section, text and results.
    QTest::keyClicks(people->field()->editor(), "luna");
    // Rows were already there before the typing, so the wait needs the query to match as well.
    ASSERT_TRUE(test::waitUntil([&] { return people->query() == "luna" && people->rows().has_value(); }, 5000));
    const QList<QJsonObject> found = *people->rows();
    ASSERT_FALSE(found.isEmpty());
    QTest::mouseClick(d->findChild<QWidget *>("discover_live"), Qt::LeftButton);
    ASSERT_TRUE(d->part("live"));
    QTest::mouseClick(d->findChild<QWidget *>("discover_people"), Qt::LeftButton);
    EXPECT_EQ(d->part("people"), people);
    EXPECT_EQ(people->query(), "luna");
    EXPECT_EQ(*people->rows(), found);
    QTest::qWait(300);
    test::saveShot(*h.root, "discover", "search-page-query");
    QTest::mouseClick(back, Qt::LeftButton);
    // Only the addresses are compared. The page may already be destroyed after the click, so it
    // must not be dereferenced here.
    EXPECT_NE(h.root->navigator()->top(), page);
}
