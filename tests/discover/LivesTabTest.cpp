// The live grid: distance labels, columns by width, paging at the 400 px edge against the stand-in (20 vs 19,
// repeats dropped), stale replies, the failed first load, coming back from a live, and bad live records.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/discoverLives/LivesTab.h"
#include "activity/live/LivePage.h"
#include "component/SafeText.h"
#include "component/LiveParts/LiveFocus.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// Builds a complete record, then lets extra replace fields by key. A nested object is replaced
// whole, not merged: passing a streamer drops the default id, nickname and picture.
QJsonObject liveRow(int id, QJsonObject extra = {})
{
    QJsonObject r{{"id", id},
                  {"status", "LIVE"},
                  {"title", QStringLiteral("Live %1").arg(id)},
                  {"viewers", 100 + id},
                  {"streamer", QJsonObject{{"id", id}, {"nickname", QStringLiteral("Pessoa %1").arg(id)}, {"pictureUrl", ""}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// The ids run from first to first + n - 1, so liveRows(16, 20) covers 16 to 35. The overlap
// between two pages follows from the two starts.
QJsonArray liveRows(int first, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(liveRow(first + i));
    return a;
}

// Made afresh for each case, also inside loops, so that scripted replies, added lives and the log
// of one case don't reach the next.
struct LivesHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);

    explicit LivesHost(QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        root->resize(size);
        if (si)
            si->clearLog();
    }
    // The root goes first, while token and user are still set for the pages it takes down. The
    // cover count is process-wide and is brought back to zero for the next test.
    ~LivesHost()
    {
        root.reset();
        Api::securityToken.reset();
        Session::instance().user.reset();
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    // Pushing the tab is enough to start its first load, so replies scripted for that load must be
    // queued before this is called.
    LivesTab *tab()
    {
        auto *t = new LivesTab;
        root->navigator()->push(t);
        return t;
    }
    // True once the first load has ended, whether well or badly: a failure leaves an empty list,
    // not a missing one. Tests that need records must check the size too.
    static bool loaded(LivesTab *t) { return test::waitUntil([t] { return t->lives().has_value(); }, 5000); }
    // Keeps the order of the log, so index 1 is the second request since the log was last cleared.
    QJsonArray gets() const
    {
        QJsonArray out;
        for (const QJsonValue &e : si->log("/live"))
            if (e["method"].toString() == "GET")
                out.append(e);
        return out;
    }
};

// fromEnd is the number of pixels still hidden below the view; 0 is the very end. The bar's
// maximum is read anew on each call because it grows with the cards.
void livesScrollTo(LivesTab *t, int fromEnd)
{
    QScrollBar *bar = t->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() - fromEnd);
}

} // namespace

TEST(LivesDistance, LabelsByRoundedKilometres)
{
    const struct
    {
        QJsonValue km;
        const char *text;
    } cases[] = {
        {QJsonValue(), ""},      {QJsonValue(QJsonValue::Null), ""}, {0.99, "Menos de 1 km"}, {0, "Menos de 1 km"},
        {1, "1 km"},             {1.49, "1 km"},                     {1.5, "2 km"},           {2.5, "3 km"},
        {QJsonValue("2"), ""},   {1e300, "1e+300 km"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(distanceText(c.km), c.text) << c.km.toVariant().toString().toStdString();
}

TEST(LivesGrid, ColumnsAtMost240WideWithTenPixelGapsAndCardsOf072)
{
    const struct
    {
        int width, columns;
    } cases[] = {{0, 1}, {200, 1}, {240, 1}, {241, 2}, {490, 2}, {491, 3}, {720, 3}, {990, 4}, {1000, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(LiveGrid::columnsFor(c.width), c.columns) << c.width;

    LiveGrid grid({});
    QList<QJsonObject> lives;
    for (int i = 0; i < 5; ++i)
        lives.append(liveRow(i + 1));
    grid.setLives(lives);
    // The grid gets exactly the height it asks for at this width. Three columns leave (700 - 20) /
    // 3, about 226 pixels a card, and 226 / 0.72 makes each about 314 high.
    grid.resize(700, grid.heightForWidth(700));
    grid.show();
    const QList<LiveCard *> cards = grid.cards();
    ASSERT_EQ(cards.size(), 5);
    for (LiveCard *card : cards) {
        EXPECT_LE(card->width(), 240);
        EXPECT_NEAR(double(card->width()) / card->height(), 0.72, 0.01);
    }
    EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 10);
    EXPECT_EQ(cards[3]->y() - cards[0]->geometry().bottom() - 1, 10); // three columns at 700: row two
    // Five cards fill a row of three and a row of two, so the fourth card's bottom edge is also
    // the grid's, with no gap after the last row.
    EXPECT_EQ(grid.heightForWidth(700), cards[3]->geometry().bottom() + 1);
}

TEST(LivesTab, PagesAtTheEdgeUntilAShortPage)
{
    // 3 seeded lives on air and listed-only ones: 20 lets a second page be asked, 19 does not.
    const struct
    {
        int extra;
        // The 3 seeded lives count towards the limit of 20: 3 + 17 fills the page, so more may
        // follow, while 3 + 16 = 19 falls short and ends the paging.
        bool more;
    } cases[] = {{17, true}, {16, false}};
    for (const auto &c : cases) {
        LivesHost h;
        ASSERT_TRUE(h.si);
        h.si->control("POST", "discover/lives", QJsonObject{{"count", c.extra}});
        LivesTab *t = h.tab();
        ASSERT_TRUE(LivesHost::loaded(t));
        EXPECT_EQ(t->lives()->size(), 3 + c.extra);
        EXPECT_EQ(t->more(), c.more);
        ASSERT_EQ(h.gets().size(), 1);
        const QJsonObject q = h.gets().at(0)["query"].toObject();
        EXPECT_EQ(q, (QJsonObject{{"tab", "foryou"}, {"limit", "20"}}));
        // With a shorter scroll range the view would be inside the edge from the start, and the
        // two positions below could not be told apart.
        ASSERT_GT(t->scrollArea()->verticalScrollBar()->maximum(), LivesTab::kEdge);

        livesScrollTo(t, LivesTab::kEdge); // exactly 400 from the end: not yet
        QTest::qWait(50);
        EXPECT_EQ(h.gets().size(), 1);
        // 399 pixels are left now, one under the edge, so the comparison is a strict "less than".
        livesScrollTo(t, LivesTab::kEdge - 1);
        if (!c.more) {
            QTest::qWait(150);
            EXPECT_EQ(h.gets().size(), 1) << "a short page ends the paging";
            continue;
        }
        // The page number moves only when the reply has been taken in, so waiting for it also
        // waits for the new state of more().
        ASSERT_TRUE(test::waitUntil([&] { return t->page() == 2; }, 5000));
        EXPECT_EQ(h.gets().at(1)["query"].toObject().value("page").toString(), "2");
        EXPECT_FALSE(t->more()); // the second page is empty
        EXPECT_FALSE(t->loadingMore());
        EXPECT_EQ(t->grid()->cards().size(), 20);
        // Even at the very end nothing is asked, because the empty second page has turned more()
        // off.
        livesScrollTo(t, 0);
        QTest::qWait(150);
        EXPECT_EQ(h.gets().size(), 2);
    }
}

TEST(LivesTab, FurtherPageDropsRepeatsCountsBeforeDroppingAndRetriesAfterAFailure)
{
    LivesHost h;
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(1, 20)}});
    LivesTab *t = h.tab();
    ASSERT_TRUE(LivesHost::loaded(t));
    ASSERT_TRUE(t->more());

    // A failed further page changes nothing; the same page is asked again.
    h.si->scriptJson("GET", "/live", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou"}}}});
    test::await(t->loadMore());
    EXPECT_EQ(t->page(), 1);
    EXPECT_TRUE(t->more());
    // Unlike a failed first page, a failed further page shows no notice; the cards already there
    // stay as they are.
    EXPECT_TRUE(test::noticeText(*h.root).isEmpty());

    // 20 records of which 5 are shown already: 15 appended, and another page may follow.
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(16, 20)}});
    test::await(t->loadMore());
    EXPECT_EQ(t->page(), 2);
    EXPECT_EQ(t->lives()->size(), 35);
    // Judged on the 20 records received, not on the 15 kept. Counting after the repeats are
    // dropped would end the paging too early.
    EXPECT_TRUE(t->more());
    const QJsonArray gets = h.gets();
    // Entry 1 is the failed request and entry 2 the repeated one. Both ask for page 2, since the
    // number only advances on success.
    EXPECT_EQ(gets[1]["query"].toObject().value("page").toString(), "2");
    EXPECT_EQ(gets[2]["query"].toObject().value("page").toString(), "2");
    QList<int> ids;
    for (const QJsonObject &l : *t->lives())
        ids.append(l.value("id").toInt());
    EXPECT_EQ(ids.first(), 1);
    EXPECT_EQ(ids.last(), 35);
    // The set is as large as the list, so no id appears twice.
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 35);
}

TEST(LivesTab, OnlyTheLatestFirstPageCountsAndAFurtherPageOfAnOlderOneIsDropped)
{
    LivesHost h;
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(1, 20)}});
    LivesTab *t = h.tab();
    ASSERT_TRUE(LivesHost::loaded(t));

    // A slow further page, then a reload that answers first: the page is dropped when it lands.
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(100, 20)}}, 500);
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(200, 3)}});
    auto more = t->loadMore();
    QTest::qWait(50);
    test::await(t->load());
    // The slow reply must have landed before the checks; otherwise they would pass simply because
    // it hadn't arrived yet.
    test::await(std::move(more));
    EXPECT_EQ(t->lives()->size(), 3);
    EXPECT_EQ(t->lives()->first().value("id").toInt(), 200);
    EXPECT_EQ(t->page(), 1);

    // Two reloads: the older answers last and is never shown.
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(300, 1)}}, 500);
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(400, 2)}});
    auto older = t->load();
    QTest::qWait(50);
    test::await(t->load());
    test::await(std::move(older));
    // The reload started last wins, although the older one, with id 300, is answered after it.
    EXPECT_EQ(t->lives()->first().value("id").toInt(), 400);
    EXPECT_EQ(t->grid()->cards().size(), 2);
}

TEST(LivesTab, SpinnerFirstAFailedFirstLoadShowsTheEmptyStateWithTheNoticeAndCardsStayOnALaterFailure)
{
    LivesHost h;
    ASSERT_TRUE(h.si);
    h.si->scriptJson("GET", "/live", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Serviço fora do ar"}}}}, 300);
    LivesTab *t = h.tab();
    // The reply is held for 300 ms, so at 100 ms the tab is still loading and lives() has no
    // value. That differs from an empty list, which would show the empty state.
    QTest::qWait(100);
    EXPECT_FALSE(t->lives().has_value());
    test::saveShot(*h.root, "discover", "lives-loading");
    ASSERT_TRUE(LivesHost::loaded(t));
    EXPECT_TRUE(t->lives()->isEmpty());
    EXPECT_TRUE(t->findChild<QWidget *>("livesEmpty")->isVisible());
    EXPECT_EQ(test::noticeText(*h.root), "Serviço fora do ar");
    test::saveShot(*h.root, "discover", "lives-empty");

    // The scripted failure is used up, so this load gets the 3 seeded lives and gives the next
    // failure something to keep.
    test::await(t->load());
    ASSERT_EQ(t->lives()->size(), 3);
    h.si->scriptDrop("GET", "/live");
    test::await(t->load());
    EXPECT_EQ(t->lives()->size(), 3);
    EXPECT_EQ(t->grid()->cards().size(), 3);
    EXPECT_FALSE(t->findChild<QWidget *>("livesEmpty")->isVisible());
}

TEST(LivesTab, BadRecordsNeverCrash)
{
    LivesHost h;
    ASSERT_TRUE(h.si);
    // Replies of the wrong shape fail the load (the notice shows) and keep what was shown.
    const QJsonValue badReplies[] = {QJsonObject{{"rows", "lives"}}, QJsonObject{{"rows", QJsonArray{1, "x"}}},
                                     QJsonArray{1, 2}, QJsonValue("text")};
    LivesTab *t = h.tab();
    ASSERT_TRUE(LivesHost::loaded(t));
    for (const QJsonValue &bad : badReplies) {
        h.si->scriptJson("GET", "/live", 200, bad);
        test::await(t->load());
        // The replies that are objects with bad rows leave the 3 seeded lives in place. The array
        // and the text are not objects and leave an empty list. The order in badReplies matters:
        // after one of the latter there would be no 3 left to keep.
        EXPECT_EQ(t->lives()->size(), bad.isObject() ? 3 : 0) << QJsonDocument(QJsonObject{{"r", bad}}).toJson().constData();
    }
    const QJsonArray odd{
        QJsonObject{{"id", 1}, {"title", "   "}},                                              // no streamer, blank title
        QJsonObject{{"id", 2}, {"streamer", "bruno"}, {"viewers", "12"}, {"distanceKm", "3"}},  // texts for numbers
        QJsonObject{{"id", 3}, {"streamer", QJsonObject{{"nickname", 7}, {"pictureUrl", 5}}}, {"viewers", 1e300}},
        liveRow(4, {{"distanceKm", 2.5}, {"title", "  Música \n boa  "}}),
    };
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", odd}});
    test::await(t->load());
    const QList<LiveCard *> cards = t->grid()->cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0]->initials(), "?");
    EXPECT_EQ(cards[0]->nickname(), "");
    EXPECT_EQ(cards[0]->title(), "");
    EXPECT_EQ(cards[0]->viewers(), "0");
    EXPECT_EQ(cards[0]->distance(), "");
    // "12" and "3" were sent as texts. They are not parsed: the viewers fall back to zero and the
    // distance to no label.
    EXPECT_EQ(cards[1]->viewers(), "0");
    EXPECT_EQ(cards[1]->distance(), "");
    EXPECT_EQ(cards[2]->nickname(), "");
    EXPECT_EQ(cards[3]->distance(), "3 km");
    // Only the ends are trimmed; the line break inside the title stays in the value.
    EXPECT_EQ(cards[3]->title(), "Música \n boa");
    QList<QString> shown;
    // Looks at the texts the card really puts on screen, not only at what its getters return.
    for (SafeText *s : cards[3]->findChildren<SafeText *>())
        shown.append(s->text());
    EXPECT_TRUE(shown.contains("Pessoa 4"));
    t->resize(480, 800);
    test::saveShot(*t, "discover", "lives-odd");
}

TEST(LivesTab, ReturningFromALiveReloadsTheFirstPageAndResetsPaging)
{
    LivesHost h;
    ASSERT_TRUE(h.si);
    QJsonArray first = liveRows(1, 20);
    first[0] = liveRow(1, {{"status", "ENDED"}}); // its page opens on "Esta live terminou", no room to start
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", first}});
    h.si->scriptJson("GET", "/live", 200, QJsonObject{{"rows", liveRows(21, 20)}});
    LivesTab *t = h.tab();
    ASSERT_TRUE(LivesHost::loaded(t));
    // Brings the tab to page 2 with 40 lives, so that the return has paging to undo.
    test::await(t->loadMore());
    ASSERT_EQ(t->page(), 2);
    ASSERT_EQ(t->lives()->size(), 40);

    // Queued before the click, so it is ready when the pop sets off the reload. Its single row
    // can't be mistaken for the 40 shown before.
    h.si->scriptJson("GET", "/live", 200,
                     QJsonObject{{"rows", QJsonArray{liveRow(9001, {{"status", "ENDED"}})}}});
    QList<LiveCard *> cards = t->grid()->cards();
    // From here the log holds only what opening the live and coming back ask for, so the single
    // GET counted at the end is the reload.
    h.si->clearLog();
    QTest::mouseClick(cards[0], Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<LivePage *>(h.root->navigator()->top()); }, 5000));
    auto *page = qobject_cast<LivePage *>(h.root->navigator()->top());
    EXPECT_EQ(page->liveId(), "1");
    h.root->navigator()->pop();
    ASSERT_TRUE(test::waitUntil([&] { return t->page() == 1 && t->lives()->size() == 1; }, 5000));
    // One row is under the limit of 20, so the reload also ends the paging that was open before.
    EXPECT_FALSE(t->more());
    ASSERT_EQ(h.gets().size(), 1);
    // A first page is asked for without a page number; only further pages carry one.
    EXPECT_FALSE(h.gets().at(0)["query"].toObject().contains("page"));
}

TEST(LivesTab, GridPictures)
{
    // One narrow and one wide window: by the 240 limit the grid has more columns in the second.
    // Each size gets its own host, so the added lives don't pile up.
    for (const QSize size : {QSize(400, 760), QSize(720, 760)}) {
        LivesHost h(size);
        ASSERT_TRUE(h.si);
        h.si->control("POST", "discover/lives", QJsonObject{{"count", 5}});
        LivesTab *t = h.tab();
        ASSERT_TRUE(LivesHost::loaded(t));
        // The seeded streamers have pictures; the listed-only ones share them.
        test::waitUntil([&] {
            for (LiveCard *c : t->grid()->cards())
                if (!c->hasPicture())
                    return false;
            return true;
        }, 5000);
        for (LiveCard *c : t->grid()->cards()) {
            if (c->hasPicture()) {
                // The longer side is what counts, so the limit holds for upright and wide pictures
                // alike.
                EXPECT_LE(std::max(c->picture().width(), c->picture().height()), LiveCard::kPicturePixels);
            }
        }
        test::saveShot(*h.root, "discover", QStringLiteral("lives-full-%1").arg(size.width()));
    }
}
