/*
 * Drives a live room through its own handlers, with no service behind it, and checks which
 * controls its view then shows. The fixture signs a user in, pushes the room into a host window
 * and turns the visible widgets into a list of strings. A test changes the state with calls such
 * as onGuests(), onGoals() or setFollowing(), has the view redrawn with applyNow(), and then
 * compares labels or looks up widgets by type. The signed-in user, the gift catalog and the
 * running gift combo live outside the fixture and are shared by the whole process, so the user is
 * set before a room is built and reset after it.
 */
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomActions.h"
#include "activity/live/LiveRoomView.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/Level/TopGifters.h"
#include "component/LiveExtras/Goals.h"
#include "component/LiveExtras/QuickGift.h"
#include "support/ScreenUtil.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LivePills.h"
#include "component/Member/MemberBadge.h"
#include "component/Ui/Buttons.h"
#include "util/I18n.h"
#include "util/Session.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A room that does not run (no network): its state is driven by its handlers.
struct Room
{
    // The destructor's body runs before the members are destroyed, so the session has no user any
    // more by the time this host and the pages in it go.
    RootHost root{false};
    LiveRoom *room;
    Room(QJsonObject me, QSize size = {420, 800}, bool ghost = false)
    {
        // The user has to be in place before the room is built: a user whose id equals the
        // streamer's, 2, makes the room count as the user's own.
        Session::instance().user = me;
        // The quick gift shows once it knows the catalog.
        GiftCatalog::store(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 1}}}, I18n::instance().lang());
        root.resize(size);
        LiveRoomParams p;
        p.live = QJsonObject{{"id", "9001"}, {"status", "LIVE"}, {"title", "Voz e violão"},
                             {"streamer", QJsonObject{{"id", 2}, {"nickname", "Bruno"}, {"username", "bruno"}}}};
        p.active = false;
        p.onClose = [] {};
        p.ghost = ghost;
        room = new LiveRoom(p);
        root.navigator()->push(room);
        root.show();
        // Drawing at once gives a test a built view to search without running the event loop
        // first.
        room->view()->applyNow();
    }
    ~Room() { Session::instance().user.reset(); }
    // The labels of the visible controls (round buttons' and the club button's tooltips, pills' texts).
    QStringList controls()
    {
        // Whatever a handler has just changed is drawn first, so the list shows the present state
        // even straight after a call such as setFollowing().
        room->view()->applyNow();
        QStringList out;
        // isVisibleTo() asks whether the widget would show if the room did, so a hidden parent in
        // between counts as hidden while the state of the window itself does not matter.
        for (auto *b : room->findChildren<LiveRoundButton *>())
            if (b->isVisibleTo(room))
                out << b->label();
        for (auto *p : room->findChildren<LivePill *>())
            if (p->isVisibleTo(room))
                out << p->text();
        for (auto *m : room->findChildren<MemberButton *>())
            if (m->isVisibleTo(room) && !m->toolTip().isEmpty())
                out << m->toolTip();
        // This button and the like layer go in under fixed names, which the tests look for beside
        // the real labels.
        for (auto *q : room->findChildren<QuickGiftButton *>())
            if (q->isVisibleTo(room))
                out << "quick gift";
        for (auto *l : room->findChildren<LikeLayer *>())
            if (l->isVisibleTo(room))
                out << "like layer";
        return out;
    }
};

QJsonObject member() { return QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}}; }
QJsonObject streamer() { return QJsonObject{{"id", 2}, {"nickname", "Bruno"}, {"username", "bruno"}}; }

QJsonObject guests(const QJsonArray &list)
{
    return QJsonObject{{"liveId", "9001"}, {"layout", "SIDE"}, {"guests", list}};
}

// The status stands beside the user while canGift stands inside it; a guest must pass on both to
// be offered as a recipient.
QJsonObject guest(int id, bool canGift, const QString &status = "ACTIVE")
{
    return QJsonObject{{"status", status},
                       {"user", QJsonObject{{"id", id}, {"nickname", QString("G%1").arg(id)}, {"canGift", canGift}}}};
}

} // namespace

TEST(RoomView, TheStreamerSeesOnlyShare)
{
    Room r(streamer());
    ASSERT_TRUE(r.room->isMe());
    // For a member this state brings the "Seguir" control, so its absence below comes from the
    // user being the streamer and not from an unknown follow state.
    r.room->setFollowing(false);
    const QStringList c = r.controls();
    EXPECT_TRUE(c.contains("Compartilhar"));
    for (const char *absent : {"Seguir", "Virar membro", "Bloquear ou denunciar", "Pedir para entrar", "Presentes",
                               "quick gift", "like layer"})
        EXPECT_FALSE(c.contains(absent)) << absent;
}

TEST(RoomView, FollowControlByStateAndWidth)
{
    {
        Room r(member());
        EXPECT_TRUE(r.controls().contains("Virar membro")) << "unknown follow state shows the club button";
        EXPECT_FALSE(r.controls().contains("Seguir"));
        r.room->setFollowing(false);
        EXPECT_TRUE(r.controls().contains("Seguir"));
        // controls() mixes the labels of pills and round buttons in one list, so telling which of
        // the two carries "Seguir" takes a search by type.
        bool round = false;
        for (auto *b : r.room->findChildren<LiveRoundButton *>())
            round |= b->label() == "Seguir";
        EXPECT_FALSE(round) << "a wide screen gets the small pill";
        r.room->setFollowing(true);
        EXPECT_FALSE(r.controls().contains("Seguir"));
        for (const char *present : {"Bloquear ou denunciar", "Pedir para entrar", "Presentes", "quick gift", "like layer"})
            EXPECT_TRUE(r.controls().contains(present)) << present;
    }
    {
        Room r(member(), {360, 740});
        r.room->setFollowing(false);
        r.room->view()->applyNow();
        bool round = false;
        // The width is checked along with the label: 28 px is the size of the round button on a
        // 360 px wide screen.
        for (auto *b : r.room->findChildren<LiveRoundButton *>())
            round |= b->label() == "Seguir" && b->width() == 28;
        EXPECT_TRUE(round) << "narrow screens get the round plus sign";
    }
}

TEST(RoomView, EndedRoomDropsTheControls)
{
    Room r(member());
    r.room->onEnded(QJsonObject{{"liveId", "9001"}});
    const QStringList c = r.controls();
    EXPECT_TRUE(c.contains("Esta live terminou"));
    EXPECT_FALSE(c.contains("Compartilhar"));
    EXPECT_FALSE(c.contains("like layer"));
}

TEST(RoomView, RecipientsOnlyWithActiveGuestsWhoTakeGifts)
{
    Room r(member());
    // One reference serves the whole test, because recipients() answers from the room's present
    // state at each call.
    LiveRoomActions &a = r.room->view()->actions();
    EXPECT_TRUE(a.recipients().isEmpty()) << "no guests";
    // Each guest fails for a different reason: 5 takes no gifts, 6 is merely invited, and 1 is the
    // signed-in member.
    r.room->onGuests(guests({guest(5, false), guest(6, true, "INVITED"), guest(1, true)}));
    EXPECT_TRUE(a.recipients().isEmpty()) << "none active, accepting gifts and other than me";
    // Guest 5 is left out again and 7 passes, so the list is the streamer, 2, followed by 7. With
    // no fitting guest the list is empty rather than holding the streamer alone.
    r.room->onGuests(guests({guest(5, false), guest(7, true)}));
    const auto list = a.recipients();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].value("id").toInt(), 2) << "the streamer first";
    EXPECT_EQ(list[1].value("id").toInt(), 7);
    // Guest 7 is still active here, so it is the battle alone that empties the list.
    r.room->onBattle(QJsonObject{{"liveId", "9001"},
                                 {"battle", QJsonObject{{"id", "b1"}, {"status", "ACTIVE"}, {"members", QJsonArray{}}}}});
    ASSERT_TRUE(r.room->battle());
    EXPECT_TRUE(a.recipients().isEmpty()) << "nobody to choose during a battle";
}

TEST(RoomView, SwipeClearsTheOverlaysAndBack)
{
    Room r(member());
    QWidget *w = r.room->view();
    auto swipe = [&](int dx) {
        const QPoint from(200, 400);
        QTest::mousePress(w->childAt(from) ? w->childAt(from) : w, Qt::LeftButton, {}, from, 0);
        QWidget *target = w->childAt(from) ? w->childAt(from) : w;
        // The release comes 500 ms after the press. 60 px in that time is a slow drag of about 120
        // px/s, so the distance decides and not the speed.
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(w, from + QPoint(dx, 0)), 500);
    };
    swipe(60);
    EXPECT_EQ(r.room->clearPage(), 1);
    swipe(60);
    EXPECT_EQ(r.room->clearPage(), 1) << "the same way again changes nothing";
    // The opposite swipe goes back one step, from 1 to 0, and not straight on to -1.
    swipe(-60);
    EXPECT_EQ(r.room->clearPage(), 0);
}

TEST(RoomView, GoalsFoldAndQuickGiftComboOutliveTheirBarsRebuilding)
{
    // The room is built anew for each of two window sizes, as the bars are laid out differently in
    // a narrow and in a wide window.
    for (const auto &[size, tag] : {std::pair{QSize(420, 800), QString("narrow")}, std::pair{QSize(1280, 720), QString("wide")}}) {
        Room r(member(), size);
        // The first goal is at count of 10 and the second at 12 of 10, past its target. With a
        // count of 3 one goal of two is reached, hence the title "Metas 1/2". The second goal
        // names its gift by GiftId alone.
        auto goals = [](int count) {
            return QJsonObject{{"liveId", "9001"},
                               {"goals", QJsonArray{QJsonObject{{"gift", QJsonObject{{"id", 1}, {"name", "Rosa"}}}, {"count", count}, {"target", 10}},
                                                    QJsonObject{{"GiftId", 1}, {"count", 12}, {"target", 10}}}}};
        };
        r.room->onGoals(goals(3));
        r.room->onTop(QJsonObject{{"liveId", "9001"},
                                  {"top", QJsonArray{QJsonObject{{"user", QJsonObject{{"nickname", "Ana Souza"}}}},
                                                     QJsonObject{{"user", QJsonObject{{"nickname", "Pedro"}}}}}}});
        r.room->view()->applyNow();
        auto *panel = r.room->findChild<GoalsPanel *>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->title(), "Metas 1/2");
        ASSERT_TRUE(r.room->findChild<TopGifters *>());
        // The width follows the number of givers, two here, and not the length of their names.
        EXPECT_EQ(r.room->findChild<TopGifters *>()->width(), TopGifters::widthFor(2));
        auto *quick = r.room->findChild<QuickGiftButton *>();
        ASSERT_TRUE(quick);
        GiftCombo::start(QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 1}}, "9001", "2");
        // One step beyond the start brings the combo to a count of 2, the number that must still
        // be there after the bottom bar is rebuilt below.
        GiftCombo::current().set(GiftCombo::current().value()->next());
        // The animations are put at fixed points so that the picture shows them under way whatever
        // the speed of the machine.
        quick->ring().setCurrentTime(1000);
        quick->bump().setCurrentTime(QuickGiftButton::kBumpMs);
        quick->pop().setCurrentTime(QuickGiftButton::kPopMs);
        test::saveShot(r.root, "gifts", "room-goals-combo-" + tag);

        // Folded, then a new list and a rebuilt top bar: still the same panel, still folded.
        panel->toggle();
        r.room->onGoals(goals(9));
        r.room->setFollowing(false); // rebuilds the top bar
        r.room->view()->applyNow();
        // Comparing pointers shows that the very same widget was kept. A new panel with the same
        // goals would have lost its folded state.
        EXPECT_EQ(r.room->findChild<GoalsPanel *>(), panel);
        EXPECT_FALSE(panel->expanded());
        EXPECT_EQ(panel->goals().first()["count"].toInt(), 9);
        test::saveShot(r.root, "gifts", "room-goals-folded-" + tag);

        // The bottom bar rebuilt (a seat asked for) keeps the button and its combo.
        r.room->setGuestStatus(QString("REQUESTED"));
        r.room->view()->applyNow();
        EXPECT_EQ(r.room->findChild<QuickGiftButton *>(), quick);
        ASSERT_TRUE(GiftCombo::current().value());
        EXPECT_EQ(GiftCombo::current().value()->count, 2);
        // An empty list hides the panel without deleting it, which is why the old pointer can
        // still be asked below.
        r.room->onGoals(QJsonObject{{"liveId", "9001"}, {"goals", QJsonArray{}}});
        r.room->view()->applyNow();
        EXPECT_FALSE(panel->isVisibleTo(r.room)) << "no goals, no panel";
    }
    // Both rooms are gone at this point. The combo is kept outside them, so one left running would
    // reach the next test.
    EXPECT_FALSE(GiftCombo::current().value()) << "leaving the room ended its combo";
}

TEST(RoomView, ABlockedStreamerLeavesNothingToTryAgain)
{
    // Counts the visible retry buttons. They are found by accessible name, and the view is redrawn
    // first so that an error just set is taken into account.
    const auto retries = [](LiveRoom *room) {
        room->view()->applyNow();
        int shown = 0;
        for (auto *b : room->findChildren<GhostButton *>())
            shown += b->isVisibleTo(room) && b->accessibleName() == "Tentar de novo";
        return shown;
    };
    {
        Room r(member());
        r.room->closeOn(QString("Esta live não está disponível para você"));
        EXPECT_EQ(retries(r.room), 1) << "another failure may be tried again";
    }
    {
        Room r(member());
        // The blocked ids come as strings while the live record holds the streamer's id as the
        // number 2; the two must still match.
        r.room->onBlockedNow({"2"});
        ASSERT_EQ(r.room->error(), "Bruno foi bloqueado.");
        EXPECT_EQ(retries(r.room), 0);
        // A retry leaves the message as it was: after a block the error is final, unlike the one
        // set through closeOn() above.
        r.room->retryNow();
        EXPECT_EQ(r.room->error(), "Bruno foi bloqueado.") << "the room stays closed";
    }
}
