/*
 * Checks the shared video helpers and the zoom arithmetic through their values alone, with no
 * pointer input. The first tests cover the layout rule, the speed and time texts and the shared
 * settings, which outlive a single test: the order of the tests matters, and each one puts back
 * what it changes. The rest drive a ZoomState directly, with a centre given as fractions of the
 * video and pans given in view pixels. Its scale and centre feed a matrix that places the picture.
 */
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"
#include "util/I18n.h"

#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "support/VideoFakes.h"

// The inner widget is never given a size, so the answer has to come from its window. 500x900 fails
// although its shorter side is 500, because the 900 is asked of the width.
TEST(VideoState, WideLayoutNeeds900WideAnd500OnTheShorterSide)
{
    struct Case
    {
        int w, h;
        bool wide;
    } cases[] = {{900, 500, true}, {899, 1000, false}, {1200, 499, false}, {1920, 1080, true}, {900, 900, true},
                 {500, 900, false}};
    for (const Case &c : cases) {
        QWidget window;
        window.resize(c.w, c.h);
        auto *inner = new QWidget(&window);
        EXPECT_EQ(isWideLayout(inner), c.wide) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(isWideLayout(nullptr));
}

TEST(VideoState, SpeedTextFollowsTheLanguageAndClockTruncates)
{
    test::await(I18n::set("pt"));
    EXPECT_EQ(speedText(1.0), "1,0x");
    EXPECT_EQ(speedText(1.5), "1,5x");
    // 2.25 is exact in binary, so this is a true tie and it has to round up rather than to 2,2.
    EXPECT_EQ(speedText(2.25), "2,3x"); // zoom scales are written the same way, one decimal
    test::await(I18n::set("es"));
    EXPECT_EQ(speedText(0.5), "0,5x");
    test::await(I18n::set("en"));
    EXPECT_EQ(speedText(1.0), "1.0x");
    EXPECT_EQ(speedText(1.5), "1.5x");
    test::await(I18n::set("pt"));

    // Part seconds are cut, so 59900 stays at 0:59. Minutes never roll over into hours: 4503000 ms
    // is 75 minutes and 3 seconds, written 75:03. Negative times read as zero.
    struct Case
    {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0:00"},         {7000, "0:07"},        {59900, "0:59"},   {65000, "1:05"},
                 {3600000, "60:00"}, {4503000, "75:03"},   {-2000, "0:00"},   {999, "0:00"}};
    for (const Case &c : cases)
        EXPECT_EQ(clock(c.ms), c.text) << c.ms;
}

// The first checks hold only while no earlier test in the same run has left one of these values
// changed.
TEST(VideoState, SharedValuesStartAsTheRunStartsAndTellTheirListeners)
{
    EXPECT_EQ(videoSpeed().value(), 1.0);
    EXPECT_FALSE(videoMuted().value());
    EXPECT_FALSE(videoClean().value());
    EXPECT_FALSE(videoSidePanel().value());
    EXPECT_FALSE(feedLocked().value());
    EXPECT_EQ(videosChanged().value(), 0);
    EXPECT_EQ(std::vector<double>(videoSpeeds.begin(), videoSpeeds.end()), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));

    QSignalSpy speed(&videoSpeed(), &RealValue::changed);
    videoSpeed().set(1.5);
    // Setting the value it already holds must stay silent. The count is read before the speed goes
    // back to 1.0, which is a change too.
    videoSpeed().set(1.5);
    EXPECT_EQ(speed.count(), 1);
    videoSpeed().set(1.0);

    // The stage is dark in theater mode whatever the member's theme.
    EXPECT_TRUE(stagePalette().isDark());
    videoTheater().set(true);
    EXPECT_TRUE(stagePalette().isDark());
    videoTheater().set(false);

    // The comment focus goes to the attached input only, and only while that input lives.
    QWidget window;
    auto *input = new QWidget(&window);
    input->setFocusPolicy(Qt::StrongFocus);
    window.show();
    EXPECT_FALSE(commentFocus().requestFocus());
    commentFocus().attach(input);
    EXPECT_TRUE(commentFocus().requestFocus());
    // Detaching a widget that is not the attached one must leave the target alone.
    commentFocus().detach(new QWidget(&window));
    EXPECT_EQ(commentFocus().target(), input);
    // The input goes without a detach, so the focus holder has to notice the deletion itself
    // instead of keeping a dangling pointer.
    delete input;
    EXPECT_FALSE(commentFocus().requestFocus());
}

namespace {

QPointF centre(const ZoomState &z) { return {z.cx(), z.cy()}; }

} // namespace

// At scale s the view shows 1/s of the video, so the centre must lie between 0.5/s and 1 - 0.5/s.
// At scale 2 that is 0.25 to 0.75, and at scale 1 only 0.5 is left.
TEST(ZoomState, ScaleAndCentreStayInsideTheVideo)
{
    struct Case
    {
        const char *what;
        std::function<void(ZoomState &)> run;
        double scale;
        // A zoom about f moves the centre c to f + (c - f) * old / new: for the right edge, 1 -
        // 0.5 / 2 = 0.75. A pan divides by view size and scale: 100 / 400 / 2 = 0.125, hence
        // 0.375. A zero width drops the whole pan, its vertical part included, while a NaN drops
        // only its own axis.
        QPointF centre;
    } cases[] = {
        {"beyond 4", [](ZoomState &z) { z.zoomTo(8); }, 4, {0.5, 0.5}},
        {"below 1", [](ZoomState &z) { z.zoomTo(2, 0.9, 0.1); z.zoomTo(0.5); }, 1, {0.5, 0.5}},
        {"focal right edge", [](ZoomState &z) { z.zoomTo(2, 1, 0.5); }, 2, {0.75, 0.5}},
        {"focal top left", [](ZoomState &z) { z.zoomTo(4, 0, 0); }, 4, {0.125, 0.125}},
        {"centre on a corner", [](ZoomState &z) { z.zoomTo(2); z.centerOn(0, 1); }, 2, {0.25, 0.75}},
        {"centre beyond", [](ZoomState &z) { z.zoomTo(2); z.centerOn(-3, 7); }, 2, {0.25, 0.75}},
        {"centre at scale 1", [](ZoomState &z) { z.centerOn(0.1, 0.9); }, 1, {0.5, 0.5}},
        {"pan right moves the picture right", [](ZoomState &z) { z.zoomTo(2); z.panBy({100, 0}, {400, 800}); },
         2, {0.375, 0.5}},
        {"pan past the edge", [](ZoomState &z) { z.zoomTo(2); z.panBy({-5000, 5000}, {400, 800}); }, 2, {0.75, 0.25}},
        {"pan at 1.001", [](ZoomState &z) { z.zoomTo(1.001); z.panBy({100, 100}, {400, 800}); }, 1.001, {0.5, 0.5}},
        {"pan without a size", [](ZoomState &z) { z.zoomTo(2); z.panBy({100, 100}, {0, 800}); }, 2, {0.5, 0.5}},
        {"not a number", [](ZoomState &z) { z.zoomTo(2); z.centerOn(std::nan(""), 0.3); }, 2, {0.5, 0.3}},
    };
    for (const Case &c : cases) {
        ZoomState z;
        c.run(z);
        EXPECT_DOUBLE_EQ(z.scale(), c.scale) << c.what;
        EXPECT_NEAR(z.cx(), c.centre.x(), 1e-9) << c.what;
        EXPECT_NEAR(z.cy(), c.centre.y(), 1e-9) << c.what;
        EXPECT_GE(z.cx(), 0.5 / z.scale() - 1e-12) << c.what;
        EXPECT_LE(z.cx(), 1 - 0.5 / z.scale() + 1e-12) << c.what;
    }
}

TEST(ZoomState, ZoomKeepsTheFocalPointAndTheMatrixDrawsTheCentreInTheMiddle)
{
    ZoomState z;
    const QSizeF view(400, 800);
    z.zoomTo(1.5, 0.3, 0.7);
    const QTransform before = z.matrix(view);
    // The content point under the focal point, before and after a further zoom about it.
    const QPointF focalView(0.3 * 400, 0.7 * 800);
    // The first zoom started from the centred picture at scale 1, so this comes out as (120, 560)
    // again, the focal point itself.
    const QPointF content = before.inverted().map(focalView);
    z.zoomTo(3, 0.3, 0.7);
    EXPECT_NEAR((z.matrix(view).map(content) - focalView).manhattanLength(), 0, 1e-6);
    // The centre's content point lands on the view's centre.
    const QPointF c(z.cx() * 400, z.cy() * 800);
    EXPECT_NEAR((z.matrix(view).map(c) - QPointF(200, 400)).manhattanLength(), 0, 1e-6);
    EXPECT_TRUE(QTransform().isIdentity());
    EXPECT_TRUE(ZoomState().matrix(view).isIdentity());
}

TEST(ZoomState, ResetTellsOnlyOnAChangeAndJustMovedUses350WholeMilliseconds)
{
    test::ManualVideoClock clock;
    ZoomState z;
    QSignalSpy changes(&z, &ZoomState::changed);
    z.reset();
    EXPECT_EQ(changes.count(), 0) << "already at scale 1 and centred";
    z.zoomTo(2, 0.2, 0.2);
    z.reset();
    // One signal for the zoom and one for the reset that undid it.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(centre(z), QPointF(0.5, 0.5));
    z.zoomTo(1); // a zoom always tells, even without a change
    EXPECT_EQ(changes.count(), 3);

    // The zooms above do not count as moves; only markMoved starts the interval. The manual clock
    // stands still between calls to advance, which makes the 349 and 350 limits exact.
    EXPECT_FALSE(z.justMoved());
    z.markMoved();
    EXPECT_TRUE(z.justMoved());
    clock.advance(349);
    EXPECT_TRUE(z.justMoved());
    clock.advance(1);
    EXPECT_FALSE(z.justMoved());
}
