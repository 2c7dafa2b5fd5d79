/*
 * Sends mouse and wheel events to a seek bar and checks what comes out of it: the seeks its player
 * receives, the holds it reports through a callback, and the shared flag that locks the feed. Each
 * test builds a Bar, which ties the widget to a fake player and a clock moved by hand, so timeouts
 * are stepped through to the millisecond. Positions follow from the geometry: 400 pixels stand for
 * 10 seconds, so one pixel is 25 ms. The bar must be deleted before its player is released, and
 * the shared flag is cleared before and after each test.
 */
#include "component/VideoControls/SeekBar.h"
#include "component/VideoControls/VideoState.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

namespace {

// A 400-wide bar along the bottom of a dark box, over a fake player of 10 seconds at 4 s.
struct Bar
{
    // Declared first, so the manual clock is in place before the player and the bar are made and
    // outlives both.
    test::ManualVideoClock clock;
    QWidget host;
    test::FakeVideoPlayer *player;
    VideoSeekBar *bar;
    // The history of the callback: true when a gesture takes hold of playback, false when it lets
    // go. Tests compare the whole list, so a doubled or missing call shows up.
    QList<bool> holds;

    explicit Bar(test::FakeScript script = {}, double height = 30, bool slim = true)
    {
        player = new test::FakeVideoPlayer(VideoPlayer::Kind::file, "/tmp/x.mp4", script);
        player->makeReady();
        player->setPosition(4000);
        host.resize(400, 100);
        host.setStyleSheet("background:#101010");
        bar = new VideoSeekBar(player, [this](bool on) { holds << on; }, height, slim, &host);
        bar->setGeometry(0, 100 - int(height), 400, int(height));
        host.show();
        // The fatal assertions of the test library cannot be used in a constructor, so a window
        // that fails to show is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        feedLocked().set(false);
    }
    ~Bar()
    {
        // The bar goes first because it holds a pointer to the player, and its end may still call
        // back into holds. Tests that delete the bar themselves set the pointer to null, which
        // makes this delete do nothing.
        delete bar;
        player->release();
        feedLocked().set(false);
    }
    QPoint at(int x) const { return {x, bar->height() / 2}; }
    // Only the angle is filled in and the pixel distance stays empty, as with an ordinary wheel.
    // The result tells whether the event was taken or left for the feed.
    bool wheel(QPoint angle)
    {
        QWheelEvent e(at(200), bar->mapToGlobal(QPointF(at(200))), {}, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &e);
        return e.isAccepted();
    }
    // Lets the lift animation end so a picture shows the final look.
    void settle()
    {
        test::waitUntil([&] { return bar->lift() == (bar->lifted() ? 1.0 : 0.0); }, 2000);
    }
};

} // namespace

TEST(VideoSeekBar, NothingHappensWhileTheDurationIsZero)
{
    Bar b;
    // Without a duration a pixel stands for no time at all, so the press must neither lock the
    // feed nor report a hold.
    b.player->setDuration(0);
    QTest::mousePress(b.bar, Qt::LeftButton, {}, b.at(100));
    EXPECT_FALSE(b.bar->pressed());
    EXPECT_FALSE(feedLocked().value());
    QTest::mouseRelease(b.bar, Qt::LeftButton, {}, b.at(100));
    EXPECT_FALSE(b.wheel({0, -120})) << "the wheel stays with the feed";
    EXPECT_TRUE(b.holds.isEmpty());
    EXPECT_TRUE(b.player->seeks.isEmpty());
}

TEST(VideoSeekBar, AClickOrAPressThatMovesLessThan6JumpsToThatPoint)
{
    // The seek goes to where the button went down, not to where it came up: 300 of 400 gives 7500
    // even when released at 305, which would be 7625. A click at the very end would give 10000 and
    // is held back to 9950.
    struct Case
    {
        int press, release;
        qint64 seek;
    } cases[] = {{100, 100, 2500}, {300, 305, 7500}, {0, 0, 0}, {400, 400, 9950}, {200, 195, 5000}};
    for (const Case &c : cases) {
        Bar b;
        QTest::mousePress(b.bar, Qt::LeftButton, {}, b.at(c.press));
        EXPECT_TRUE(feedLocked().value());
        QTest::mouseMove(b.bar, b.at(c.release));
        QTest::mouseRelease(b.bar, Qt::LeftButton, {}, b.at(c.release));
        EXPECT_EQ(b.player->seeks, QList<qint64>{c.seek}) << c.press << " -> " << c.release;
        EXPECT_FALSE(feedLocked().value());
        EXPECT_EQ(b.holds, (QList<bool>{true, false}));
        EXPECT_FALSE(b.bar->shownAt().has_value());
    }
}

TEST(VideoSeekBar, ADragScrubsFromThePressedPositionHoldsAndStopsShortOfTheEnds)
{
    Bar b;
    QTest::mousePress(b.bar, Qt::LeftButton, {}, b.at(200));
    // Unlike a click, a drag starts from the current position. Pixel 200 would be 5000, yet 4000
    // stays shown and only the distance moved is added.
    EXPECT_EQ(b.bar->shownAt(), 4000);
    EXPECT_EQ(b.bar->bubbleText(), "0:04 / 0:10");
    QTest::mouseMove(b.bar, b.at(260)); // 60 of 400: 1.5 s on
    EXPECT_EQ(b.bar->shownAt(), 5500);
    // The bubble cuts to whole seconds, so 5.5 s reads 0:05.
    EXPECT_EQ(b.bar->bubbleText(), "0:05 / 0:10");
    b.clock.advance(0);
    EXPECT_EQ(b.player->seeks, QList<qint64>{5500});
    b.settle();
    EXPECT_TRUE(test::saveShot(b.host, "videos", "seekbar-drag"));
    QTest::mouseMove(b.bar, b.at(399));
    // 199 pixels from the press are 4975 ms, added to the 4000 at which the drag began. The sum
    // counts from the press and not from the last move.
    EXPECT_EQ(b.bar->shownAt(), 8975);
    QTest::mouseMove(b.bar, b.at(399 + 400)); // beyond the end: 50 ms before it
    EXPECT_EQ(b.bar->shownAt(), 9950);
    QTest::mouseMove(b.bar, b.at(-600)); // beyond the start
    EXPECT_EQ(b.bar->shownAt(), 0);
    EXPECT_TRUE(feedLocked().value());
    EXPECT_EQ(b.holds, QList<bool>{true});
    QTest::mouseRelease(b.bar, Qt::LeftButton, {}, b.at(-600));
    b.clock.advance(0);
    EXPECT_EQ(b.player->seeks.last(), 0);
    EXPECT_EQ(b.holds, (QList<bool>{true, false}));
    EXPECT_FALSE(feedLocked().value());
    // The release ends the bubble of the drag, but a mouse still counted as hovering may keep a
    // bubble of its own.
    EXPECT_TRUE(b.bar->bubbleText().isEmpty() || b.bar->hoverFraction().has_value());
}

TEST(VideoSeekBar, ADragNeverQueuesMoreThanTheLatestSeekWhileOneHangs)
{
    test::FakeScript hanging;
    // With no seek time the fake never finishes a seek, so only the bar's own timeout can move
    // things on.
    hanging.seekMs.reset();
    Bar b(hanging);
    QTest::mousePress(b.bar, Qt::LeftButton, {}, b.at(100));
    for (int x : {120, 140, 160, 180})
        QTest::mouseMove(b.bar, b.at(x));
    // The first target went out and hangs; of the three after it only the last waits.
    EXPECT_EQ(b.player->seeks, QList<qint64>{4500});
    // The press was at 100 with 4000 shown, so 120 gives 4500 and 180 gives 6000. The targets for
    // 140 and 160 were overwritten while they waited.
    EXPECT_EQ(b.bar->pendingSeek(), 6000);
    EXPECT_TRUE(b.bar->seeking());
    b.clock.advance(399);
    EXPECT_EQ(b.player->seeks.size(), 1);
    b.clock.advance(1); // 400 ms: the hanging seek is given up
    EXPECT_EQ(b.player->seeks, (QList<qint64>{4500, 6000}));
    EXPECT_FALSE(b.bar->pendingSeek().has_value());
    QTest::mouseMove(b.bar, b.at(200));
    EXPECT_EQ(b.player->seeks.size(), 2) << "still waiting for the second";
    b.clock.advance(400);
    EXPECT_EQ(b.player->seeks, (QList<qint64>{4500, 6000, 6500}));
    // This gives up the third seek as well. Nothing waits behind it, so the bar is no longer
    // seeking.
    b.clock.advance(400);
    EXPECT_FALSE(b.bar->seeking());
    QTest::mouseRelease(b.bar, Qt::LeftButton, {}, b.at(200));
}

TEST(VideoSeekBar, AWheelBurstMoves20MsAUnitFromTheShownPositionAndHoldsUntil500MsAfterTheLast)
{
    Bar b;
    EXPECT_TRUE(b.wheel({0, -120})); // 20 units down: 400 ms on
    EXPECT_EQ(b.bar->shownAt(), 4400);
    EXPECT_TRUE(b.bar->inBurst());
    b.clock.advance(300);
    EXPECT_TRUE(b.wheel({-240, 120})); // the larger component counts: 40 units to the right
    // 40 units of 20 ms are 800 ms, added to the 4400 already shown and not to the player's own
    // position. Adding the two components together would have given another distance.
    EXPECT_EQ(b.bar->shownAt(), 5200);
    EXPECT_TRUE(b.wheel({0, 60}));
    EXPECT_EQ(b.bar->shownAt(), 5000);
    EXPECT_EQ(b.holds, QList<bool>{true});
    EXPECT_FALSE(feedLocked().value()) << "a wheel burst does not lock the feed, it claims the turns";
    // The last wheel event came at 300 ms and each one starts the wait again, so the hold lasts
    // until 800. Counted from the first event it would have ended at 500.
    b.clock.advance(499);
    EXPECT_EQ(b.holds, QList<bool>{true});
    b.clock.advance(1);
    EXPECT_EQ(b.holds, (QList<bool>{true, false}));
    EXPECT_FALSE(b.bar->shownAt().has_value());
    EXPECT_EQ(b.player->seeks.last(), 5000);
    // Near the end the burst stops 50 ms short.
    EXPECT_TRUE(b.wheel({0, -1200 * 10}));
    EXPECT_EQ(b.bar->shownAt(), 9950);
}

TEST(VideoSeekBar, HoverShowsTheTimeUnderTheMouseWithoutSeeking)
{
    Bar b(test::FakeScript{}, 26, false);
    QTest::mouseMove(b.bar, b.at(300));
    EXPECT_TRUE(test::waitUntil([&] { return b.bar->hoverFraction().has_value(); }, 2000));
    // Pixel 300 of 400 is 0.75, or 7.5 s, which the bubble cuts to 0:07. While hovering it leaves
    // out the total length.
    EXPECT_DOUBLE_EQ(*b.bar->hoverFraction(), 0.75);
    EXPECT_EQ(b.bar->bubbleText(), "0:07");
    EXPECT_TRUE(b.bar->lifted());
    EXPECT_TRUE(b.bar->bubble()->isVisible());
    b.settle();
    EXPECT_TRUE(test::saveShot(b.host, "videos", "seekbar-hover"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b.bar, &leave);
    EXPECT_FALSE(b.bar->hoverFraction().has_value());
    EXPECT_FALSE(b.bar->bubble()->isVisible());
    EXPECT_TRUE(b.player->seeks.isEmpty());
    b.settle();
    EXPECT_TRUE(test::saveShot(b.host, "videos", "seekbar-rest"));
}

TEST(VideoSeekBar, ABarThatGoesAwayMidGestureLeavesNothingLockedOrHeld)
{
    {
        Bar b;
        QTest::mousePress(b.bar, Qt::LeftButton, {}, b.at(100));
        EXPECT_TRUE(feedLocked().value());
        delete b.bar;
        // Keeps the destructor of Bar from deleting the widget again. The list of holds is still
        // alive here, so the final false can be recorded.
        b.bar = nullptr;
        EXPECT_FALSE(feedLocked().value());
        EXPECT_EQ(b.holds, (QList<bool>{true, false}));
    }
    {
        Bar b;
        b.wheel({0, -120});
        delete b.bar;
        b.bar = nullptr;
        EXPECT_EQ(b.holds, (QList<bool>{true, false}));
        // Goes beyond the 500 ms of the burst. A timer that survived would call into the deleted
        // bar or add a third entry.
        b.clock.advance(600);
        EXPECT_EQ(b.holds.size(), 2) << "the burst's timer died with the bar";
    }
}
