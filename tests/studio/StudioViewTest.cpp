// What the studio screen shows for a given state: the state is set by hand, no service and no camera.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveShared.h"
#include "activity/live/LiveStudio.h"
#include "activity/live/LiveStudioClock.h"
#include "activity/live/LiveStudioState.h"
#include "activity/live/LiveStudioView.h"
#include "component/Battle/BattleStage.h"
#include "component/GiftFx/GiftAnnounce.h"
#include "component/GiftFx/GiftFxView.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestViews.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveParts/LivePills.h"
#include "component/Ui/Buttons.h"
#include "media/Media.h"
#include "support/GiftFxUtil.h"
#include "support/ScreenUtil.h"
#include "support/TestUtil.h"
#include "util/KeepAwake.h"
#include "util/LiveMedia.h"
#include "util/Session.h"


#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds one active guest entry. The nickname is "G" plus the id, so guest(11) is "G11"; the
// battle test finds guest tiles by that prefix, which neither "Bruno" nor "Lia" shares.
QJsonObject guest(int id, bool cam = true)
{
    return QJsonObject{{"status", "ACTIVE"}, {"cam", cam}, {"mic", true}, {"tier", "full"},
                       {"user", QJsonObject{{"id", id}, {"nickname", QString("G%1").arg(id)}}}};
}

// The liveId is the string form of the id 9001 that onAir() gives the studio's own live. A max of
// 4 leaves room beyond the one or two guests the tests add.
QJsonObject guestsOf(const QString &layout, QJsonArray list)
{
    return QJsonObject{{"liveId", "9001"}, {"layout", layout}, {"guests", list}, {"max", 4}};
}

// The studio's own live 9001 in slot 1 against Lia's live 9002 in slot 2, both accepted. It has no
// "request" key; the request pill test adds and removes that on its own copy.
QJsonObject battleOf()
{
    return QJsonObject{{"id", 5},
                       {"status", "ACTIVE"},
                       {"host", 9001},
                       {"members", QJsonArray{QJsonObject{{"liveId", 9001}, {"slot", 1}, {"status", "ACCEPTED"},
                                                          {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno"}}}},
                                              QJsonObject{{"liveId", 9002}, {"slot", 2}, {"status", "ACCEPTED"},
                                                          {"streamer", QJsonObject{{"id", 7}, {"nickname", "Lia"}}}}}}};
}

// Fixture that shows a real LiveStudio page inside a RootHost. Tests write straight into st(),
// call apply(), then read the widgets through view().
class StudioView_ : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A platform hook that does nothing, set once for the whole suite, so keep-awake requests
        // made while the studio runs have no effect.
        KeepAwake::setPlatform([](bool) {});
    }

    void SetUp() override
    {
        // Set before the studio is built, with the same id 2 as the slot 1 streamer in battleOf().
        // The session is shared by the whole process, so TearDown resets it.
        Session::instance().user = QJsonObject{{"id", 2}, {"nickname", "Bruno Lima"}, {"username", "bruno"}};
        root = std::make_unique<RootHost>(false);
        root->resize(420, 800);
        // A plain page goes underneath, so the studio is not the only page when TearDown closes
        // it.
        root->navigator()->push(new QWidget);
        root->show();
        studio = new LiveStudio(&clock);
        root->navigator()->push(studio);
    }
    void TearDown() override
    {
        // The QPointer turns null once the page is deleted. Waiting for that, for up to 3 seconds,
        // lets the close finish while the root and its navigator still exist.
        if (studio)
            Navigator::close(studio);
        test::waitUntil([&] { return !studio; }, 3000);
        root.reset();
        Session::instance().user.reset();
    }

    LiveStudioState *st() const { return studio->state(); }
    StudioView *view() const { return studio->view(); }

    // On air with a live of its own, as after a start; the camera counts as open.
    void onAir()
    {
        // Waits until the camera has reported ready or failed before both fields are overwritten,
        // so the result is the same with or without a device. A failed ASSERT leaves only this
        // helper, hence the ASSERT_NO_FATAL_FAILURE around calls to it.
        ASSERT_TRUE(test::waitUntil([&] { return st()->cameraReady || st()->cameraError; }, 10000));
        st()->cameraError.reset();
        st()->cameraReady = true;
        st()->live = QJsonObject{{"id", 9001}, {"title", "Voz e violão"}};
        st()->starting = false;
        apply();
    }
    void apply()
    {
        // Writing a field of the state notifies nobody. The signal is sent by hand, and the
        // pending events run before the caller checks a widget.
        emit st()->changed();
        QCoreApplication::processEvents();
    }
    void setGuests(const QString &layout, QJsonArray list)
    {
        // Replaces the whole guest state but leaves the feeds alone; a test that needs sound has
        // to sync them itself.
        st()->guests = GuestsState::fromMap(guestsOf(layout, list));
        apply();
    }
    // Searches at every depth. A null parent gives an empty list, so a layout without a stage
    // piece or side column can be passed in directly.
    QList<GuestTile *> tiles(QWidget *in) const { return in ? in->findChildren<GuestTile *>() : QList<GuestTile *>(); }

    // Handed to the studio by address. It is declared before root so that it is destroyed after
    // the widgets that may still use it.
    ManualClock clock;
    std::unique_ptr<RootHost> root;
    QPointer<LiveStudio> studio;
};

} // namespace

TEST_F(StudioView_, BeforeTheCameraIsReadyNoControlsAndNoStart)
{
    // Checked before the first wait, which would give the camera time to report.
    EXPECT_FALSE(st()->cameraReady);
    EXPECT_FALSE(view()->startButton()->enabledForTap());
    EXPECT_FALSE(view()->control("effects")->isVisible());
    EXPECT_TRUE(view()->control("close")->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return st()->cameraReady || st()->cameraError; }, 10000));
    st()->cameraError.reset();
    st()->cameraReady = true;
    apply();
    EXPECT_TRUE(view()->startButton()->enabledForTap());
    for (const char *k : {"effects", "flip", "mic", "sound", "camera"})
        EXPECT_TRUE(view()->control(k)->isVisible()) << k;
    // The camera is ready but no live is set, so the controls that belong to a running live stay
    // hidden.
    for (const char *k : {"guests", "battle", "goals", "members", "end"})
        EXPECT_FALSE(view()->control(k)->isVisible()) << k;
}

TEST_F(StudioView_, CameraOffCoversAFullScreenHostAndEmptiesTheGridTile)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    st()->publisher->video = false;
    apply();
    EXPECT_TRUE(view()->cameraCoverShown());
    // With a grid the host moves from the full screen into a tile. The cover must go, and the
    // missing picture shows as a null video in that tile.
    setGuests("GRID4", {guest(11)});
    EXPECT_FALSE(view()->cameraCoverShown());
    QList<GuestTile *> all = tiles(view()->stagePiece());
    ASSERT_FALSE(all.isEmpty());
    const GuestTile *host = nullptr;
    for (GuestTile *t : all)
        if (t->params().label == "Você")
            host = t;
    ASSERT_TRUE(host);
    EXPECT_EQ(host->params().video, nullptr);
    st()->publisher->video = true;
    apply();
    // The tiles are looked up again, because apply() may have replaced those found earlier.
    for (GuestTile *t : tiles(view()->stagePiece())) {
        if (t->params().label == "Você") {
            EXPECT_NE(t->params().video, nullptr);
        }
    }
}

TEST_F(StudioView_, BattleGuestTilesAreCompactFromTwoGuests)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    st()->battle = battleOf();
    const struct
    {
        // One guest: not compact, no radius of its own, a bottom line. Two guests: compact, radius
        // 8, no bottom line.
        int guests;
        bool compact;
    } cases[] = {{1, false}, {2, true}};
    for (const auto &c : cases) {
        QJsonArray list;
        for (int i = 0; i < c.guests; ++i)
            list.append(guest(11 + i));
        // The layout stays SOLO, yet a BattleStage is expected: a running battle decides the
        // stage.
        setGuests("SOLO", list);
        auto *stage = qobject_cast<BattleStage *>(view()->stagePiece());
        ASSERT_TRUE(stage) << c.guests;
        QList<GuestTile *> own;
        for (GuestTile *t : tiles(stage))
            if (t->params().user.value("nickname").toString().startsWith("G"))
                own << t;
        ASSERT_EQ(own.size(), c.guests);
        for (GuestTile *t : own) {
            EXPECT_EQ(t->params().compact, c.compact) << c.guests;
            EXPECT_EQ(t->params().radius, c.compact ? std::optional<double>(8) : std::nullopt) << c.guests;
            // A scoring battle rings the tile that is not compact.
            EXPECT_EQ(t->params().bottomLine.has_value(), !c.compact) << c.guests;
            EXPECT_FALSE(t->params().coins.has_value());
        }
    }
}

TEST_F(StudioView_, GuestsButtonFollowsRequestsAndGuests)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    // The pointer is kept across several updates, so the view has to update this button in place,
    // not build a new one.
    LiveRoundButton *b = view()->control("guests");
    EXPECT_FALSE(b->highlighted());
    EXPECT_EQ(b->badge(), 0);
    for (int i = 0; i < 3; ++i)
        st()->guestRequests << QJsonObject{{"user", QJsonObject{{"id", 20 + i}}}};
    apply();
    EXPECT_TRUE(b->highlighted());
    EXPECT_EQ(b->badge(), 3);
    // Now a guest but no request: the highlight must stay while the badge falls from 3 to 0.
    st()->guestRequests.clear();
    setGuests("SIDE", {guest(11)});
    EXPECT_TRUE(b->highlighted());
    EXPECT_EQ(b->badge(), 0);
}

// The last two cases differ only in the battle, which wins over the GRID4 layout: BattleStage
// instead of GuestGrid, and a share of 0.18 instead of 0.2.
TEST_F(StudioView_, ChatShareAndStageByMode)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    const int h = view()->height();
    const struct
    {
        const char *layout;
        bool battle;
        double share;
        const char *stage;
        bool side;
    } cases[] = {
        {"SOLO", false, 0.3, nullptr, true},   {"SIDE", false, 0.3, nullptr, true},
        {"TALK", false, 0.2, "TalkStage", false}, {"GRID4", false, 0.2, "GuestGrid", false},
        {"GRID4", true, 0.18, "BattleStage", false},
    };
    for (const auto &c : cases) {
        // Set or cleared in each case before setGuests(), whose single update then shows battle
        // and guests together.
        st()->battle = c.battle ? std::optional<QJsonObject>(battleOf()) : std::nullopt;
        setGuests(c.layout, {guest(11), guest(12)});
        // The product is cut to a whole pixel. At a height of 800 the shares give 240, 160 and
        // 144.
        EXPECT_EQ(view()->chatHeight(), int(h * c.share)) << c.layout << c.battle;
        QWidget *stage = view()->stagePiece();
        if (c.stage) {
            ASSERT_TRUE(stage) << c.layout;
            // Compares by class name through the meta-object, so the table can hold plain strings;
            // a null name means that no stage piece may exist.
            EXPECT_TRUE(stage->inherits(c.stage)) << c.layout;
        } else {
            EXPECT_EQ(stage, nullptr) << c.layout;
        }
        EXPECT_EQ(view()->sideColumn() != nullptr, c.side) << c.layout;
        if (c.side) {
            // Two compact guests and the free seat that opens the guest manager.
            EXPECT_EQ(tiles(view()->sideColumn()).size(), 2);
            const auto seats = view()->sideColumn()->findChildren<EmptySeat *>();
            // Two guests out of a max of 4 still give a single free seat, not one for each open
            // place.
            ASSERT_EQ(seats.size(), 1);
            EXPECT_EQ(seats[0]->text(), "Vaga livre");
            EXPECT_TRUE(seats[0]->tappable());
            for (GuestTile *t : tiles(view()->sideColumn()))
                EXPECT_EQ(t->params().radius, std::optional<double>(12));
        }
    }
}

TEST_F(StudioView_, ATalkGuestWithTheCameraOffIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    st()->guests = GuestsState::fromMap(guestsOf("TALK", {guest(11, false), guest(12, true)}));
    // The feeds must know the guests before the view updates, since the hidden audio takes its
    // renderer from them.
    st()->feeds().sync(st()->guests);
    apply();
    const auto hidden = view()->hiddenAudioBox()->findChildren<HiddenAudio *>();
    // Only guest 11 needs a hidden player; guest 12 has the camera on.
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(hidden[0]->renderer(), st()->feeds().soundOf("11"));
    st()->feeds().clear();
}

TEST_F(StudioView_, SwipingHidesTheOverlaysButNotTheStageOrTheReconnectingPill)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    st()->reconnecting = true;
    st()->goals = QJsonArray{QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"target", 10}}};
    st()->invite() = QJsonObject{{"id", 77}, {"size", 2}, {"status", "INVITED"}};
    apply();
    const QStringList hidden{"top", "invite", "goals", "hearts", "chat", "controls", "input", "hint", "banner", "pinned", "entry"};
    // All start at 0, so the 1 expected after the swipe can only come from the swipe.
    for (const QString &k : hidden)
        EXPECT_EQ(view()->hider(k)->clearPage(), 0) << k.toStdString();
    // A swipe of 60 px to the right.
    QWidget *area = view();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(160, 300));
    QCoreApplication::processEvents();
    ASSERT_EQ(st()->clearPage, 1);
    for (const QString &k : hidden)
        EXPECT_EQ(view()->hider(k)->clearPage(), 1) << k.toStdString();
    EXPECT_TRUE(view()->reconnectingPill()->isVisible());
    // Being visible now is not enough: a LiveHide parent would tie the pill to the swipe.
    EXPECT_EQ(qobject_cast<LiveHide *>(view()->reconnectingPill()->parentWidget()), nullptr);
    // Not on air any more: the page comes back.
    st()->live.reset();
    apply();
    EXPECT_EQ(st()->clearPage, 0);
}

TEST_F(StudioView_, BattleRequestPillNamesWhoIsStillWaiting)
{
    ASSERT_NO_FATAL_FAILURE(onAir());
    QJsonObject b = battleOf();
    // "ready" holds live ids. Only 9001 is in it, so the pill names the streamer of 9002, Lia;
    // once both are listed, the text changes to the start message.
    b["request"] = QJsonObject{{"by", 1}, {"ready", QJsonArray{9001}}};
    st()->battle = b;
    apply();
    ASSERT_TRUE(view()->hider("request")->isVisible());
    EXPECT_EQ(view()->requestPill()->text(), "Esperando Lia aceitar a batalha...");
    b["request"] = QJsonObject{{"by", 1}, {"ready", QJsonArray{9001, 9002}}};
    // The state holds a copy, so each change to b has to be assigned again before apply().
    st()->battle = b;
    apply();
    EXPECT_EQ(view()->requestPill()->text(), "A batalha já vai começar...");
    b.remove("request");
    st()->battle = b;
    apply();
    EXPECT_FALSE(view()->hider("request")->isVisible());
}

TEST_F(StudioView_, AGiftEffectAndTheBarOverTheStudioNarrowAndWide)
{
    onAir();
    test::readyEffect(6, QColor(0x8B5CFF));
    for (const auto &[size, tag] : {std::pair{QSize(420, 800), QString("narrow")}, std::pair{QSize(1280, 720), QString("wide")}}) {
        root->resize(size);
        apply();
        // Lives for one pass of the loop while the effect holds its address, so the wait after
        // stop() must see it set before the pass goes on.
        bool ended = false;
        ASSERT_TRUE(test::playShown(studio, 6, &ended));
        EXPECT_TRUE(test::saveShot(*root, "giftfx", "studio-effect-" + tag));
        GiftFx::stop(studio);
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));

        // The studio's bar: 58 below the top, never tappable; a long message scrolls.
        GiftAnnounce::attach(studio, std::nullopt, {}, 58);
        AnnounceBar *bar = test::showBar(test::bigGift(QString::fromUtf8("Marina ✨ do forró pé de serra e companhia"), "9002"));
        ASSERT_TRUE(bar);
        EXPECT_FALSE(bar->tappable());
        EXPECT_TRUE(test::saveShot(*root, "giftfx", "studio-bar-" + tag));
        // Whether the message overflows depends on the width. If it does, the shot waits until
        // more than half has scrolled by: for an overflow of 100, past 50.
        if (bar->overflow() > 4) {
            ASSERT_TRUE(test::waitUntil([&] { return bar->scroll() > bar->overflow() / 2; }, 20000));
            EXPECT_TRUE(test::saveShot(*root, "giftfx", "studio-bar-scrolling-" + tag));
        }
        // The bar is ended and detached before the next size attaches its own.
        ASSERT_TRUE(test::endBar());
        GiftAnnounce::detach(studio);
    }
}
