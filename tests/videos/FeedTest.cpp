// The home feed with a scripted fetch: placing lives between videos, "liveEvery", paging by skip and page,
// laps, removal, stale replies, preloading, entering a live, and the wide stage's keys, wheel and trackpad.
#include "RootHost.h"
#include "activity/videos/FeedParts.h"
#include "activity/videos/HomeFeed.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QUrl>

#include <QCoroSignal>
#include <QJsonArray>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

namespace {

// The url carries the id, so a test that looks at a preloaded url can tell which video it belongs
// to.
QJsonObject feedVideo(int id) { return {{"id", id}, {"url", QStringLiteral("http://127.0.0.1:1/v%1.mp4").arg(id)}}; }
QJsonObject feedLive(int id) { return {{"id", id}, {"streamer", QJsonObject{{"id", id}, {"nickname", "S"}}}}; }

// Ids run from first upwards without gaps, so videoRows(8, 100) gives 100 to 107. Tests pick
// ranges that do not overlap when they need to tell one reply's rows from another's.
QJsonArray videoRows(int n, int first = 1)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(feedVideo(first + i));
    return a;
}

// Holds a coroutine until a test lets it go on. The signal is not remembered: open() wakes only a
// coroutine that is already waiting, so the wait has to begin first.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// Answers the feed's reads from queues per path; the last answer of a path repeats.
struct FakeFeed
{
    QMap<QString, QList<QJsonValue>> replies;
    // Filled when a read is asked for, not when it is answered, so a read held at the gate is
    // counted too.
    QList<QPair<QString, QJsonObject>> log;
    Gate *gate = nullptr; // when set, the next /video/feed read waits for it
    QList<QString> preloaded;

    // The hooks are static and capture this object, so two FakeFeeds cannot serve at once. Tests
    // declare it before the FeedHost; locals are destroyed in reverse order, so the feed's host
    // goes first and the hooks stay valid until then.
    FakeFeed()
    {
        HomeFeed::fetch = [this](QString path, QJsonObject query) { return answer(path, query); };
        HomeFeed::preloader = [this](const QString &url) { preloaded << url; };
        HomeFeed::openLive = nullptr;
    }
    ~FakeFeed()
    {
        HomeFeed::fetch = nullptr;
        HomeFeed::preloader = nullptr;
        HomeFeed::openLive = nullptr;
    }
    // Adds to the end of the queue. Calling it three times scripts the first, second and third
    // read of the path, and the third answer then serves every later read as well.
    void feed(QJsonValue v) { replies["/video/feed"] << v; }
    void lives(QJsonValue v) { replies["/live"] << v; }
    // The parameters are taken by value because the coroutine can pause at the gate, long after
    // the caller's own strings are gone.
    QCoro::Task<QJsonValue> answer(QString path, QJsonObject query)
    {
        log << qMakePair(path, query);
        QList<QJsonValue> &q = replies[path];
        // The answer is picked before any wait, so answers go out in the order of asking, even if
        // a held read finishes after a later one. With two or more queued the first is used up; a
        // single one stays and repeats; a path with nothing scripted gets empty rows.
        const QJsonValue v = q.size() > 1 ? q.takeFirst() : q.value(0, QJsonObject{{"rows", QJsonArray()}});
        if (path == u"/video/feed" && gate) {
            Gate *g = gate;
            // Cleared before the wait, so one read is held and the reads that follow pass straight
            // through. A test can thus overtake a slow reply with a quicker one.
            gate = nullptr;
            co_await qCoro(g, &Gate::opened);
        }
        // The text "fail" stands for a read that throws instead of answering. It is checked after
        // the gate, so a held read can fail late as well.
        if (v.isString() && v.toString() == u"fail")
            throw std::runtime_error("scripted failure");
        co_return v;
    }
    // Drops the /live reads from the log and keeps the order, so index 0 is the first load and
    // index 1 the first read after it.
    QList<QJsonObject> feedQueries() const
    {
        QList<QJsonObject> out;
        for (const auto &e : log)
            if (e.first == u"/video/feed")
                out << e.second;
        return out;
    }
};

// Puts a HomeFeed on a shown root with a signed-in user and fake players. The default size gives
// the phone layout; tests of the stage, the side panel and the pager buttons pass a wide one.
struct FeedHost
{
    std::unique_ptr<RootHost> root = test::shownRoot(0);
    // Being a member, this is in place before the constructor body builds the feed, so the players
    // are already faked when the first page is made.
    test::FakeVideoPlayer::Install players;
    HomeFeed *feed = nullptr;

    explicit FeedHost(QSize size = {480, 800}, bool active = false)
    {
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
        // Whatever a page asks of the service beyond the feed fails at once on a closed port.
        Api::setEndpoint(QUrl("http://127.0.0.1:9"));
        root->resize(size);
        feed = new HomeFeed(active);
        root->navigator()->push(feed);
    }
    // Theater, clean mode, the session user and the live cover count are shared by the whole
    // process. They are put back here, or a test that ends in theater or with a live open would
    // change the start of the next one.
    ~FeedHost()
    {
        videoTheater().set(false);
        videoClean().set(false);
        Session::instance().user.reset();
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    bool settled() const
    {
        // The list is checked before loadingMore(), since a list not yet loaded is also not
        // loading more. The wait ends the first time both hold, so it says nothing about a load
        // that begins later.
        return test::waitUntil([this] { return feed->items().has_value() && !feed->loadingMore(); }, 5000);
    }
    // One letter per page in list order, "v" for a video and "l" for a live, so a whole layout
    // compares as one string. A list that has not loaded gives an empty string.
    QString kinds() const
    {
        QString s;
        for (const FeedItemPtr &i : feed->items().value_or(QList<FeedItemPtr>()))
            s += i->live ? u'l' : u'v';
        return s;
    }
};

} // namespace

// A live goes in after each run of "every" videos while lives last. Five videos, three lives and a
// spacing of 2 give "vvl", "vvl", then the fifth video with the remaining live behind it:
// "vvlvvlvl". With 12 videos and one live at spacing 5, the live follows the fifth video and the
// place after the tenth stays without one.
TEST(HomeFeed, PlacesLivesBetweenVideosAndEndsALapOnAShortPage)
{
    struct Case
    {
        int videos, lives, every;
        QString kinds;
        bool more;
    } cases[] = {
        {3, 2, 5, "vvvll", false},          // a short page: the lives left follow the last video
        {12, 1, 5, "vvvvvlvvvvvvv", true}, // lives used up: no second live
        {0, 2, 5, "ll", false},             // no video at all: lives only
        {6, 3, 2, "vvlvvlvvl", true},
        {5, 3, 2, "vvlvvlvl", false},
    };
    for (const Case &c : cases) {
        FakeFeed fake;
        QJsonArray lives;
        for (int i = 0; i < c.lives; ++i)
            lives.append(feedLive(900 + i));
        fake.feed(QJsonObject{{"rows", videoRows(c.videos)}, {"liveEvery", c.every}});
        // Later reads (next lap) answer nothing, so the first lap stays as it is.
        fake.feed(QJsonObject{{"rows", QJsonArray()}});
        fake.lives(QJsonObject{{"rows", lives}});
        fake.lives(QJsonObject{{"rows", QJsonArray()}});
        FeedHost h;
        ASSERT_TRUE(h.settled());
        // Compares just the first lap's length, so pages added behind it would not matter, while a
        // missing or misplaced page still fails.
        EXPECT_EQ(h.kinds().left(c.kinds.size()), c.kinds) << c.videos << " videos, " << c.lives << " lives";
        // The first two reads went together, each with the tab alone.
        ASSERT_GE(fake.log.size(), 2);
        EXPECT_EQ(fake.log[0].second, QJsonObject({{"tab", "foryou"}}));
        EXPECT_EQ(fake.log[1].first, "/live");
    }
}

// Numbers are cut to a whole number and held between 1 and 100: 2.9 gives 2, -3 gives 1 and 1000
// gives 100. A null gives the default of 5, while a text is refused even when it spells a number.
TEST(HomeFeed, ReadsLiveEveryAsAClampedIntegerAndFailsOnText)
{
    struct Case
    {
        QJsonValue every;
        int expected; // 0: the load fails
    } cases[] = {{0, 1}, {-3, 1}, {1000, 100}, {QJsonValue(), 5}, {QJsonValue(QJsonValue::Null), 5}, {2.9, 2},
                 {QStringLiteral("7"), 0}};
    for (const Case &c : cases) {
        FakeFeed fake;
        QJsonObject reply{{"rows", videoRows(8)}};
        if (!c.every.isUndefined())
            reply.insert("liveEvery", c.every);
        fake.feed(reply);
        fake.lives(QJsonObject{{"rows", QJsonArray{feedLive(900)}}});
        FeedHost h;
        ASSERT_TRUE(test::waitUntil([&] { return h.feed->items().has_value(); }, 5000));
        // Zero can mark the failing case because the clamp starts at 1, so it is never a real
        // spacing. A failed load still leaves a list, an empty one, which is why the wait above
        // asks for has_value() and not for rows.
        if (c.expected == 0) {
            EXPECT_TRUE(h.feed->items()->isEmpty()) << "a text liveEvery fails the load";
            EXPECT_EQ(test::noticeText(*h.root), "Opa, deu um erro inesperado. Tente de novo.");
        } else {
            EXPECT_EQ(h.feed->liveEvery(), c.expected);
        }
    }
}

// Each bad reply has to end in a loaded but empty list with a reload button, and not in a feed
// that waits forever. One bad row is enough to fail the page: the good video beside the number 7
// is not shown either.
TEST(HomeFeed, MalformedRepliesFailTheLoadWithoutACrash)
{
    const QJsonValue bad[] = {
        QJsonObject{{"rows", QJsonArray{feedVideo(1), 7}}}, // a row that is not a map
        QJsonObject{{"rows", "nope"}},
        QJsonArray{feedVideo(1)},
        QStringLiteral("fail"),
    };
    for (const QJsonValue &reply : bad) {
        FakeFeed fake;
        fake.feed(reply);
        FeedHost h;
        ASSERT_TRUE(test::waitUntil([&] { return h.feed->items().has_value(); }, 5000));
        EXPECT_TRUE(h.feed->items()->isEmpty());
        EXPECT_NE(h.feed->findChild<QWidget *>("feedRefresh"), nullptr) << "the empty state offers a reload";
    }
    // Absent rows are an empty list, not a failure: the tab's own empty texts.
    FakeFeed fake;
    fake.feed(QJsonObject{});
    FeedHost h;
    ASSERT_TRUE(h.settled());
    EXPECT_TRUE(h.feed->items()->isEmpty());
    // An empty list looks the same after a failure and after an empty reply; the missing error
    // notice is what tells them apart.
    EXPECT_EQ(test::noticeText(*h.root), "");
    test::saveShot(*h.root, "videos", "feed-empty-foryou");
    // The single scripted reply repeats, so this tab gets an empty reply as well.
    h.feed->select("following");
    ASSERT_TRUE(h.settled());
    EXPECT_EQ(h.feed->tab(), "following");
    bool titled = false;
    for (auto *t : h.feed->findChildren<SafeText *>())
        titled = titled || t->text() == "Quem você segue ainda não postou vídeos";
    EXPECT_TRUE(titled);
    test::saveShot(*h.root, "videos", "feed-empty-following");
}

TEST(HomeFeed, PagesBySkipOnForYouAndByPageOnFollowingDroppingPlacedRows)
{
    {
        FakeFeed fake;
        // More than 300 videos are placed at once so that the limit on the skip list is reached by
        // the very next read.
        fake.feed(QJsonObject{{"rows", videoRows(305)}, {"liveEvery", 100}});
        // The next page repeats two placed videos and brings two new ones.
        fake.feed(QJsonObject{{"rows", QJsonArray{feedVideo(3), feedVideo(4), feedVideo(600), feedVideo(601)}}});
        // Ends the script with an empty page. Otherwise the reply before it would repeat for each
        // further read.
        fake.feed(QJsonObject{{"rows", QJsonArray()}});
        FeedHost h;
        ASSERT_TRUE(test::waitUntil([&] { return h.feed->items() && h.feed->items()->size() == 305; }, 5000));
        // Of 305 pages, two lie behind index 302, which is few enough to ask for more.
        h.feed->changed(302);
        ASSERT_TRUE(test::waitUntil([&] { return fake.feedQueries().size() >= 2; }, 5000));
        const QJsonObject q = fake.feedQueries()[1];
        EXPECT_EQ(q.value("tab").toString(), "foryou");
        EXPECT_FALSE(q.contains("page"));
        EXPECT_EQ(q.value("skip").toString().split(',').size(), 300) << "at most 300 ids";
        // Four rows come in, but 3 and 4 are already placed, so 305 grows by two to 307. That
        // leaves four pages ahead of index 302, enough to stop asking.
        ASSERT_TRUE(test::waitUntil([&] { return h.feed->items()->size() >= 307; }, 5000));
        QSet<QString> lap0;
        for (int i = 0; i < 307; ++i)
            lap0.insert(VideoFeedItem::id(*h.feed->items()->at(i)));
        EXPECT_TRUE(lap0.contains("v:600") && lap0.contains("v:601"));
        EXPECT_EQ(h.feed->pageNo(), 2);
    }
    {
        FakeFeed fake;
        fake.feed(QJsonObject{{"rows", videoRows(8)}});
        fake.feed(QJsonObject{{"rows", videoRows(8, 20)}});
        FeedHost h;
        h.feed->select("following");
        ASSERT_TRUE(h.settled());
        h.feed->changed(5);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto qs = fake.feedQueries();
            return !qs.isEmpty() && qs.last().contains("page");
        }, 5000));
        // Comparing the whole query also proves that no skip list is sent on this tab, and that
        // the page number travels as text.
        EXPECT_EQ(fake.feedQueries().last(), QJsonObject({{"tab", "following"}, {"page", "2"}}));
    }
}

// Fewer than 4 pages ahead of the current one loads more, from a page change and again after a page came in.
TEST(HomeFeed, PagesAheadBelowFourLoadMoreAfterAPageChange)
{
    struct Case
    {
        int to;          // the page moved to, of 8
        int nextPage;    // new videos in the next page
        int reads;       // feed reads in all, the first load's included
        int items;       // pages once settled
        bool skipRead;   // the second read asks for the next page of the lap
    } cases[] = {
        {3, 8, 1, 8, false},  // 4 ahead: nothing more
        {4, 8, 2, 16, true},  // 3 ahead: the next page
        {7, 8, 2, 16, true},  // 0 ahead: the next page, and then 8 ahead is enough
        {7, 2, 3, 10, true},  // 0 ahead, a short next page: still 2 ahead, so the next lap is asked at once
    };
    for (const Case &c : cases) {
        FakeFeed fake;
        fake.feed(QJsonObject{{"rows", videoRows(8)}, {"liveEvery", 100}});
        fake.feed(QJsonObject{{"rows", videoRows(c.nextPage, 100)}});
        // In the last case this reply leaves 10 pages with two ahead, still fewer than four. The
        // expected total of three reads therefore also shows that an empty lap does not ask again,
        // which would loop without end.
        fake.feed(QJsonObject{{"rows", QJsonArray()}}); // a next lap adds nothing
        FeedHost h;
        ASSERT_TRUE(h.settled());
        // From page 0 there are seven pages ahead, so the first load has to be the sole read so
        // far. Without this check, the counts below could include reads not caused by the move.
        ASSERT_EQ(fake.feedQueries().size(), 1) << "8 pages from page 0 are enough";
        h.feed->changed(c.to);
        ASSERT_TRUE(h.settled());
        EXPECT_EQ(fake.feedQueries().size(), c.reads) << "moved to " << c.to;
        EXPECT_EQ(h.feed->items()->size(), c.items) << "moved to " << c.to;
        EXPECT_EQ(h.feed->index(), c.to);
        if (c.reads >= 2) {
            EXPECT_EQ(fake.feedQueries()[1].contains("skip"), c.skipRead);
        }
        if (c.reads >= 3) {
            EXPECT_EQ(fake.feedQueries()[2], QJsonObject({{"tab", "foryou"}})) << "a new lap starts with the tab alone";
        }
    }
}

// Three videos leave two pages ahead of page 0, so a second lap joins at once and makes six pages
// with five ahead, where loading stops.
TEST(HomeFeed, LapsAppendAReshuffledCopyAndRemovalFollowsLaterLaps)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(3)}});
    fake.feed(QJsonObject{{"rows", videoRows(3)}});
    fake.feed(QJsonObject{{"rows", QJsonArray()}}); // later laps add nothing
    FeedHost h;
    // A lap of 3 is short: the next lap follows at once, until 4 pages are ahead.
    ASSERT_TRUE(test::waitUntil([&] { return h.feed->items() && h.feed->items()->size() >= 6 && !h.feed->loadingMore(); }, 5000));
    // A copy of the list, so the positions in it still point at the same pages after the removals
    // below change the feed's own list.
    const auto items = *h.feed->items();
    EXPECT_EQ(h.feed->lap(), 1);
    EXPECT_EQ(items.size(), 6);
    EXPECT_NE(VideoFeedItem::id(*items[2]), VideoFeedItem::id(*items[3])) << "a lap never starts with the page before it";
    // Finds where the second lap shows the first page's video again. It stays -1 if the lap lacks
    // that video, and the assertion below then stops the test before the index is used.
    int again = -1;
    for (int i = 3; i < 6; ++i)
        if (VideoFeedItem::id(*items[i]) == VideoFeedItem::id(*items[0]))
            again = i;
    ASSERT_GE(again, 3);
    // Both pages show the same video, yet their keys must differ, or the two copies could not be
    // told apart in one list.
    EXPECT_NE(VideoFeedItem::key(*items[0]), VideoFeedItem::key(*items[again]));

    // Removing on the lap 1 page keeps lap 0's; removing on lap 0 takes lap 1's too.
    const QString id0 = VideoFeedItem::id(*items[0]);
    h.feed->remove(items[again]);
    EXPECT_EQ(h.feed->items()->size(), 5);
    EXPECT_EQ(VideoFeedItem::id(*h.feed->items()->at(0)), id0);
    const QString id1 = VideoFeedItem::id(*items[1]);
    // Counts each copy still in the list, the first lap's own included. With one copy in each lap
    // that is 2, so removing the first lap's page takes the five pages down to three.
    int laterCopies = 0;
    for (const FeedItemPtr &i : *h.feed->items())
        laterCopies += VideoFeedItem::id(*i) == id1;
    h.feed->remove(items[1]);
    for (const FeedItemPtr &i : *h.feed->items())
        EXPECT_NE(VideoFeedItem::id(*i), id1);
    EXPECT_EQ(h.feed->items()->size(), 5 - laterCopies);

    // Removing the current last page moves to the new last one.
    const int last = int(h.feed->items()->size()) - 1;
    h.feed->changed(last);
    ASSERT_TRUE(h.settled());
    ASSERT_EQ(h.feed->items()->size(), last + 1) << "an empty lap adds nothing";
    h.feed->remove(h.feed->items()->at(last));
    // With three pages left the feed stood on index 2; once that page is gone it must stand on
    // index 1 and not point past the end.
    EXPECT_EQ(h.feed->index(), last - 1);
}

TEST(HomeFeed, ShuffleNeverStartsWithTheLastItem)
{
    // The order is random, so one round could pass by luck. With two items and "v:1" barred from
    // the front, 2 has to come first in all 50 rounds.
    for (int round = 0; round < 50; ++round) {
        QList<QJsonObject> two{feedVideo(1), feedVideo(2)};
        HomeFeed::_shuffle(two, "v", QStringLiteral("v:1"));
        EXPECT_EQ(two.first().value("id").toInt(), 2);
        // A single item cannot avoid following itself. The shuffle must hand it back, neither
        // dropping it nor searching for another first item.
        QList<QJsonObject> one{feedVideo(1)};
        HomeFeed::_shuffle(one, "v", QStringLiteral("v:1"));
        EXPECT_EQ(one.size(), 1);
    }
}

TEST(HomeFeed, AReplyForAReplacedListIsDropped)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}});
    fake.feed(QJsonObject{{"rows", videoRows(8, 100)}}); // the stale next page
    fake.feed(QJsonObject{{"rows", videoRows(8, 200)}}); // the reload
    FeedHost h;
    ASSERT_TRUE(h.settled());
    Gate gate;
    // Set after the first load has settled, because the gate holds whichever feed read comes next.
    fake.gate = &gate;
    h.feed->changed(5); // asks for the next page, held
    ASSERT_TRUE(test::waitUntil([&] { return h.feed->loadingMore(); }, 5000));
    // The held read has already taken the rows from 100, so this reload gets those from 200 and
    // finishes first. The old page then arrives for a list that no longer exists.
    auto reload = h.feed->load();
    ASSERT_TRUE(test::waitUntil([&] { return h.feed->items().has_value(); }, 5000));
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !h.feed->loadingMore(); }, 5000));
    // The prefix matches ids 100 to 107, but neither 1 to 8 from the first list nor 200 to 207
    // from the reload.
    for (const FeedItemPtr &i : *h.feed->items())
        EXPECT_FALSE(VideoFeedItem::id(*i).startsWith("v:10")) << "the stale page never joins the new list";
}

TEST(HomeFeed, PreloadsTheNextTwoVideosSkippingLives)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}, {"liveEvery", 1}});
    fake.lives(QJsonObject{{"rows", QJsonArray{feedLive(901), feedLive(902), feedLive(903)}}});
    FeedHost h;
    ASSERT_TRUE(h.settled());
    ASSERT_EQ(h.kinds().left(6), "vlvlvl");
    // Forgets what the first load preloaded, so the count below belongs to the page change alone.
    fake.preloaded.clear();
    h.feed->changed(0);
    ASSERT_EQ(fake.preloaded.size(), 2);
    // In "vlvlvl" the videos after page 0 sit at 2 and 4; the lives at 1 and 3 are passed over and
    // do not use up either of the two preloads.
    EXPECT_EQ(fake.preloaded[0], Json::str(*h.feed->items()->at(2)->video, u"url"));
    EXPECT_EQ(fake.preloaded[1], Json::str(*h.feed->items()->at(4)->video, u"url"));
    EXPECT_EQ(h.feed->pageViews(), 1) << "only the current page has a view";
}

TEST(HomeFeed, EnteringALiveStopsEveryPageUntilItCloses)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}});
    Gate closed;
    // Stands in for the live screen and stays open until the test opens the gate, so the feed can
    // be looked at while the live covers it.
    HomeFeed::openLive = [&closed](QWidget *, QJsonObject) -> QCoro::Task<void> {
        co_await qCoro(&closed, &Gate::opened);
    };
    FeedHost h({1300, 800}, true);
    ASSERT_TRUE(h.settled());
    auto *post = qobject_cast<VideoPost *>(h.feed->currentPage());
    ASSERT_NE(post, nullptr);
    EXPECT_TRUE(post->isActive());
    // A QCoro task runs at once up to its first wait, so the feed is already entering, and the
    // post already stopped, when this call returns.
    auto entering = h.feed->enterLive(feedLive(900));
    EXPECT_TRUE(h.feed->entering());
    EXPECT_FALSE(post->isActive());
    closed.open();
    ASSERT_TRUE(test::waitUntil([&] { return !h.feed->entering(); }, 5000));
    EXPECT_TRUE(post->isActive());
    // Qt gives no widget the focus while its window is inactive, which can happen on a test
    // screen, so focus is demanded only of an active window.
    EXPECT_TRUE(h.feed->stage()->hasFocus() || !h.root->isActiveWindow());
}

TEST(HomeFeed, WideStageMovesByKeysWheelAndTrackpad)
{
    // Time moves only when the test says so, which makes the 650 ms pause between wheel moves
    // exact and free of real waiting.
    test::ManualVideoClock clock;
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}});
    FeedHost h({1300, 800});
    ASSERT_TRUE(h.settled());
    QWidget *stage = h.feed->stage();
    auto wheel = [&](int angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(50, 50), stage->mapToGlobal(QPointF(50, 50)), pixels, QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(stage, &e);
    };
    // Two notches within 650 ms move one page; a small one moves none.
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(h.feed->index(), 1);
    clock.advance(700);
    // The clock was moved past the pause first, so it is the small angle that keeps the page in
    // place. The full notch right after it still moves, so a small one does not start a new pause.
    wheel(-12);
    EXPECT_EQ(h.feed->index(), 1);
    wheel(120);
    EXPECT_EQ(h.feed->index(), 0);
    clock.advance(700);

    // A slow trackpad drag moves once the pan reaches 50; a pinch moves nothing.
    wheel(0, {}, Qt::ScrollBegin);
    for (int i = 1; i <= 4; ++i) {
        // The pan reports each update as handled even while the page stays. Four updates add up to
        // 40, short of 50, and the fifth reaches it.
        EXPECT_TRUE(h.feed->_pan(-10));
        EXPECT_EQ(h.feed->index(), 0) << "update " << i;
    }
    h.feed->_pan(-10);
    EXPECT_EQ(h.feed->index(), 1);
    clock.advance(700);
    // A distance of 80 would be enough and the pause is over, so the scale of 1.2 alone makes this
    // a pinch, which is left unhandled.
    EXPECT_FALSE(h.feed->_pan(-80, 1.2));
    EXPECT_EQ(h.feed->index(), 1);

    // Keys: down repeats, "k" goes up, Escape leaves theater.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        EXPECT_TRUE(h.feed->_key(&down));
    }
    EXPECT_EQ(h.feed->index(), 4);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    EXPECT_TRUE(h.feed->_key(&up));
    EXPECT_EQ(h.feed->index(), 3);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    // A release must be left alone, or one press of the key would move two pages.
    EXPECT_FALSE(h.feed->_key(&release));
    videoTheater().set(true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(h.feed->_key(&esc));
    EXPECT_FALSE(videoTheater().value());
    QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(h.feed->_key(&esc2)) << "out of theater Escape passes on";
}

// The side panel depends on the width to the pixel, 1239 without it and 1240 with it, and theater
// mode hides it at any width tried here.
TEST(HomeFeed, WideLayoutShowsTheSidePanelFrom1240AndDisablesPagerButtonsAtTheEnds)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}});
    fake.lives(QJsonObject{{"rows", QJsonArray{feedLive(900)}}});
    FeedHost h({1239, 800});
    ASSERT_TRUE(h.settled());
    EXPECT_FALSE(h.feed->sideShown());
    h.root->resize(1240, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.feed->sideShown());
    EXPECT_NE(h.feed->findChild<FeedSidePanel *>(), nullptr);
    auto *up = h.feed->findChild<FeedPagerButton *>("feedPrevious");
    auto *down = h.feed->findChild<FeedPagerButton *>("feedNext");
    ASSERT_TRUE(up && down);
    // On the first page there is nothing above, so the button is dimmed and takes no tap, but it
    // stays in the layout.
    EXPECT_FALSE(up->enabledForTap());
    EXPECT_DOUBLE_EQ(up->opacity(), 0.3);
    EXPECT_TRUE(down->enabledForTap());
    h.root->resize(1400, 860);
    QCoreApplication::processEvents();
    test::saveShot(*h.root, "videos", "feed-wide-side");
    h.feed->changed(int(h.feed->items()->size()) - 1);
    EXPECT_FALSE(down->enabledForTap());
    EXPECT_TRUE(up->enabledForTap());
    // The window is 1400 wide here, so it is theater and not the width that takes away the panel
    // and the buttons.
    videoTheater().set(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.feed->sideShown());
    EXPECT_FALSE(up->isVisible());
    test::saveShot(*h.root, "videos", "feed-theater");
}

TEST(HomeFeed, LiveTileKeepsItsSmallestBox)
{
    // Both results keep the 9 to 16 shape and are 104 lower than the height given: 264 leaves 160
    // by 90, and 904 leaves 800 by 450. With the top at 64, the larger tile ends at 864 and has 40
    // free below it.
    const QRectF small = FeedWideLive::tileRect(272, 264);
    EXPECT_DOUBLE_EQ(small.width(), 90);
    EXPECT_DOUBLE_EQ(small.height(), 160);
    const QRectF big = FeedWideLive::tileRect(1000, 904);
    EXPECT_DOUBLE_EQ(big.height(), 800);
    EXPECT_DOUBLE_EQ(big.width(), 450);
    EXPECT_DOUBLE_EQ(big.top(), 64);
}

TEST(HomeFeed, CleanModeHidesThePhoneHeaderOnVideosOnly)
{
    FakeFeed fake;
    fake.feed(QJsonObject{{"rows", videoRows(8)}, {"liveEvery", 1}});
    fake.lives(QJsonObject{{"rows", QJsonArray{feedLive(901)}}});
    FeedHost h({480, 800}, true);
    ASSERT_TRUE(h.settled());
    QWidget *header = h.feed->findChild<QWidget *>("feedHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    test::saveShot(*h.root, "videos", "feed-phone");
    videoClean().set(true);
    // The header goes as soon as the mode is set, while videoCleanShown() follows later, so the
    // two have to be checked in this order.
    EXPECT_FALSE(header->isVisible());
    EXPECT_FALSE(videoCleanShown().value()) << "changed only after the frame";
    ASSERT_TRUE(test::waitUntil([] { return videoCleanShown().value(); }, 2000));
    // The live page: kept inactive here, so its room does not go to the network.
    h.feed->setActive(false);
    h.feed->changed(1);
    // With a spacing of 1, page 1 is the live. Clean mode is still on, so the header returns
    // because of the kind of page and not because the mode ended.
    EXPECT_TRUE(header->isVisible());
}

#include "FeedTest.moc"
