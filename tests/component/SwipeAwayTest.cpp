/*
 * Feeds drags, wheel notches, trackpad pans and real mouse events to a dismissible widget and
 * checks whether it flies off, springs back or counts a tap. Most tests call the gesture handlers
 * directly, so distance, speed and time are exact. gone() turns true once the throw is decided,
 * while the dismiss callback and the resting offset are read after the animation has been moved to
 * its end.
 */
#include "component/SwipeAway.h"

#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// The callbacks capture this, so a Swipe must stay where it was built.
struct Swipe
{
    int dismissed = 0;
    int taps = 0;
    SwipeAway view{new QLabel("notice"), [this] { ++dismissed; }, [this] { ++taps; }};
    Swipe() { view.resize(200, 60); }
    // Jumps to the animation's end instead of waiting for it, then turns the event loop once for
    // anything queued.
    void finish() { view.animation()->setCurrentTime(SwipeAway::animationMs), QTest::qWait(0); }
};

double angle(QPointF p) { return std::atan2(p.y(), p.x()); }

} // namespace

TEST(SwipeAway, ReleaseThrowsFarOrFastElseSpringsBack)
{
    // From rest, 60 px springs back and 80 px flies. In the third case the 75 px distance decides,
    // so the flight goes up although the velocity points right.
    struct Case
    {
        QPointF drag, velocity;
        bool thrown;
        QPointF direction; // of the flight
    } cases[] = {
        {{60, 0}, {0, 0}, false, {}},
        {{80, 0}, {0, 0}, true, {1, 0}},
        {{0, -75}, {100, 0}, true, {0, -1}},
        {{30, 0}, {0, 1000}, true, {0, 1}}, // the speed decides, so the velocity's direction
        {{0, 0}, {0, 0}, false, {}},
    };
    for (const Case &c : cases) {
        Swipe s;
        s.view._dragStart();
        s.view._dragUpdate(c.drag);
        s.view._dragEnd(c.velocity);
        EXPECT_EQ(s.view.gone(), c.thrown);
        s.finish();
        if (c.thrown) {
            EXPECT_EQ(s.dismissed, 1);
            EXPECT_NEAR(std::hypot(s.view.offset().x(), s.view.offset().y()), SwipeAway::flightLength, 1);
            EXPECT_NEAR(angle(s.view.offset()), angle(c.direction), 1e-6);
        } else {
            EXPECT_EQ(s.dismissed, 0);
            EXPECT_EQ(s.view.offset(), QPointF(0, 0));
        }
    }
}

TEST(SwipeAway, FadesWhileHeldButNotBelowTheFloor)
{
    Swipe s;
    s.view._dragStart();
    s.view._dragUpdate({200, 0});
    EXPECT_NEAR(s.view.opacity(), 1 - 200.0 / 260, 1e-9);
    EXPECT_NEAR(s.view.rotation(), 200.0 / 900, 1e-9);
    // Updates are steps, not positions: 200 + 40 = 240 px, where 1 - 240/260 is about 0.08, so the
    // floor of 0.2 holds.
    s.view._dragUpdate({40, 0});
    EXPECT_DOUBLE_EQ(s.view.opacity(), 0.2);
}

TEST(SwipeAway, WheelNotchesAddUpOnlyWithinThePause)
{
    qint64 now = 1000;
    Swipe s;
    s.view.setClock([&] { return now; });
    s.view._wheelBy({0, 20});
    now += 100;
    s.view._wheelBy({0, 20});
    EXPECT_FALSE(s.view.gone());
    now += 100;
    s.view._wheelBy({0, 20});
    EXPECT_TRUE(s.view.gone()); // 60 > 40 after the third notch
    s.finish();
    EXPECT_LT(s.view.offset().y(), 0); // against the scroll

    Swipe apart;
    apart.view.setClock([&] { return now; });
    // Six notches would sum to 120, but a gap of 251 ms starts the sum afresh, leaving 20 each
    // time.
    for (int i = 0; i < 6; ++i) {
        now += 251;
        apart.view._wheelBy({0, 20});
    }
    EXPECT_FALSE(apart.view.gone());
}

TEST(SwipeAway, ThrownOnceAndTapsRun)
{
    Swipe s;
    // The first fling wins: the later one and the fast release neither turn the flight nor dismiss
    // twice.
    s.view._fling({1, 0});
    s.view._fling({0, 1});
    s.view._dragEnd({0, 5000});
    s.finish();
    EXPECT_EQ(s.dismissed, 1);
    EXPECT_GT(s.view.offset().x(), 800);

    Swipe t;
    t.view.show();
    QTest::mouseClick(&t.view, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(t.taps, 1);
    EXPECT_FALSE(t.view.gone());

    // A real drag of the mouse far enough throws it.
    Swipe d;
    d.view.show();
    QTest::mousePress(&d.view, Qt::LeftButton, {}, QPoint(20, 30));
    for (int x = 30; x <= 140; x += 10)
        QTest::mouseMove(&d.view, QPoint(x, 30));
    QTest::qWait(150);
    QTest::mouseRelease(&d.view, Qt::LeftButton, {}, QPoint(140, 30));
    EXPECT_TRUE(d.view.gone());
    // The press and release of a drag must not also count as a tap.
    EXPECT_EQ(d.taps, 0);
}

TEST(SwipeAway, TrackpadPanThrowsBeyondFortyPixels)
{
    Swipe s;
    s.view._pan({30, 0});
    EXPECT_FALSE(s.view.gone());
    s.view._pan({45, 0});
    EXPECT_TRUE(s.view.gone());
}

TEST(SwipeAway, MovesOverItsParentAndComesBackToItsPlace)
{
    QWidget parent;
    parent.resize(600, 400);
    int dismissed = 0;
    auto *view = new SwipeAway(new QLabel("banner"), [&] { ++dismissed; }, {}, &parent);
    view->setGeometry(200, 100, 200, 60);
    parent.show();
    view->_dragStart();
    view->_dragUpdate({50, 0});
    EXPECT_EQ(view->geometry(), parent.rect()); // not cut at its own edges while it moves
    view->_dragEnd({});
    // The place is restored as the animation ends, with no turn of the event loop in between.
    view->animation()->setCurrentTime(SwipeAway::animationMs);
    EXPECT_EQ(view->geometry(), QRect(200, 100, 200, 60));
    // isVisible() needs the parent to be shown too, hence parent.show() above.
    EXPECT_TRUE(view->child()->isVisible());
    EXPECT_EQ(dismissed, 0);
}
