/*
 * Checks the set of holders behind KeepAwake and the stop action that BackgroundAudio remembers.
 * Both are reached through static calls, so each test takes back what it started.
 */
#include "util/BackgroundAudio.h"
#include "util/KeepAwake.h"

#include <gtest/gtest.h>

#include "support/TestUtil.h"

TEST(KeepAwake, FollowsTheHoldersSetOnly)
{
    QList<bool> requests;
    KeepAwake::setPlatform([&](bool awake) { requests << awake; });
    QObject studio, room, stranger;

    for (int i = 0; i < 5; ++i)
        KeepAwake::set(&room, true); // every redraw
    EXPECT_EQ(requests, QList<bool>{true});
    KeepAwake::hold(&studio);
    KeepAwake::release(&stranger);
    EXPECT_EQ(requests, QList<bool>{true});
    KeepAwake::release(&room);
    EXPECT_TRUE(KeepAwake::held());
    EXPECT_EQ(requests, QList<bool>{true});
    // The last holder leaves through set(false), so the release that follows finds nobody and must
    // not send a second false.
    KeepAwake::set(&studio, false);
    KeepAwake::release(&studio);
    EXPECT_EQ(requests, (QList<bool>{true, false}));
    EXPECT_FALSE(KeepAwake::held());
    // The callback refers to the local list and has to go before the list does.
    KeepAwake::setPlatform({});
}

TEST(KeepAwake, WithoutASessionBusNothingFails)
{
    QObject holder;
    KeepAwake::hold(&holder);
    KeepAwake::release(&holder);
    EXPECT_FALSE(KeepAwake::held());
}

TEST(BackgroundAudio, RemembersTheStopActionOnly)
{
    int stops = 0;
    test::await(BackgroundAudio::start([&] { ++stops; }, "Sair da live", "Ouvindo a live. Toque para voltar.", "Ana ao vivo"));
    EXPECT_TRUE(BackgroundAudio::remembered());
    test::await(BackgroundAudio::stop());
    EXPECT_FALSE(BackgroundAudio::remembered());
    EXPECT_EQ(stops, 0);
}
