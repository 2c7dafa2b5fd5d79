// The video page on a fake player and a hand-driven clock: when it plays, the view report, like, the menus,
// removal, caption editing, the layouts' geometry, the controls and the keys.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/videos/Stage.h"
#include "activity/videos/VideoPost.h"
#include "component/LiveParts/LiveFocus.h"
#include "component/VideoControls/Controls.h"
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"
#include "util/Api.h"
#include "util/AppTheme.h"
#include "util/I18n.h"
#include "util/Session.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include "support/ScreenUtil.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "support/VideoFakes.h"

using test::FakeVideoPlayer;

namespace {

// The counts differ on purpose from those the service answers with (likes 5 against 231, views 10
// against 1521), so a test can tell a local change from a server reply. The mine flag is separate
// from the author, who stays member 5.
QJsonObject clip(int id = 101, bool mine = false)
{
    return QJsonObject{{"id", id},
                       {"url", QStringLiteral("http://127.0.0.1:1/file/video/praia.mp4")},
                       {"coverUrl", QString()},
                       {"width", 360},
                       {"height", 640},
                       {"caption", QStringLiteral("Fim de tarde")},
                       {"views", 10},
                       {"likes", 5},
                       {"liked", false},
                       {"comments", 2},
                       {"isMine", mine},
                       {"shareUrl", QStringLiteral("https://zomly.com.br/v/101")},
                       {"author", QJsonObject{{"id", 5}, {"nickname", "Luna Alves"}, {"username", "luna"}}}};
}

// Resets the shared short-video settings around each test.
struct Settings
{
    // The settings are shared by the whole process, so they are reset on both sides. The
    // destructor also runs when a failed ASSERT leaves the test early, so one test's speed or
    // theater mode doesn't reach the next.
    Settings() { clear(); }
    ~Settings() { clear(); }
    static void clear()
    {
        videoSpeed().set(1.0);
        videoMuted().set(false);
        videoTheater().set(false);
        videoClean().set(false);
        videoSidePanel().set(false);
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
    }
};

// Member order matters. The clock and the fake player factory are in place before the window and
// the post are built, and members are destroyed in reverse, so both outlast the window.
struct Page
{
    Settings settings;
    test::ManualVideoClock clock;
    FakeVideoPlayer::Install fakes;
    StandIn *si = test::freshService();
    std::unique_ptr<RootHost> root = test::shownRoot(1);
    int removed = 0;
    // The counter keeps rising over the process's life, so tests compare it with this value
    // instead of with a fixed number.
    int changedBefore = videosChanged().value();
    QPointer<VideoPost> post;

    explicit Page(QJsonObject video = clip(), bool active = true, QSize size = {480, 800})
    {
        Api::securityToken = "demo-member-ana";
        Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
        root->resize(size);
        if (si)
            si->clearLog();
        // The page gets its own shared copy of the video; tests read changes back through
        // post->video(), not from the object they passed in.
        post = new VideoPost({.video = std::make_shared<QJsonObject>(video),
                              .active = active,
                              .onRemoved = [this] { ++removed; }});
        root->navigator()->push(post);
        QCoreApplication::processEvents();
    }
    // The two hooks are static and may refer to a test's locals, so they are cleared first. The
    // post is deleted while the window still exists; if the navigator has already destroyed it,
    // the guarded pointer is null and the delete does nothing.
    ~Page()
    {
        VideoPost::pickOption = nullptr;
        VideoPost::askCaption = nullptr;
        delete post.data();
        Api::securityToken.reset();
        Session::instance().user.reset();
    }
    // The fake's start steps run on the hand-driven clock.
    bool ready()
    {
        // Advancing by 0 runs what is due without moving the time, so getting ready uses up none
        // of the two seconds before the view report.
        return test::waitUntil([this] {
            clock.advance(0);
            return post->ready();
        }, 5000);
    }
    // The cast holds because the installed factory makes fakes. An inactive page has no
    // controller, so call this after ready().
    FakeVideoPlayer *player() const { return static_cast<FakeVideoPlayer *>(post->controller()); }
    // Entries can be null once a player is deleted, and a released player may still exist as an
    // object; neither counts as alive.
    int alive() const
    {
        int n = 0;
        for (const auto &p : FakeVideoPlayer::made())
            if (p && !p->released())
                ++n;
        return n;
    }
    QJsonArray log(const QString &path) const { return si->log(path); }
    // The control bar's fade has ended (for pictures).
    void settled()
    {
        // The bar carries a graphics effect while it fades, so its absence marks the end. A
        // timeout isn't reported, since this serves pictures and not checks.
        QWidget *bar = post->findChild<QWidget *>("videoControlBar");
        test::waitUntil([bar] { return !bar->graphicsEffect(); }, 2000);
    }
    // Goes straight to the shared key handler, without depending on which widget has the focus.
    // The result tells whether the key was taken. Text is passed separately because some keys are
    // told apart by it, such as "<" and ">".
    bool key(int key, const QString &text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        return VideoScreen::handleKey(&e);
    }
};

} // namespace

TEST(VideoPostPlayback, ActivePlaysInactiveHasNoPlayerAndUrlLessNeverStarts)
{
    {
        Page pg;
        ASSERT_TRUE(pg.ready());
        EXPECT_TRUE(pg.player()->value().playing);
        EXPECT_TRUE(pg.player()->value().looping);
        EXPECT_EQ(pg.player()->kind(), VideoPlayer::Kind::network);
        // At speed 1.0 the speed call is not made.
        EXPECT_FALSE(pg.player()->calls.join(',').contains("speed"));
    }
    {
        // Three seconds go by on the clock to show that an inactive page doesn't create a player
        // later either.
        Page pg(clip(), false);
        pg.clock.advance(3000);
        EXPECT_EQ(pg.post->controller(), nullptr);
        EXPECT_TRUE(FakeVideoPlayer::made().isEmpty());
    }
    {
        QJsonObject bad = clip();
        bad.remove("url");
        bad.insert("likes", QStringLiteral("many")); // a text count counts as absent
        bad.remove("author");
        Page pg(bad);
        pg.clock.advance(3000);
        EXPECT_TRUE(FakeVideoPlayer::made().isEmpty());
        // A missing url is not a playback failure: the page just has nothing to start. A missing
        // author likewise gives an empty name.
        EXPECT_FALSE(pg.post->failed());
        EXPECT_EQ(VideoPost::shownName(pg.post->author()), QString());
    }
}

TEST(VideoPostPlayback, ActiveInactiveActiveWithinTheFirstWaitEndsWithOnePlayer)
{
    test::FakeScript slow;
    slow.initMs = 500;
    // Starts inactive so that no player is made before the slow factory is installed on the next
    // line.
    Page pg(clip(), false);
    FakeVideoPlayer::Install fakes(slow);
    pg.post->setActive(true);
    ASSERT_TRUE(test::waitUntil([] { return FakeVideoPlayer::made().size() >= 1; }, 3000));
    // The first player is still in its 500 ms start here. Leaving and coming back must give it up
    // and make a second one, not wait for the first.
    pg.post->setActive(false);
    pg.post->setActive(true);
    ASSERT_TRUE(test::waitUntil([] { return FakeVideoPlayer::made().size() >= 2; }, 3000));
    // 600 ms is past both players' start, so an abandoned start that went on would show up now.
    // One player may remain unreleased, and it has to be the newest.
    pg.clock.advance(600);
    ASSERT_TRUE(pg.ready());
    EXPECT_EQ(pg.alive(), 1);
    EXPECT_EQ(pg.post->controller(), FakeVideoPlayer::made().last().data());
}

TEST(VideoPostPlayback, PausesUnderCoversAndWhenNotResumedUnlessPausedByTheMember)
{
    Page pg;
    ASSERT_TRUE(pg.ready());
    ASSERT_TRUE(pg.player()->value().playing);
    LiveFocus::cover();
    EXPECT_FALSE(pg.player()->value().playing);
    LiveFocus::uncover();
    EXPECT_TRUE(pg.player()->value().playing);

    // Feeds the state change in at the platform layer, as the window system would; processing
    // events makes sure it has been delivered before the check.
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pg.player()->value().playing);
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pg.player()->value().playing);

    // A pause by the member outlasts a cover coming and going; uncovering resumes just what the
    // cover had paused.
    pg.post->togglePause();
    LiveFocus::cover();
    LiveFocus::uncover();
    EXPECT_FALSE(pg.player()->value().playing);
}

TEST(VideoPostPlayback, AViewerPageTakesTheCoverCountItFirstPlayedAt)
{
    LiveFocus::cover(); // the viewer over the feed
    Page pg;
    ASSERT_TRUE(pg.ready());
    EXPECT_TRUE(pg.player()->value().playing);
    LiveFocus::cover(); // a sheet over the viewer
    EXPECT_FALSE(pg.player()->value().playing);
    LiveFocus::uncover();
    EXPECT_TRUE(pg.player()->value().playing);
}

TEST(VideoPostView, ReportsOneViewTwoSecondsAfterReadyAndNoneWhenSwipedAwayFirst)
{
    Page pg;
    ASSERT_TRUE(pg.si);
    ASSERT_TRUE(pg.ready());
    // The checks sit on both sides of the two-second mark: at 1900 ms nothing is sent, at 2100 ms
    // one report is.
    pg.clock.advance(1900);
    EXPECT_EQ(pg.log("/video/101/view").size(), 0);
    pg.clock.advance(200);
    ASSERT_TRUE(test::waitUntil([&] { return pg.log("/video/101/view").size() == 1; }, 5000));
    // The number comes from the service's reply, which replaces the local 10; adding one locally
    // would give 11.
    ASSERT_TRUE(test::waitUntil([&] { return pg.post->video().value("views").toInt() == 1521; }, 5000));
    // Becoming current again on the same page state reports nothing more.
    pg.post->setActive(false);
    // Coming back starts playback afresh and the clock runs past two seconds again, but the page
    // remembers that it has reported.
    pg.post->setActive(true);
    ASSERT_TRUE(pg.ready());
    pg.clock.advance(3000);
    QTest::qWait(100);
    EXPECT_EQ(pg.log("/video/101/view").size(), 1);

    Page away;
    ASSERT_TRUE(away.ready());
    away.clock.advance(1500);
    // Leaving at 1500 ms cancels the report instead of putting it off, so the 3000 ms that follow
    // send nothing.
    away.post->setActive(false);
    away.clock.advance(3000);
    QTest::qWait(100);
    EXPECT_EQ(away.log("/video/101/view").size(), 0);
}

TEST(VideoPostLike, OptimisticThenServerCountAndRollbackOnFailure)
{
    Page pg;
    ASSERT_TRUE(pg.si);
    // The call changes the page before its first wait, so the new state can be read while the
    // request is still open: 5 likes become 6.
    auto like = pg.post->like();
    EXPECT_TRUE(pg.post->video().value("liked").toBool()); // at once, before the reply
    EXPECT_EQ(pg.post->video().value("likes").toInt(), 6);
    test::await(std::move(like));
    EXPECT_EQ(pg.post->video().value("likes").toInt(), 231); // the service's count of the seed
    EXPECT_EQ(pg.log("/video/101/like").size(), 1);

    // The video is liked by now, so the next like() is an unlike and sends DELETE. The scripted
    // 500 must bring back both the flag and the count of 231, and the error's message is shown as
    // a notice.
    pg.si->scriptJson("DELETE", "/video/101/like", 500, QJsonObject{{"$error", QJsonObject{{"msg", "Falhou."}}}});
    test::await(pg.post->like());
    EXPECT_TRUE(pg.post->video().value("liked").toBool());
    EXPECT_EQ(pg.post->video().value("likes").toInt(), 231);
    EXPECT_EQ(test::noticeText(*pg.root), QStringLiteral("Falhou."));

    // A double tap on a liked video shows the heart and sends nothing.
    pg.si->clearLog();
    pg.post->doubleTap();
    EXPECT_TRUE(pg.post->heart());
    QTest::qWait(50);
    EXPECT_EQ(pg.log("/video/101/like").size(), 0);
    pg.clock.advance(VideoPost::heartMs + 10);
    EXPECT_FALSE(pg.post->heart());
}

TEST(VideoPostOptions, MenusByMineStaffAndOther)
{
    // Ownership goes before staff rights: with both flags the menu is the owner's, without
    // "report". Staff get "delete" on others' videos but not "edit".
    const struct
    {
        bool mine, staff;
        QStringList choices;
    } cases[] = {
        {true, false, {"edit", "delete", "share", "speed"}},
        {false, true, {"delete", "report", "share", "speed"}},
        {false, false, {"report", "share", "speed"}},
        {true, true, {"edit", "delete", "share", "speed"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VideoPost::optionChoices(c.mine, c.staff), c.choices) << c.mine << c.staff;

    // The page asks with the member's own flags.
    Page pg(clip(105, true));
    QStringList asked;
    // Stands in for the menu: it records the offered choices and returns an invalid value, meaning
    // nothing was picked, so options() ends without removing the video.
    VideoPost::pickOption = [&](QWidget *, QStringList choices) -> QCoro::Task<QVariant> {
        asked = choices;
        co_return QVariant();
    };
    test::await(pg.post->options());
    EXPECT_EQ(asked, (QStringList{"edit", "delete", "share", "speed"}));
    EXPECT_EQ(pg.removed, 0);
}

TEST(VideoPostOptions, DeleteConfirmedRemovesAndRaisesVideosChanged)
{
    Page pg(clip(105, true));
    ASSERT_TRUE(pg.si);
    VideoPost::pickOption = [](QWidget *, QStringList) -> QCoro::Task<QVariant> { co_return QStringLiteral("delete"); };
    // Kept running because it stops at the confirmation dialog. Awaiting it here would block, as
    // the button is pressed further down.
    auto run = pg.post->options();
    // The confirmation dialog: press "Apagar".
    QPushButton *ok = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget *top = pg.root->navigator()->top();
        ok = top ? top->findChild<QPushButton *>("ok") : nullptr;
        return ok != nullptr;
    }, 3000));
    ok->click();
    test::await(std::move(run));
    EXPECT_EQ(pg.log("/video/105").size(), 1);
    EXPECT_EQ(pg.removed, 1);
    // One deletion raises the signal once, which other screens can watch to learn that their lists
    // are out of date.
    EXPECT_EQ(videosChanged().value(), pg.changedBefore + 1);
    EXPECT_EQ(test::noticeText(*pg.root), QStringLiteral("Vídeo apagado."));
}

TEST(VideoPostOptions, CaptionIsSentAsTypedEvenWhenUnchanged)
{
    Page pg(clip(105, true));
    ASSERT_TRUE(pg.si);
    // The first text equals the current caption and must still be sent. The second has spaces at
    // both ends, which must reach the service and the page untrimmed.
    for (const QString &typed : {QStringLiteral("Fim de tarde"), QStringLiteral("  novo  ")}) {
        // The text is captured by value, and the closure stays stored in the hook while its
        // coroutine runs, so the capture remains valid until the answer is given.
        VideoPost::askCaption = [typed](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return typed; };
        pg.si->clearLog();
        test::await(pg.post->editCaption());
        const QJsonArray log = pg.log("/video/105");
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(test::loggedBody(log[0]).value("caption").toString(), typed);
        EXPECT_EQ(pg.post->video().value("caption").toString(), typed);
    }
}

TEST(VideoPostLayout, WideCardGeometry)
{
    // The band is 696 high: 800 less 64 above and 40 below. A portrait card is then 696 * 0.5625 =
    // 391.5 wide. The 80 is the actions column of 64 plus its gap of 16, so card and column are
    // centred as one block, with x = (1280 - 391.5 - 80) / 2 = 404.25.
    const struct
    {
        double w, h, aspect;
        bool theater;
        QRectF card;
    } cases[] = {
        // Portrait fills the band's height; card and actions centred together.
        {1280, 800, 0.5625, false, {(1280 - 391.5 - 80) / 2, 64, 391.5, 696}},
        // Landscape is bound by the width.
        {1000, 800, 16.0 / 9, false, {(1000 - 768 - 80) / 2, (696 - 432) / 2.0 + 64, 768, 432}},
        // Theater fills the page in one direction.
        {1280, 800, 16.0 / 9, true, {0, (800 - 720) / 2.0, 1280, 720}},
        // No size: 9:16.
        {1280, 800, 0, false, {(1280 - 391.5 - 80) / 2, 64, 391.5, 696}},
        // The floors of 120 x 160.
        {100, 100, 0.5625, false, {(100 - 90 - 80) / 2.0, 64, 90, 160}},
    };
    // The floors win over the page size: at 100 x 100 the card is 160 high and 90 wide, so x comes
    // out as -35 and the block runs over both sides. The coordinates are fractional, hence the
    // tolerance.
    for (const auto &c : cases) {
        const VideoPost::WideBox b = VideoPost::wideBox(c.w, c.h, c.aspect, c.theater);
        EXPECT_NEAR(b.card.x(), c.card.x(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(b.card.y(), c.card.y(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(b.card.width(), c.card.width(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(b.card.height(), c.card.height(), 0.01) << c.w << "x" << c.h;
        EXPECT_EQ(b.actions.isEmpty(), c.theater);
        if (!c.theater) {
            // The column starts 16 to the right of the card and shares its top and height; in
            // theater mode it is empty.
            EXPECT_EQ(b.actions, QRectF(b.card.right() + 16, b.card.top(), 64, b.card.height()));
        }
    }
}

TEST(VideoPostLayout, FitNamesViewsAndVisibility)
{
    // Phone: a landscape video is letterboxed, a portrait one fills.
    EXPECT_EQ(VideoPost::fitRect({1920, 1080}, {0, 0, 480, 800}, false), QRectF(0, 400 - 135, 480, 270));
    EXPECT_EQ(VideoPost::fitRect({1080, 1920}, {0, 0, 450, 800}, true), QRectF(0, 0, 450, 800));
    // A nickname made of spaces counts as none and falls back to the username. Without an author
    // the name is empty.
    const struct
    {
        QJsonObject author;
        QString name;
    } names[] = {
        {{{"nickname", "   "}, {"username", "luna"}}, "luna"},
        {{{"nickname", "Luna"}, {"username", "luna"}}, "Luna"},
        {{}, ""},
    };
    for (const auto &n : names)
        EXPECT_EQ(VideoPost::shownName(n.author), n.name);
    // The expected texts are Portuguese, so the language is set here and not taken from the
    // machine. A missing count reads as 0, which takes the plural.
    test::await(I18n::set("pt"));
    EXPECT_EQ(VideoPost::viewsText({{"views", 1}}), QStringLiteral("1 visualização"));
    EXPECT_EQ(VideoPost::viewsText({}), QStringLiteral("0 visualizações"));
    EXPECT_EQ(VideoPost::viewsText({{"views", 0}}), QStringLiteral("0 visualizações"));

    // Wide: only the progress line while playing without the mouse; pausing keeps the controls shown.
    Page pg(clip(), true, {1280, 800});
    ASSERT_TRUE(pg.ready());
    EXPECT_TRUE(pg.post->wideNow());
    EXPECT_FALSE(pg.post->controlsShown());
    EXPECT_TRUE(pg.post->findChild<QWidget *>("videoProgress")->isVisible());
    pg.post->togglePause();
    EXPECT_TRUE(pg.post->controlsShown());
    EXPECT_FALSE(pg.post->findChild<QWidget *>("videoProgress")->isVisible());
    pg.post->togglePause();
    // An open panel keeps the controls visible even though playback has resumed. Toggling another
    // name swaps the panel, and toggling the same name again closes it.
    pg.post->togglePop("speed");
    EXPECT_TRUE(pg.post->controlsShown());
    EXPECT_TRUE(pg.post->findChild<QWidget *>("videoPopPanel"));
    pg.settled();
    test::saveShot(*pg.root, "videos", "post-wide-speed-panel");
    pg.post->togglePop("zoom");
    pg.settled();
    test::saveShot(*pg.root, "videos", "post-wide-zoom-panel");
    pg.post->togglePop("zoom");
    pg.post->hold(true);
    EXPECT_TRUE(pg.post->controlsShown());
    pg.post->hold(false);
    // A drag on the control bar's seek bar holds playback only while the button is down.
    QWidget *seek = pg.post->findChild<QWidget *>("videoSeekBar");
    ASSERT_TRUE(seek);
    // The press begins the hold and the release ends it, so playback can't stay held after the
    // drag. The recorded seek shows that the drag reached the player.
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(4, seek->height() / 2));
    EXPECT_TRUE(pg.post->held());
    QTest::mouseMove(seek, QPoint(seek->width() / 2, seek->height() / 2));
    QTest::mouseRelease(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
    EXPECT_FALSE(pg.post->held());
    EXPECT_FALSE(pg.player()->seeks.isEmpty());
    // Theater: square card filling the page, no actions column.
    videoTheater().set(true);
    // The 9:16 clip is bound by the height here, so the card takes all 800 and the column beside
    // it goes away.
    EXPECT_FALSE(pg.post->findChild<QWidget *>("videoActions")->isVisible());
    EXPECT_EQ(pg.post->cardRect().height(), 800);
    pg.settled();
    test::saveShot(*pg.root, "videos", "post-wide-theater");
    videoTheater().set(false);
    pg.post->showFlash(QStringLiteral("+5 s"), 0.5);
    pg.settled();
    test::saveShot(*pg.root, "videos", "post-wide-flash");
}

TEST(VideoPostLayout, ALowWindowShrinksTheActionsColumnAndTheCardCornersAreSmooth)
{
    // The corner checks further down compare grey values and need a bright backdrop next to the
    // dark picture. The theme is shared, so it is put back to dark at the end, after the page is
    // gone.
    test::await(AppTheme::instance().set(ThemeMode::light));
    {
        // A wide window whose page is low, as in a framed stage.
        Page pg(clip(), true, {1280, 800});
        ASSERT_TRUE(pg.ready());
        ASSERT_TRUE(pg.post->wideNow());
        // Only the post is made lower; the window keeps its size.
        pg.post->setGeometry(0, 0, 1280, 360);
        QWidget *column = pg.post->findChild<QWidget *>("videoActions");
        ASSERT_TRUE(column && column->isVisible());
        EXPECT_LT(pg.post->actionsScale(), 1.0);
        QCoreApplication::processEvents();
        // Everything fits the column's box, centred, with the last action on its bottom edge.
        int bottom = 0;
        // Only direct children are looked at, because the geometry of deeper ones is relative to
        // their own parent and can't be compared with the column's box.
        for (QWidget *w : column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            EXPECT_TRUE(column->rect().contains(w->geometry())) << w->objectName().toStdString();
            EXPECT_LE(std::abs(w->geometry().center().x() - column->width() / 2), 1) << w->objectName().toStdString();
            bottom = std::max(bottom, w->geometry().bottom());
        }
        // The bottom of a QRect is its last row: in a column 200 high a flush child ends at 199.
        // The check leaves one more pixel for rounding.
        EXPECT_GE(bottom, column->height() - 2);
        test::saveShot(*pg.root, "videos", "post-wide-low");

        // On the light stage the card's rounded corners blend into the backdrop: partly covered pixels on the arc.
        const QImage img = pg.post->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect card = pg.post->cardRect();
        // Card positions are in logical pixels and the picture is in device pixels, so each
        // coordinate is multiplied: at a ratio of 2, x = 10 is read at 20.
        const qreal dpr = img.devicePixelRatio();
        int blended = 0;
        const int r = int(VideoPost::cardRadius);
        for (int y = 0; y < r; ++y)
            for (int x = 0; x < r; ++x) {
                const int g = qGray(img.pixel(int((card.left() + x) * dpr), int((card.top() + y) * dpr)));
                // Counts the in-between greys in the corner square. A hard cut would leave just
                // the bright backdrop and the dark picture, with next to nothing between 40 and
                // 200.
                blended += g > 40 && g < 200;
            }
        EXPECT_GE(blended, 6) << "the corner is cut without antialiasing";
        // Outside the arc the corner shows what lies beside the card (the backdrop and the card's shadow).
        const auto grey = [&](int x, int y) { return qGray(img.pixel(int(x * dpr), int(y * dpr))); };
        // Compares the card's outermost corner pixel with its neighbour just outside. A corner
        // filled with the card's own colour, or with black, would stand out by far more than 4
        // levels.
        EXPECT_LE(std::abs(grey(card.left(), card.top()) - grey(card.left() - 1, card.top())), 4);
        EXPECT_LE(std::abs(grey(card.right(), card.bottom()) - grey(card.right() + 1, card.bottom())), 4);

        pg.post->setGeometry(0, 0, 1280, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(pg.post->actionsScale(), 1.0) << "a tall window shows the actions at full size";
    }
    test::await(AppTheme::instance().set(ThemeMode::dark));
}

// A playing video repaints its card every frame; the backdrop under the card stays as painted.
TEST(VideoPostLayout, ANewFrameRepaintsThePictureAndNotThePageUnderTheCard)
{
    Page pg(clip(), true, {1280, 800});
    ASSERT_TRUE(pg.ready());
    ASSERT_TRUE(pg.post->wideNow());
    QWidget *surface = pg.post->findChild<QWidget *>("videoSurface");
    QWidget *backdrop = pg.post->findChild<VideoAmbient *>();
    ASSERT_TRUE(surface && backdrop && backdrop->isVisible());
    // Handles the paints left over from showing the page, so that they aren't counted below.
    QCoreApplication::processEvents();
    struct Paints : QObject
    {
        int n = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Counts the paint events on the way and returns false, so the widgets still receive
            // them and draw as usual.
            n += e->type() == QEvent::Paint;
            return false;
        }
    } pictures, under;
    surface->installEventFilter(&pictures);
    backdrop->installEventFilter(&under);
    for (int i = 0; i < 3; ++i) {
        emit pg.player()->frameChanged();
        QCoreApplication::processEvents();
    }
    // Qt may merge several repaint requests into one, so the picture is checked for at least one
    // paint, while the backdrop must get none at all.
    EXPECT_GE(pictures.n, 1);
    EXPECT_EQ(under.n, 0);
}

TEST(VideoPostLayout, PhoneAndCleanPieces)
{
    Page pg;
    ASSERT_TRUE(pg.ready());
    EXPECT_FALSE(pg.post->wideNow());
    // A piece that hasn't been created counts as not shown, so the same check covers missing and
    // hidden widgets.
    auto shown = [&](const char *name) {
        QWidget *w = pg.post->findChild<QWidget *>(name);
        return w && w->isVisible();
    };
    EXPECT_TRUE(shown("videoSide"));
    EXPECT_TRUE(shown("videoMeta"));
    EXPECT_FALSE(shown("speedChip")); // at 1.0 with no zoom the chips row is empty
    EXPECT_FALSE(shown("zoomChip"));
    videoSpeed().set(1.5);
    EXPECT_TRUE(shown("speedChip"));
    pg.post->zoom()->zoomTo(2);
    EXPECT_TRUE(shown("zoomChip"));
    test::saveShot(*pg.root, "videos", "post-phone");
    // Clean mode takes away the side actions and the caption block, so the row with the button
    // that brings them back has to be visible.
    videoClean().set(true);
    EXPECT_FALSE(shown("videoSide"));
    EXPECT_FALSE(shown("videoMeta"));
    EXPECT_TRUE(shown("videoCleanRow"));
    EXPECT_TRUE(shown("videoShowAll"));
    test::saveShot(*pg.root, "videos", "post-phone-clean");
}

TEST(VideoPostControls, SpeedStepsSkipsAndFlashes)
{
    Page pg;
    ASSERT_TRUE(pg.ready());
    test::await(I18n::set("pt"));
    // ">" three times from 1.0, then "<" from an unlisted speed.
    QList<double> seen;
    // The steps give 1.5, 2.0 and 2.0 again: the top speed is an end stop and doesn't wrap round.
    // The flash shows a decimal comma because of the language set above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pg.key(Qt::Key_Greater, ">"));
        seen << videoSpeed().value();
    }
    EXPECT_EQ(seen, (QList<double>{1.5, 2.0, 2.0}));
    EXPECT_EQ(pg.post->flash(), QStringLiteral("2,0x"));
    videoSpeed().set(1.25);
    EXPECT_TRUE(pg.key(Qt::Key_Less, "<"));
    // From the unlisted 1.25 a step down lands on 0.5, not on the nearer 1.0.
    EXPECT_EQ(videoSpeed().value(), 0.5);

    const struct
    {
        qint64 at;
        int key;
        qint64 target;
        // Skips move by 5000 ms and are kept within the clip: 3000 - 5000 is raised to 0, 8000 +
        // 5000 is cut to 9950, and 4000 + 5000 = 9000 passes unchanged. The back label uses a real
        // minus sign, not a hyphen.
        QString flash;
    } skips[] = {
        {3000, Qt::Key_Left, 0, QStringLiteral("\u22125 s")},
        {8000, Qt::Key_Right, 9950, QStringLiteral("+5 s")},
        {4000, Qt::Key_Right, 9000, QStringLiteral("+5 s")},
    };
    for (const auto &s : skips) {
        pg.player()->setPosition(s.at);
        // Cleared after the position is set, so the one seek counted below can only come from the
        // key.
        pg.player()->seeks.clear();
        EXPECT_TRUE(pg.key(s.key));
        ASSERT_EQ(pg.player()->seeks.size(), 1);
        EXPECT_EQ(pg.player()->seeks[0], s.target) << s.at;
        EXPECT_EQ(pg.post->flash(), s.flash);
        EXPECT_EQ(pg.post->flashX(), s.key == Qt::Key_Right ? 0.5 : -0.5);
    }

    // Two quick flashes: the second stays its full time.
    pg.post->showFlash("a");
    pg.clock.advance(500);
    pg.post->showFlash("b");
    // Now 800 ms after "a" and 300 ms after "b". The check after this one shows that a flash lasts
    // 760 ms at most, so the time of "a" is already over and its end must not have wiped out "b".
    pg.clock.advance(300);
    EXPECT_EQ(pg.post->flash(), QStringLiteral("b"));
    pg.clock.advance(460);
    EXPECT_EQ(pg.post->flash(), QString());
}

TEST(VideoPostControls, ATapPausesAfterTheDoubleClickWaitADoubleClickOnlyLikes)
{
    Page pg(clip(), true, {1280, 800});
    ASSERT_TRUE(pg.ready());
    ASSERT_TRUE(pg.si);
    auto *area = pg.post->findChild<ZoomArea *>();
    ASSERT_TRUE(area);
    const QPointF at(area->width() / 2.0, area->height() / 2.0);
    auto send = [&](QEvent::Type type) {
        // The last button argument is the state after the event, so a release reports no buttons
        // held, as Qt does for real input.
        QMouseEvent e(type, at, area->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &e);
    };
    // Slightly longer than the system's double-click time, so a pending tap is certain to be due
    // once the clock has moved this far.
    const int wait = QApplication::doubleClickInterval() + 10;
    // A single click waits out the double-click time before it pauses.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    EXPECT_FALSE(pg.post->paused());
    pg.clock.advance(wait);
    EXPECT_TRUE(pg.post->paused());
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    pg.clock.advance(wait);
    EXPECT_FALSE(pg.post->paused());
    // A double click as the window delivers it: press, release, press, double click, release.
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send(type);
    EXPECT_TRUE(pg.post->heart());
    // Both releases could have led to a pause: the first must have its pending tap cancelled by
    // the second click, and the last must not start a new one. Waiting out the interval would
    // expose either.
    pg.clock.advance(wait);
    EXPECT_FALSE(pg.post->paused()) << "the release ending a double click paused the video";
    EXPECT_TRUE(pg.post->video().value("liked").toBool());
    // The next single click is a tap again.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    pg.clock.advance(wait);
    EXPECT_TRUE(pg.post->paused());
}

TEST(VideoPostControls, KeyTableAndTheEscapeChain)
{
    Page pg(clip(), true, {1280, 800});
    ASSERT_TRUE(pg.ready());
    ASSERT_TRUE(pg.si);
    EXPECT_TRUE(pg.key(Qt::Key_Space, " "));
    EXPECT_TRUE(pg.post->paused());
    EXPECT_TRUE(pg.key(Qt::Key_Space, " "));
    EXPECT_FALSE(pg.post->paused());
    // The rows build on each other, each starting from the scale left by the one before: 2, 1,
    // 1.5, 2, 1.5, 1, 1.5, 1. "z" switches between 1 and 2, plus and minus move by 0.5, and "0"
    // goes back to 1.
    const struct
    {
        int key;
        const char *text;
        double scale;
    } zooms[] = {{Qt::Key_Z, "z", 2}, {Qt::Key_Z, "Z", 1}, {Qt::Key_Plus, "+", 1.5}, {Qt::Key_Equal, "=", 2},
                 {Qt::Key_Minus, "-", 1.5}, {Qt::Key_Underscore, "_", 1}, {Qt::Key_Plus, "+", 1.5}, {Qt::Key_0, "0", 1}};
    for (const auto &z : zooms) {
        EXPECT_TRUE(pg.key(z.key, z.text));
        EXPECT_NEAR(pg.post->zoomScale(), z.scale, 1e-9) << z.text;
    }
    EXPECT_TRUE(pg.key(Qt::Key_M, "m"));
    EXPECT_TRUE(videoMuted().value());
    EXPECT_EQ(pg.player()->value().volume, 0);
    EXPECT_TRUE(pg.key(Qt::Key_F, "F"));
    EXPECT_TRUE(videoTheater().value());
    EXPECT_TRUE(pg.key(Qt::Key_L, "l"));
    EXPECT_TRUE(test::waitUntil([&] { return pg.log("/video/101/like").size() == 1; }, 5000));
    // An unknown key is reported as not taken, so the caller can pass it on.
    EXPECT_FALSE(pg.key(Qt::Key_Q, "q"));

    // Escape: panel, then zoom, then theater, then not handled.
    pg.post->zoom()->zoomTo(2);
    // Theater mode is still on from the "F" above, so three layers are now open. Each Escape
    // closes just one of them, and the fourth finds nothing and is left to the caller.
    pg.post->togglePop("zoom");
    EXPECT_TRUE(pg.key(Qt::Key_Escape));
    EXPECT_EQ(pg.post->pop(), QString());
    EXPECT_TRUE(pg.post->zoom()->zoomed());
    EXPECT_TRUE(pg.key(Qt::Key_Escape));
    EXPECT_FALSE(pg.post->zoom()->zoomed());
    EXPECT_TRUE(videoTheater().value());
    EXPECT_TRUE(pg.key(Qt::Key_Escape));
    EXPECT_FALSE(videoTheater().value());
    EXPECT_FALSE(pg.key(Qt::Key_Escape));

    // With the side panel open on a wide window, "c" focuses its input and opens no sheet.
    videoSidePanel().set(true);
    // Opening a sheet would push onto the navigator, so an unchanged depth shows that none was
    // opened.
    const int depth = pg.root->navigator()->depth();
    EXPECT_TRUE(pg.key(Qt::Key_C, "c"));
    QCoreApplication::processEvents();
    EXPECT_EQ(pg.root->navigator()->depth(), depth);
    // An inactive page takes no keys.
    pg.post->setActive(false);
    // The key handler is shared, so a page that has been left must give it up, or a key press
    // would act on a video no longer current.
    EXPECT_FALSE(pg.key(Qt::Key_Space, " "));
}
