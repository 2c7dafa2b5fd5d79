/*
 * Drives a ZoomArea with mouse, touch, wheel and trackpad input and checks what becomes of the
 * ZoomState, the picture's geometry and the shared feed lock. A Stage lays the area over a Feed,
 * so that a wheel turn the area declines shows up in the feed's count. Input changes the zoom, the
 * zoom places the child view, and a zoomed video or a second finger locks the feed. Since that
 * lock is shared, the Stage clears it at both ends. The last test does the same for ZoomMap, whose
 * frame both shows and sets the centre.
 */
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <qpa/qwindowsysteminterface.h>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

namespace {

// The feed behind the video: it counts the wheel turns that reach it (a trackpad's begin and end carry none).
class Feed : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        // Without this test one trackpad turn would count three times, for its begin, its update
        // and its end.
        if (!e->angleDelta().isNull() || !e->pixelDelta().isNull())
            ++wheels;
        e->accept();
    }
};

// A picture that shows where the zoom puts it.
class Picture : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0xFF2D3D));
        g.setColorAt(1, QColor(0x3D7BFF));
        p.fillRect(rect(), g);
        p.setPen(QPen(Qt::white, 4));
        for (int i = 1; i < 4; ++i) {
            p.drawLine(width() * i / 4, 0, width() * i / 4, height());
            p.drawLine(0, height() * i / 4, width(), height() * i / 4);
        }
    }
};

struct Stage
{
    Feed feed;
    ZoomState zoom;
    ZoomArea *area;
    Stage()
    {
        feed.resize(400, 800);
        area = new ZoomArea(&zoom, new Picture, &feed);
        area->setGeometry(0, 0, 400, 800);
        feed.show();
        // wheel() needs the feed's native window handle, which exists only once the feed has been
        // shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&feed));
        feedLocked().set(false);
    }
    ~Stage() { feedLocked().set(false); }

    // A wheel turn over the area as the platform reports it, so that a turn nobody takes goes on to the
    // views behind; a trackpad's pixels come between a begin and an end. Answers whether the area took it.
    bool wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = Qt::NoModifier, QPointF at = {200, 400})
    {
        // The feed's count is the only evidence used: if it has not moved after the turn, the area
        // took it.
        const int before = feed.wheels;
        const QPointF local = area->mapTo(&feed, at);
        auto send = [&](QPoint p, QPoint a, Qt::ScrollPhase phase) {
            QWindowSystemInterface::handleWheelEvent(feed.windowHandle(), local, feed.mapToGlobal(local), p, a, mods,
                                                     phase);
            // Delivers the queued event at once; otherwise the count could be compared before the
            // turn has arrived.
            QWindowSystemInterface::flushWindowSystemEvents();
        };
        if (pixels.isNull()) {
            send({}, angle, Qt::NoScrollPhase);
        } else {
            send({}, {}, Qt::ScrollBegin);
            send(pixels, pixels, Qt::ScrollUpdate);
            send({}, {}, Qt::ScrollEnd);
        }
        return feed.wheels == before;
    }
    // Sent straight to the area, so unlike wheel() it does not show whether the feed would get it.
    // The same point serves as local and scene position, which holds because the area sits at the
    // feed's origin.
    void gesture(Qt::NativeGestureType type, double value, QPointF delta = {}, QPointF at = {200, 400})
    {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, area->mapToGlobal(at), value,
                              delta);
        QApplication::sendEvent(area, &e);
    }
};

QPointingDevice *touchScreen()
{
    // Made once and reused, so that the presses and releases of all touch events belong to the
    // same device.
    static QPointingDevice *dev = QTest::createTouchDevice();
    return dev;
}

} // namespace

TEST(ZoomArea, TheViewIsPlacedByTheZoomAndClippedToTheArea)
{
    Stage s;
    EXPECT_EQ(s.area->child()->geometry(), QRect(0, 0, 400, 800));
    s.zoom.zoomTo(2, 0, 0);
    EXPECT_EQ(s.area->child()->geometry(), QRect(0, 0, 800, 1600));
    s.zoom.centerOn(1, 1);
    // The corner is clamped to a centre of 0.75. The left edge is then 200 - 0.75 * 800 = -400 and
    // the top 400 - 0.75 * 1600 = -800.
    EXPECT_EQ(s.area->child()->geometry(), QRect(-400, -800, 800, 1600));
    EXPECT_EQ(s.area->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(feedLocked().value()) << "a zoomed video holds the pager";
    s.zoom.centerOn(0.6, 0.4);
    EXPECT_TRUE(test::saveShot(s.feed, "videos", "zoom-area-2x"));
    s.zoom.reset();
    EXPECT_EQ(s.area->child()->geometry(), QRect(0, 0, 400, 800));
    EXPECT_FALSE(feedLocked().value());
    EXPECT_NE(s.area->cursor().shape(), Qt::OpenHandCursor);
}

// The manual clock is never advanced during the drag, so justMoved depends on the distance alone
// and not on how fast the test runs.
TEST(ZoomArea, AMouseDragPansAZoomedVideoAndOnlyAMoveBeyondAPixelCountsAsADrag)
{
    test::ManualVideoClock clock;
    Stage s;
    // Unzoomed, a drag moves nothing.
    QTest::mousePress(s.area, Qt::LeftButton, {}, {200, 400});
    QTest::mouseMove(s.area, {260, 400});
    QTest::mouseRelease(s.area, Qt::LeftButton, {}, {260, 400});
    EXPECT_DOUBLE_EQ(s.zoom.cx(), 0.5);
    EXPECT_FALSE(s.zoom.justMoved());

    s.zoom.zoomTo(2);
    QTest::mousePress(s.area, Qt::LeftButton, {}, {200, 400});
    QTest::mouseMove(s.area, {201, 400});
    // One pixel to the right is 1 / 400 of the view, halved by the scale: the centre goes from 0.5
    // to 0.49875.
    EXPECT_NEAR(s.zoom.cx(), 0.5 - 1.0 / 400 / 2, 1e-9) << "a pixel still pans";
    EXPECT_FALSE(s.zoom.justMoved()) << "but a tap after it still counts";
    QTest::mouseMove(s.area, {241, 380});
    // The pan adds up to the full 41 pixels since the press, so the first small step is not lost
    // when the drag starts to count. Moving up by 20 raises cy by 0.0125.
    EXPECT_NEAR(s.zoom.cx(), 0.5 - 41.0 / 400 / 2, 1e-9);
    EXPECT_NEAR(s.zoom.cy(), 0.5 + 20.0 / 800 / 2, 1e-9);
    EXPECT_TRUE(s.zoom.justMoved());
    QTest::mouseRelease(s.area, Qt::LeftButton, {}, {241, 380});
    clock.advance(350);
    EXPECT_FALSE(s.zoom.justMoved());
    EXPECT_EQ(s.area->pointers(), 0);
}

TEST(ZoomArea, TwoFingersLockThePagerAndPinchAboutTheirMiddle)
{
    Stage s;
    QTest::touchEvent(s.area, touchScreen()).press(0, {150, 300});
    EXPECT_FALSE(feedLocked().value());
    QTest::touchEvent(s.area, touchScreen()).stationary(0).press(1, {250, 300});
    EXPECT_TRUE(feedLocked().value()) << "two fingers lock even at scale 1";
    QTest::touchEvent(s.area, touchScreen()).stationary(0).release(1, {250, 300});
    // The lock follows the number of fingers as well as the scale, so lifting one finger has to
    // work it out anew.
    EXPECT_FALSE(feedLocked().value()) << "one finger left on an unzoomed video";

    // Spread from 100 to 300 apart around (200, 300): three times, about that point.
    QTest::touchEvent(s.area, touchScreen()).stationary(0).press(1, {250, 300});
    QTest::touchEvent(s.area, touchScreen()).move(0, {50, 300}).move(1, {350, 300});
    // The points move one after the other: first to 200 apart about (150, 300), then 300 about (200, 300).
    ZoomState expected;
    expected.zoomTo(2, 150.0 / 400, 300.0 / 800);
    expected.zoomTo(3, 200.0 / 400, 300.0 / 800);
    EXPECT_NEAR(s.zoom.scale(), 3, 1e-9);
    EXPECT_NEAR(s.zoom.cx(), expected.cx(), 1e-9);
    EXPECT_NEAR(s.zoom.cy(), expected.cy(), 1e-9);
    QTest::touchEvent(s.area, touchScreen()).release(0, {50, 300}).stationary(1);
    EXPECT_TRUE(feedLocked().value()) << "still zoomed";
    // The finger left behind drags from where it is.
    QTest::touchEvent(s.area, touchScreen()).move(1, {330, 300});
    // The finger moved 20 to the left, from 350 to 330, so the centre goes right by 20 / 400 / 3.
    // Measuring from the lifted finger's place would make the picture jump.
    EXPECT_NEAR(s.zoom.cx(), expected.cx() + 20.0 / 400 / 3, 1e-9);
    QTest::touchEvent(s.area, touchScreen()).release(1, {330, 300});
    EXPECT_EQ(s.area->pointers(), 0);
}

TEST(ZoomArea, WheelsZoomWithControlOrMetaPanWhenZoomedAndAreLeftToTheFeedOtherwise)
{
    struct Case
    {
        const char *what;
        double start;
        QPoint angle, pixels;
        Qt::KeyboardModifiers mods;
        bool claimed;
        // An angle of 120 counts as 20 steps of 1 % each, so 2 becomes 2 * 0.8 = 1.6 or 2 * 1.2 =
        // 2.4. A turn of 600 would be 100 steps but is capped at 50, giving 1 or 3. With control
        // held the turn is claimed even at scale 1, where it cannot shrink the picture further.
        double scale;
    } cases[] = {
        {"plain wheel, unzoomed", 1, {0, -120}, {}, Qt::NoModifier, false, 1},
        {"trackpad pan, unzoomed", 1, {}, {0, -30}, Qt::NoModifier, false, 1},
        {"control, 20 down", 2, {0, -120}, {}, Qt::ControlModifier, true, 1.6},
        {"control, 20 up", 2, {0, 120}, {}, Qt::ControlModifier, true, 2.4},
        {"meta, 20 up", 2, {0, 120}, {}, Qt::MetaModifier, true, 2.4},
        {"control, beyond 50 down", 2, {0, -600}, {}, Qt::ControlModifier, true, 1},
        {"control, beyond 50 up", 2, {0, 600}, {}, Qt::ControlModifier, true, 3},
        {"control at scale 1, down", 1, {0, -120}, {}, Qt::ControlModifier, true, 1},
        {"plain wheel, zoomed", 2, {0, -120}, {}, Qt::NoModifier, true, 2},
    };
    for (const Case &c : cases) {
        Stage s;
        if (c.start > 1)
            s.zoom.zoomTo(c.start);
        EXPECT_EQ(s.wheel(c.angle, c.pixels, c.mods), c.claimed) << c.what;
        // A declined trackpad pan counts once as well, since its begin and end carry no distance.
        EXPECT_EQ(s.feed.wheels, c.claimed ? 0 : 1) << c.what;
        EXPECT_NEAR(s.zoom.scale(), c.scale, 1e-9) << c.what;
    }

    // Zoomed, a wheel turn and a trackpad pan move the picture the way the content scrolls.
    Stage s;
    s.zoom.zoomTo(2);
    s.wheel({0, -120}); // 20 down: the picture goes up
    EXPECT_NEAR(s.zoom.cy(), 0.5 + 20.0 / 800 / 2, 1e-9);
    EXPECT_TRUE(s.wheel({}, {30, 0}));
    // Trackpad pixels are used as they are, without the 120 to 20 conversion of a wheel: 30 / 400
    // / 2 = 0.0375.
    EXPECT_NEAR(s.zoom.cx(), 0.5 - 30.0 / 400 / 2, 1e-9);
    // Control zooms about the pointer: the content under it stays there.
    Stage t;
    t.wheel({0, 120}, {}, Qt::ControlModifier, {390, 400});
    ZoomState expected;
    // The centre becomes 0.975 - 0.475 / 1.2, about 0.579, just inside the limit of 0.583 at this
    // scale, so clamping does not blur the check.
    expected.zoomTo(1.2, 390.0 / 400, 0.5);
    EXPECT_NEAR(t.zoom.scale(), 1.2, 1e-9);
    EXPECT_NEAR(t.zoom.cx(), expected.cx(), 1e-9);
}

TEST(ZoomArea, TrackpadPinchesZoomAndPansMoveAZoomedPicture)
{
    Stage s;
    s.gesture(Qt::BeginNativeGesture, 0);
    s.gesture(Qt::ZoomNativeGesture, 0.005); // within the dead zone of 1 %
    EXPECT_DOUBLE_EQ(s.zoom.scale(), 1);
    s.gesture(Qt::ZoomNativeGesture, 0.5);
    // The 0.5 % held back by the dead zone is not lost: the factors multiply from the start of the
    // gesture, 1.005 * 1.5 = 1.5075.
    EXPECT_NEAR(s.zoom.scale(), 1.005 * 1.5, 1e-9);
    s.gesture(Qt::EndNativeGesture, 0);
    // A later gesture starts from the scale it finds.
    s.gesture(Qt::BeginNativeGesture, 0);
    s.gesture(Qt::ZoomNativeGesture, 1.0);
    EXPECT_NEAR(s.zoom.scale(), 1.005 * 1.5 * 2, 1e-9);
    s.gesture(Qt::PanNativeGesture, 0, {40, 0});
    // Once a gesture has zoomed, its pan events are ignored until it ends. The next gesture, which
    // has not zoomed, may pan again.
    EXPECT_NEAR(s.zoom.scale(), 3.015, 1e-9) << "a pan inside a pinch does not move";
    s.gesture(Qt::EndNativeGesture, 0);
    const double cx = s.zoom.cx();
    s.gesture(Qt::BeginNativeGesture, 0);
    s.gesture(Qt::PanNativeGesture, 0, {40, 0});
    EXPECT_NEAR(s.zoom.cx(), cx - 40.0 / 400 / s.zoom.scale(), 1e-9);
    s.gesture(Qt::EndNativeGesture, 0);
    // A pinch reported on its own.
    s.gesture(Qt::ZoomNativeGesture, -0.5);
    // With no begin before it, the zoom applies to the current scale: 3.015 * (1 - 0.5) = 1.5075.
    EXPECT_NEAR(s.zoom.scale(), 3.015 * 0.5, 1e-9);
}

TEST(ZoomArea, AnotherZoomTakesOverAndDisposingAZoomedAreaUnlocksTheFeed)
{
    Stage s;
    ZoomState other;
    // From here the area must follow only the new zoom, for the view's place as well as for the
    // lock.
    s.area->setZoom(&other);
    s.zoom.zoomTo(3);
    EXPECT_EQ(s.area->child()->geometry(), QRect(0, 0, 400, 800)) << "the old zoom no longer moves the view";
    other.zoomTo(2, 0, 0);
    EXPECT_EQ(s.area->child()->geometry(), QRect(0, 0, 800, 1600));
    EXPECT_TRUE(feedLocked().value());
    // The other zoom still stands at 2, so the unlocking has to come from the area going away and
    // not from a change of scale.
    delete s.area;
    EXPECT_FALSE(feedLocked().value());
}

TEST(ZoomMap, TheFrameShowsThePartInViewAndFollowsTheFinger)
{
    ZoomState zoom;
    zoom.zoomTo(2, 0, 0);
    QWidget host;
    host.resize(160, 240);
    host.setStyleSheet("background:#202020");
    auto *map = new ZoomMap(&zoom, {}, 90, 160, &host);
    map->move(20, 20);
    host.show();
    EXPECT_EQ(map->size(), QSize(90 + 2 * ZoomMap::shadow, 160 + 2 * ZoomMap::shadow));
    const int m = ZoomMap::shadow;
    // At scale 2 the frame is half the map, 45 by 80. With the centre at 0.25 its corner falls on
    // the map's own corner, inside the shadow margin.
    EXPECT_EQ(map->frameRect(), QRectF(m, m, 45, 80));
    // A press sets the centre at once. The far corner asks for (1, 1), which the zoom clamps to
    // 0.75.
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(m + 90, m + 160));
    EXPECT_NEAR(zoom.cx(), 0.75, 1e-9);
    EXPECT_NEAR(zoom.cy(), 0.75, 1e-9);
    QTest::mouseMove(map, QPoint(m + 45, m + 80));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(m + 45, m + 80));
    // The middle of the map gives a centre of 0.5, so the frame starts at 45 - 22.5 = 22.5 across
    // and 80 - 40 = 40 down.
    EXPECT_EQ(map->frameRect(), QRectF(m + 22.5, m + 40, 45, 80));
    EXPECT_TRUE(test::saveShot(host, "videos", "zoom-map"));
}
