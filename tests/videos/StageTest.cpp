/*
 * Checks the dark stage around a video: the sheet that picks the playback speed, the blurred cover
 * behind the picture, and the round buttons with the palette they inherit. The widgets are judged
 * partly by their state and partly by the pixels they paint, so several checks grab an image and
 * measure colours in it. Speed, theater mode and theme are values shared by the whole process. The
 * tests therefore set a known start where they need one and put the usual value back at the end.
 */
#include "Navigator.h"
#include "RootHost.h"
#include "activity/videos/Stage.h"
#include "component/VideoControls/SpeedSheet.h"
#include "component/VideoControls/VideoState.h"
#include "util/AppTheme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// The task is handed out by reference because it lasts as long as the sheet is open, and the
// caller awaits it after a pick. The options are looked up again at each poll, since the page that
// holds them may not be on top yet. If none turn up within 3 seconds the result is null.
SpeedOptions *openSpeedSheet(RootHost &root, QCoro::Task<void> &out)
{
    out = showSpeedSheet(root.navigator());
    SpeedOptions *options = nullptr;
    test::waitUntil([&] {
        options = root.navigator()->top() ? root.navigator()->top()->findChild<SpeedOptions *>() : nullptr;
        return options && options->isVisible();
    }, 3000);
    return options;
}

// The mean colour of a picture's middle.
QColor middle(const QImage &img)
{
    // Takes the middle half in both directions, so the edges do not count, and lets smooth scaling
    // to a single pixel do the averaging.
    const QImage small = img.copy(img.width() / 4, img.height() / 4, img.width() / 2, img.height() / 2)
                             .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

// Sums the differences of the three channels: 0 for equal colours, 765 between black and white.
// The limits of 20 and 3 used below are on this scale.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(SpeedSheet, MarksTheCurrentSpeedAndAPickHoldsForEveryVideoOfTheRun)
{
    auto root = test::shownRoot(1);
    videoSpeed().set(1.0);
    // An already finished task, there only so that a variable exists for the helper to assign the
    // real one to.
    QCoro::Task<void> sheet = []() -> QCoro::Task<void> { co_return; }();
    SpeedOptions *options = openSpeedSheet(*root, sheet);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->height(), 4 * SpeedOptions::rowHeight);
    // The sheet's frame is dark whatever the member's theme.
    EXPECT_TRUE(ZomlyPalette::of(options).isDark());
    // Grabbed before any click, because the pick closes the sheet. The rows are searched in this
    // one image.
    const QImage shot = root->grab().toImage();
    EXPECT_TRUE(test::saveShot(*root, "videos", "speed-sheet"));
    // The row of 1.0 is drawn in the accent orange with the check; the others are not.
    const QPoint at = options->mapTo(root.get(), options->rowRect(1).topLeft());
    // Looks at each pixel of the row, as the label and the check cover only a small part of it.
    // The coordinates are mapped to the root because the image shows the whole window, and the
    // colour ranges leave room for smoothed edges.
    auto hasOrange = [&](int row) {
        const QPoint base = options->mapTo(root.get(), options->rowRect(row).topLeft());
        for (int y = base.y(); y < base.y() + SpeedOptions::rowHeight; ++y)
            for (int x = base.x(); x < base.x() + options->width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 230 && c.green() > 100 && c.green() < 140 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasOrange(1)) << at.x();
    EXPECT_FALSE(hasOrange(0));
    EXPECT_FALSE(hasOrange(2));

    QTest::mouseClick(options, Qt::LeftButton, {}, options->rowRect(2).center());
    // The task ends when the sheet has closed, so the depth is back to 1 afterwards. The old
    // options pointer must not be used again, and the second opening fetches a new one.
    test::await(std::move(sheet));
    EXPECT_EQ(videoSpeed().value(), 1.5);
    EXPECT_EQ(root->navigator()->depth(), 1);

    // Opened again it shows the new choice.
    options = openSpeedSheet(*root, sheet);
    ASSERT_TRUE(options);
    QTest::mouseClick(options, Qt::LeftButton, {}, options->rowRect(0).center());
    test::await(std::move(sheet));
    EXPECT_EQ(videoSpeed().value(), 0.5);
    videoSpeed().set(1.0);
}

TEST(VideoAmbient, BlursTheCoverOncePerPictureAndSizeAndFadesItByThePalette)
{
    StandIn *si = test::freshService();
    ASSERT_TRUE(si);
    const QString cover = si->baseUrl() + "/file/video/danca.jpg";
    QWidget host;
    host.resize(640, 400);
    auto *ambient = new VideoAmbient(cover, &host);
    ambient->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return ambient->hasPicture(); }));
    // Read once the picture has arrived but before the grabs. The counter is shared by all
    // instances, so only its growth says anything, and the growth shows that the blur is made when
    // painting and not when loading.
    const int before = VideoAmbient::blurs();
    ambient->grab();
    ambient->grab();
    EXPECT_EQ(VideoAmbient::blurs(), before + 1) << "painted twice at one size, blurred once";
    EXPECT_TRUE(test::saveShot(host, "videos", "ambient-wide"));
    // A new size makes the kept blur unusable, so the next paint makes exactly one more.
    ambient->setGeometry(0, 0, 360, 640);
    host.resize(360, 640);
    ambient->grab();
    EXPECT_EQ(VideoAmbient::blurs(), before + 2);
    EXPECT_TRUE(test::saveShot(host, "videos", "ambient-narrow"));
    EXPECT_TRUE(ambient->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The picture shows through in the middle; without one the plain stage background stays.
    const QColor lit = middle(ambient->grab().toImage());
    ambient->setUrl({});
    // An empty address takes the picture away, which leaves the bare background to compare with.
    // The difference must be clear, not just a rounding error.
    const QColor plain = middle(ambient->grab().toImage());
    EXPECT_GT(distance(lit, plain), 20);
    EXPECT_LE(distance(plain, ZomlyPalette::dark().bg), 3);
    // A cover that fails to load draws nothing over the background.
    ambient->setUrl(si->baseUrl() + "/file/video/none.jpg");
    // There was no picture before and there must be none after, so no change can be waited for. A
    // fixed pause gives the failed load time to come back.
    QTest::qWait(200);
    EXPECT_FALSE(ambient->hasPicture());
    EXPECT_LE(distance(middle(ambient->grab().toImage()), ZomlyPalette::dark().bg), 3);
}

TEST(StageButtons, RoundActionsAndSideButtonsRunTheirActionOnATap)
{
    QWidget host;
    host.resize(420, 200);
    auto *buttons = new QWidget;
    // The palette given here reaches the widgets placed inside, which is why the buttons are dark
    // without being told so themselves.
    auto *world = new StageWorld(&ZomlyPalette::dark(), buttons, &host);
    world->setGeometry(host.rect());
    auto *row = new QHBoxLayout(buttons);
    int liked = 0, shared = 0, side = 0;
    auto *like = new RoundAction({Icon(0xe87d), QStringLiteral("1,2 mil"), QStringLiteral("Curtir (L)"),
                                  VideoColors::pink(), [&] { ++liked; }, false});
    auto *share = new RoundAction({Icon(0xe15e), QStringLiteral("Compartilhar"), QStringLiteral("Compartilhar"),
                                   std::nullopt, [&] { ++shared; }, true});
    // Neither a label nor an action is given. The tap further down shows that an empty action is
    // skipped and not called.
    auto *more = new RoundAction({Icon(0xe5d4), std::nullopt, QStringLiteral("Mais opções"), std::nullopt, {}, false});
    auto *heart = new SideButton({Icon(0xe87d), QStringLiteral("230"), VideoColors::pink(), [&] { ++side; }, false});
    row->addWidget(like);
    row->addWidget(share);
    row->addWidget(more);
    row->addWidget(heart);
    host.setStyleSheet("background:#0B0B10");
    host.show();
    EXPECT_EQ(like->sizeHint().width(), 64);
    EXPECT_LT(more->sizeHint().height(), like->sizeHint().height()) << "no label, no room for one";
    EXPECT_EQ(like->toolTip(), "Curtir (L)");
    EXPECT_TRUE(ZomlyPalette::of(like).isDark());
    QTest::mouseClick(like, Qt::LeftButton);
    QTest::mouseClick(share, Qt::LeftButton);
    QTest::mouseClick(more, Qt::LeftButton); // no action: nothing to run
    QTest::mouseClick(heart, Qt::LeftButton);
    EXPECT_EQ(liked, 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(side, 1);
    EXPECT_TRUE(test::saveShot(host, "videos", "stage-buttons"));

    // Without a palette of its own the stage follows the member's theme.
    auto *follow = new StageWorld(nullptr, nullptr, &host);
    EXPECT_EQ(ZomlyPalette::of(follow).isDark(), AppTheme::instance().isDark());
    test::await(AppTheme::instance().set(ThemeMode::light));
    EXPECT_FALSE(ZomlyPalette::of(follow).isDark());
    EXPECT_TRUE(ZomlyPalette::of(like).isDark()) << "a stage with a palette keeps it";
    EXPECT_FALSE(stagePalette().isDark());
    videoTheater().set(true);
    EXPECT_TRUE(stagePalette().isDark()) << "theater is dark in the light theme too";
    videoTheater().set(false);
    // The theme belongs to the whole process, so later tests get the dark one back.
    test::await(AppTheme::instance().set(ThemeMode::dark));
}
