// A member's video grid against the stand-in (paging, re-polling, stale replies), the viewer over it
// (ready-only pages, preloads, removal), opening one video, and real playback of a demo clip.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/videos/VideoGrid.h"
#include "activity/videos/VideoPost.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/SafeText.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/Session.h"
#include "util/VideoCache.h"
#include "util/VideoPlayer.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

using test::FakeVideoPlayer;

namespace {

// The id doubles as the view count and is part of the url, so a checked value shows which row it
// came from: id 5 gives a url ending in v5.mp4.
QJsonObject gridRow(int id, const char *status = "READY")
{
    return QJsonObject{{"id", id}, {"status", status}, {"views", id}, {"url", QStringLiteral("http://127.0.0.1:1/v%1.mp4").arg(id)}};
}

// Ids run on from first, so gridRows(3, 500) holds 500, 501 and 502 and can't be mistaken for
// another reply's rows. With n = 0 the array is empty.
QJsonArray gridRows(int n, int first = 1)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(gridRow(first + i));
    return out;
}

struct GridHost
{
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);

    GridHost(QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        root->resize(size);
        if (si)
            si->clearLog();
    }
    // Runs before the members are destroyed, so the root window is torn down with no preloader
    // set. The preloader may hold references to a test's locals, and the session and cover count
    // are shared by the whole process, so all of them go back to neutral here.
    ~GridHost()
    {
        VideoViewer::preloader = nullptr;
        Api::securityToken.reset();
        Session::instance().user.reset();
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
    // The page owns the grid and goes onto the navigator; callers just borrow the returned
    // pointer. The height is worked out before the rows arrive, so tests that take a picture set
    // the geometry again after loading.
    VideoGrid *grid(const QString &member, bool own = false)
    {
        auto *page = new QWidget;
        auto *g = new VideoGrid(member, own, page);
        g->setGeometry(0, 0, 480, g->heightForWidth(480));
        root->navigator()->push(page);
        return g;
    }
    // Means that the first load has ended, not that it succeeded: a failed load also fills rows(),
    // with an empty list.
    static bool loaded(VideoGrid *g)
    {
        return test::waitUntil([g] { return g->rows().has_value(); }, 5000);
    }
    // The log of a path can hold other methods too, so entries are filtered by method before they
    // are counted.
    int gets(const QString &path) const
    {
        int n = 0;
        for (const QJsonValue &e : si->log(path))
            n += e.toObject().value("method").toString() == "GET";
        return n;
    }
};

} // namespace

TEST(VideoGrid, PagesUntilTheTotalAndPollsWhileAVideoIsProcessing)
{
    // Polling runs on this clock while the replies come in real time. That is why the test
    // advances the clock by hand and then waits for the log or the rows to change.
    test::ManualVideoClock clock;
    GridHost h;
    ASSERT_TRUE(h.si);
    VideoGrid *g = h.grid("5");
    ASSERT_TRUE(GridHost::loaded(g));
    // Member 5 has 25 videos in the seed and the first page brings 20. The button therefore shows
    // until page 2 adds the last 5.
    EXPECT_EQ(g->total(), 25);
    EXPECT_EQ(g->rows()->size(), 20);
    EXPECT_TRUE(g->moreShown());
    EXPECT_TRUE(g->repollPending()); // the seed has one video still processing
    g->setGeometry(0, 0, 480, g->heightForWidth(480));
    test::saveShot(*g, "videos", "grid-processing");

    test::await(g->loadMore());
    EXPECT_EQ(g->rows()->size(), 25);
    EXPECT_EQ(g->lastPage(), 2);
    EXPECT_FALSE(g->moreShown());
    EXPECT_EQ(h.si->log("/video/user/5").last().toObject().value("query").toObject().value("page").toString(), "2");

    // Every 4 s while processing: a reload from the first page; once ready, no more polling, and the
    // failed video alone does not keep it alive.
    h.si->clearLog();
    // One interval gives one GET. The list shrinking from 25 rows back to 20 shows that the reload
    // replaces what was loaded, extra pages included, instead of merging into it.
    clock.advance(VideoGrid::repollMs);
    ASSERT_TRUE(test::waitUntil([&] { return h.gets("/video/user/5") == 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return g->rows()->size() == 20; }, 5000));
    EXPECT_TRUE(g->repollPending());
    // Video 223 turns ready in the service, but the grid learns of it from the next poll. That
    // second GET still happens, and its reply is what ends the polling.
    h.si->control("POST", "videos/status", QJsonObject{{"id", 223}, {"status", "READY"}});
    clock.advance(VideoGrid::repollMs);
    ASSERT_TRUE(test::waitUntil([&] { return h.gets("/video/user/5") == 2 && !g->repollPending(); }, 5000));
    clock.advance(VideoGrid::repollMs * 3);
    // Three more intervals have passed on the clock; the short real wait gives a stray request
    // time to reach the log before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(h.gets("/video/user/5"), 2);
    bool failedShown = false;
    const QList<QJsonObject> now = g->rows().value_or(QList<QJsonObject>());
    for (const QJsonObject &r : now)
        failedShown = failedShown || r.value("status").toString() == "FAILED";
    EXPECT_TRUE(failedShown);
}

TEST(VideoGrid, MoreButtonByLoadedAgainstTotalAndHeaderTotal)
{
    GridHost h;
    ASSERT_TRUE(h.si);
    // The button depends on loaded being below total: 20 of 20 hides it, 20 of 21 shows it. With a
    // total of 0 the header's count is hidden as well.
    const struct
    {
        int loaded, total;
        bool more;
    } cases[] = {{20, 20, false}, {20, 21, true}, {0, 0, false}};
    for (const auto &c : cases) {
        // Scripted before the grid exists, because a new grid starts loading without a call from
        // the test.
        h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(c.loaded)}, {"total", c.total}});
        VideoGrid *g = h.grid("9");
        ASSERT_TRUE(GridHost::loaded(g));
        EXPECT_EQ(g->moreShown(), c.more) << c.loaded << "/" << c.total;
        EXPECT_EQ(g->findChild<SafeText *>("videoGridTotal")->isVisibleTo(g), c.total > 0);
        EXPECT_FALSE(g->repollPending());
    }
    // Ana's own grid once her videos are gone: the empty state of her own grid.
    h.si->scriptJson("GET", "/video/user/1", 200, QJsonObject{{"rows", QJsonArray()}, {"total", 0}});
    VideoGrid *own = h.grid("1", true);
    ASSERT_TRUE(GridHost::loaded(own));
    EXPECT_EQ(own->findChild<SafeText *>("videoGridEmpty")->text(),
              QStringLiteral("Você ainda não postou vídeos. Toque no + para postar o primeiro."));
    own->setGeometry(0, 0, 480, own->heightForWidth(480));
    test::saveShot(*own, "videos", "grid-own-empty");
    // A failed load with nothing before shows the empty state.
    h.si->scriptJson("GET", "/video/user/8", 500, QJsonObject{});
    VideoGrid *bad = h.grid("8");
    ASSERT_TRUE(GridHost::loaded(bad));
    EXPECT_TRUE(bad->rows()->isEmpty());
    EXPECT_EQ(bad->findChild<SafeText *>("videoGridEmpty")->text(), QStringLiteral("Ainda não postou vídeos."));
}

TEST(VideoGrid, TheLastReplyOfAReloadWinsAndAnOlderLoadMoreIsDropped)
{
    GridHost h;
    ASSERT_TRUE(h.si);
    // A total of 45 with 20 rows loaded leaves more to fetch, so the load-more below really sends
    // a request.
    h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(20)}, {"total", 45}});
    VideoGrid *g = h.grid("9");
    ASSERT_TRUE(GridHost::loaded(g));
    // A slow load-more, then a reload that answers first with other rows.
    h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(20, 100)}}, 400);
    // The task is kept and not awaited, so it is still under way when the reload starts. Its reply
    // is held back for 400 ms.
    auto more = g->loadMore();
    // Lets the load-more reach the service and take the slow reply before the next one is
    // scripted; otherwise the reload could receive it.
    QTest::qWait(50);
    h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(3, 500)}, {"total", 3}});
    test::await(g->load());
    // The late reply has now arrived with 20 rows from id 100. Had it been appended, the list
    // would hold 23 rows instead of 3. Dropping it must still clear the loading flag.
    test::await(std::move(more));
    ASSERT_EQ(g->rows()->size(), 3);
    EXPECT_EQ(g->rows()->first().value("id").toInt(), 500);
    EXPECT_FALSE(g->loadingMore());
    // Two reloads: the first answers last and is dropped.
    h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(1, 700)}, {"total", 1}}, 400);
    auto first = g->load();
    QTest::qWait(50);
    h.si->scriptJson("GET", "/video/user/9", 200, QJsonObject{{"rows", gridRows(2, 800)}, {"total", 2}});
    test::await(g->load());
    // The reply with id 700 comes in after the one with id 800, yet 800 stays: the order of the
    // requests decides, not the order of the replies.
    test::await(std::move(first));
    EXPECT_EQ(g->rows()->first().value("id").toInt(), 800);
}

TEST(VideoViewer, ReadyOnlyIndexesPreloadsAndRemoval)
{
    const QList<QJsonObject> mixed{gridRow(1), gridRow(2, "PROCESSING"), gridRow(3), gridRow(4, "FAILED"), gridRow(5)};
    // Keeps the order and drops the processing and failed rows, leaving ids 1, 3 and 5. Row 3 is
    // thus at index 1, and row 2 has no index, which gives -1.
    const QList<QJsonObject> ready = VideoGrid::readyRows(mixed);
    ASSERT_EQ(ready.size(), 3);
    EXPECT_EQ(VideoGrid::readyIndex(ready, gridRow(3)), 1);
    EXPECT_EQ(VideoGrid::readyIndex(ready, gridRow(2)), -1);

    test::ManualVideoClock clock;
    FakeVideoPlayer::Install fakes;
    GridHost h;
    QStringList preloaded;
    VideoViewer::preloader = [&](const QString &url) { preloaded << url; };
    // Cover checks are made against this starting count, so they hold whatever it is.
    const int covers = LiveFocus::covers();
    {
        // Lives on the stack so that leaving the block destroys it, which must give back the cover
        // it took. It starts at index 1, id 3, so the page to preload is index 2, id 5.
        VideoViewer viewer(ready, 1);
        EXPECT_EQ(LiveFocus::covers(), covers + 1);
        EXPECT_EQ(preloaded, QStringList{"http://127.0.0.1:1/v5.mp4"}); // the one after, nothing beyond the end
        viewer.go(2);
        EXPECT_EQ(preloaded.size(), 1);
        // Removing the last of several moves to the new last; removing all closes.
        viewer.remove(viewer.list()[2]);
        EXPECT_EQ(viewer.current(), 1);
        EXPECT_EQ(viewer.count(), 2);
        // Removing an earlier entry shifts the rest down: id 3 moves from index 1 to 0 and current
        // follows it, so the same video stays on screen.
        viewer.remove(viewer.list()[0]);
        EXPECT_EQ(viewer.current(), 0);
        EXPECT_EQ(viewer.list()[0]->value("id").toInt(), 3);
    }
    EXPECT_EQ(LiveFocus::covers(), covers);

    preloaded.clear();
    auto *one = new VideoViewer({gridRow(7)}, 0);
    // Removing the last video closes the viewer, which may delete it at once or hide it first. The
    // guarded pointer lets the wait below accept both.
    QPointer<VideoViewer> alive(one);
    h.root->navigator()->push(one);
    EXPECT_TRUE(preloaded.isEmpty());
    ASSERT_TRUE(one->page());
    one->remove(one->list()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !alive || !alive->isVisible(); }, 3000));
}

TEST(VideoViewer, PagesSlideAndBecomeCurrentWhenTheySettle)
{
    test::ManualVideoClock clock;
    FakeVideoPlayer::Install fakes;
    GridHost h;
    VideoViewer::preloader = [](const QString &) {};
    auto *viewer = new VideoViewer({gridRow(1), gridRow(2), gridRow(3), gridRow(4)}, 1);
    h.root->navigator()->push(viewer);
    // Slide positions are measured in page heights, so the viewer needs its real size before the
    // first slide.
    ASSERT_TRUE(test::waitUntil([&] { return viewer->isVisible() && viewer->height() > 0; }, 3000));
    QSignalSpy changed(viewer, &VideoViewer::pageChanged);
    VideoPost *from = viewer->page();
    ASSERT_TRUE(from);
    const int H = viewer->height();

    // Down: the next page rises from below while the current one keeps playing until the slide settles.
    viewer->go(2);
    ASSERT_EQ(viewer->slidingTo(), 2);
    EXPECT_EQ(viewer->current(), 1);
    EXPECT_TRUE(from->isActive());
    // Sets the animation's time directly, which puts the pages halfway without waiting. No event
    // loop runs between these steps, so the positions stay put while they are checked.
    viewer->slide()->setCurrentTime(VideoViewer::slideMs / 2);
    VideoPost *to = nullptr;
    // page() still returns the old page during a slide, so the incoming one is found as the other
    // visible VideoPost.
    for (VideoPost *p : viewer->findChildren<VideoPost *>())
        if (p != from && p->isVisible())
            to = p;
    ASSERT_TRUE(to) << "the next page shows during the slide";
    EXPECT_FALSE(to->isActive());
    EXPECT_LT(from->y(), 0);
    EXPECT_GT(to->y(), 0);
    EXPECT_LT(to->y(), H);
    EXPECT_EQ(to->y() - from->y(), H) << "the two pages move as one strip";
    EXPECT_TRUE(changed.isEmpty());
    viewer->slide()->setCurrentTime(VideoViewer::slideMs);
    EXPECT_EQ(viewer->current(), 2);
    EXPECT_EQ(viewer->slidingTo(), -1);
    EXPECT_EQ(viewer->page(), to);
    EXPECT_EQ(to->geometry(), viewer->rect());
    EXPECT_TRUE(to->isActive());
    EXPECT_FALSE(from->isActive());
    EXPECT_FALSE(from->isVisible());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 2);

    // Up: the previous page comes from above.
    viewer->go(1);
    // Going back uses the same widget that was left before, so from is now the page coming in from
    // above and to is the one moving down.
    viewer->slide()->setCurrentTime(VideoViewer::slideMs / 2);
    EXPECT_EQ(viewer->page(), to) << "until it settles the page sliding away is still the current one";
    EXPECT_GT(to->y(), 0);
    EXPECT_LT(from->y(), 0);
    EXPECT_TRUE(from->isVisible());

    // A key during a slide lands it and steps on from its target; a removal lands it first.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer, &up);
    EXPECT_EQ(viewer->current(), 1);
    EXPECT_EQ(viewer->slidingTo(), 0);
    // The key landed the slide on 1 and began one to 0; the removal lands that too. With the first
    // slide that makes three landings, at 2, 1 and 0, and the removal accounts for the fourth
    // pageChanged.
    viewer->remove(viewer->list()[3]);
    EXPECT_EQ(viewer->current(), 0);
    EXPECT_EQ(viewer->slidingTo(), -1);
    EXPECT_EQ(viewer->page()->geometry(), viewer->rect());
    EXPECT_EQ(changed.size(), 4);
    Navigator::close(viewer);
}

TEST(VideoViewer, OpenVideoFetchesByIdAndOpensCommentsOnlyOnItsStartPage)
{
    test::ManualVideoClock clock;
    FakeVideoPlayer::Install fakes;
    GridHost h;
    ASSERT_TRUE(h.si);
    // Not awaited yet: the test first has to look at the viewer and close it, and it awaits the
    // task after that.
    auto open = openVideo(h.root->navigator()->top(), "103", true, QStringLiteral("5100"));
    VideoViewer *viewer = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        viewer = qobject_cast<VideoViewer *>(h.root->navigator()->top());
        return viewer != nullptr;
    }, 5000));
    clock.advance(10);
    ASSERT_TRUE(test::waitUntil([&] { return h.si->log("/video/103/comments").size() >= 1; }, 5000));
    EXPECT_EQ(h.si->log("/video/103/comments")[0].toObject().value("query").toObject().value("focus").toString(), "5100");
    test::saveShot(*h.root, "videos", "viewer-comments");
    // Close the comments sheet and the viewer.
    h.root->navigator()->pop();
    QCoreApplication::processEvents();
    // Popping the sheet may leave something else above the viewer, so a second pop is made only if
    // the viewer isn't on top yet.
    if (h.root->navigator()->top() != viewer)
        h.root->navigator()->pop();
    Navigator::close(viewer);
    test::await(std::move(open));

    // A failed fetch opens nothing.
    const int depth = h.root->navigator()->depth();
    test::await(openVideo(h.root->navigator()->top(), "999999"));
    EXPECT_EQ(h.root->navigator()->depth(), depth);
}

// Neither the fake player nor the hand-driven clock is installed here, so decoding and the wait
// before the view report take real time. The long timeouts allow for that.
TEST(VideoPlayback, ADemoClipPlaysOverHttpThenFromTheCacheWithViewAndLikeCalls)
{
    GridHost h({1280, 800});
    ASSERT_TRUE(h.si);
    const QString url = h.si->baseUrl() + "/file/video/treino.mp4";
    QJsonObject v{{"id", 105}, {"url", url}, {"coverUrl", h.si->baseUrl() + "/file/video/treino.jpg"}, {"width", 360},
                  {"height", 640}, {"likes", 0}, {"author", QJsonObject{{"id", 1}, {"username", "ana"}}}};
    // The uncached pass has to come first: once the clip is preloaded, the player opens the file
    // and the network case could no longer be seen.
    for (const bool cached : {false, true}) {
        if (cached)
            test::await(VideoCache::preload(url));
        h.si->clearLog();
        // Each pass copies v into a new object, so the like given in the first pass doesn't carry
        // over and the second page starts unliked again.
        auto *post = new VideoPost({.video = std::make_shared<QJsonObject>(v), .active = true});
        h.root->navigator()->push(post);
        ASSERT_TRUE(test::waitUntil([&] { return post->ready() && post->controller()->frames() > 5; }, 20000));
        EXPECT_EQ(post->controller()->kind(), cached ? VideoPlayer::Kind::file : VideoPlayer::Kind::network);
        ASSERT_TRUE(test::waitUntil([&] { return h.si->log("/video/105/view").size() == 1; }, 10000));
        test::await(post->like());
        EXPECT_EQ(h.si->log("/video/105/like").size(), 1);
        test::saveShot(*h.root, "videos", cached ? "viewer-wide-cached" : "viewer-wide-http");
        Navigator::close(post);
        QCoreApplication::processEvents();
    }
}
