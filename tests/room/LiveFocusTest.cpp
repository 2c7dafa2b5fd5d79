#include "component/LiveParts/LiveFocus.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// LiveFocus lives for the whole process: every test leaves it as it found it.
class LiveFocusTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(LiveFocus::covers(), 0); }
    void TearDown() override
    {
        while (LiveFocus::covers() > 0)
            LiveFocus::uncover();
        EXPECT_TRUE(LiveFocus::audioOnly().isEmpty());
    }
};

// A playing screen at its level, as the rooms read it.
bool covered(int level) { return LiveFocus::covers() > level; }

} // namespace

TEST_F(LiveFocusTest, CoverAndUncoverNeverBelowZero)
{
    QSignalSpy spy(&LiveFocus::instance(), &LiveFocus::coversChanged);
    EXPECT_EQ(LiveFocus::cover(), 0);
    EXPECT_EQ(LiveFocus::cover(), 1);
    EXPECT_EQ(LiveFocus::uncover(), 1);
    EXPECT_EQ(LiveFocus::uncover(), 0);
    EXPECT_EQ(LiveFocus::uncover(), 0);
    EXPECT_EQ(LiveFocus::covers(), 0);
    // The extra uncover changed nothing, so nobody was told.
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(LiveFocusTest, RoomAtItsLevelIsCoveredOnlyAboveIt)
{
    LiveFocus::cover(); // the live page that holds the room
    const int level = LiveFocus::covers();
    EXPECT_EQ(level, 1);
    EXPECT_FALSE(covered(level));
    LiveFocus::cover();
    EXPECT_TRUE(covered(level));
    LiveFocus::uncover();
    EXPECT_FALSE(covered(level));
}

TEST_F(LiveFocusTest, KeepLiveOrCoverFollowsTheRegisteredRoute)
{
    QObject room;
    QWidget page;
    LiveFocus::cover();
    const int level = LiveFocus::covers();
    LiveFocus::liveRoute(level, &room, &page, "Ana ao vivo");

    QSignalSpy told(&LiveFocus::instance(), &LiveFocus::audioOnlyChanged);
    auto undoChat = LiveFocus::keepLiveOrCover();
    auto undoProfile = LiveFocus::keepLiveOrCover();
    EXPECT_EQ(LiveFocus::covers(), level);
    EXPECT_EQ(LiveFocus::audioOnly(), (QList<int>{level, level}));
    undoChat();
    EXPECT_TRUE(LiveFocus::audioOnlyAt(level));
    undoProfile();
    EXPECT_FALSE(LiveFocus::audioOnlyAt(level));
    EXPECT_EQ(told.count(), 4);

    // An absent level changes nothing but is still told.
    LiveFocus::unlisten(7);
    EXPECT_EQ(told.count(), 5);

    // One level up there is no route: the screen covers instead.
    LiveFocus::cover();
    auto undoCover = LiveFocus::keepLiveOrCover();
    EXPECT_EQ(LiveFocus::covers(), level + 2);
    EXPECT_TRUE(LiveFocus::audioOnly().isEmpty());
    undoCover();
    EXPECT_EQ(LiveFocus::covers(), level + 1);
    LiveFocus::forgetRoute(level, &room);
}

TEST_F(LiveFocusTest, RoutesAreForgottenOnlyByTheirOwner)
{
    QObject older, newer;
    QWidget page;
    LiveFocus::liveRoute(3, &older, &page, "Ana ao vivo");
    LiveFocus::liveRoute(3, &newer, &page, "Bia ao vivo");
    LiveFocus::forgetRoute(3, &older);
    ASSERT_TRUE(LiveFocus::liveRouteAt(3));
    EXPECT_EQ(LiveFocus::liveRouteAt(3)->title, "Bia ao vivo");
    EXPECT_EQ(LiveFocus::liveRouteAt(3)->route, &page);
    EXPECT_FALSE(LiveFocus::liveRouteAt(4));
    LiveFocus::forgetRoute(3, &newer);
    EXPECT_FALSE(LiveFocus::liveRouteAt(3));

    // An entry whose owner died cannot be removed by a stranger at the same address.
    auto *gone = new QObject;
    LiveFocus::liveRoute(5, gone, nullptr, "x");
    const QObject *address = gone;
    delete gone;
    LiveFocus::forgetRoute(5, address);
    EXPECT_TRUE(LiveFocus::liveRouteAt(5));
    LiveFocus::liveRoute(5, &newer, nullptr, "y");
    LiveFocus::forgetRoute(5, &newer);
}

TEST_F(LiveFocusTest, InsideFollowsAfterTheFrame)
{
    QObject a, b;
    QSignalSpy spy(&LiveFocus::instance(), &LiveFocus::insideChanged);
    LiveFocus::setInside(&a, true);
    LiveFocus::setInside(&b, true);
    EXPECT_FALSE(LiveFocus::inside());
    QCoreApplication::processEvents();
    EXPECT_TRUE(LiveFocus::inside());
    EXPECT_EQ(spy.count(), 1);

    LiveFocus::setInside(&a, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LiveFocus::inside());
    LiveFocus::setInside(&b, false);
    EXPECT_TRUE(LiveFocus::inside());
    QCoreApplication::processEvents();
    EXPECT_FALSE(LiveFocus::inside());

    // In and out within one frame: no flicker.
    LiveFocus::setInside(&a, true);
    LiveFocus::setInside(&a, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(LiveFocus::inside());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LiveFocusTest, LiveOpenedCounts)
{
    QSignalSpy spy(&LiveFocus::instance(), &LiveFocus::liveOpenedChanged);
    const int before = LiveFocus::liveOpened();
    LiveFocus::raiseLiveOpened();
    LiveFocus::raiseLiveOpened();
    EXPECT_EQ(LiveFocus::liveOpened(), before + 2);
    EXPECT_EQ(spy.count(), 2);
}
