/*
 * Checks the rules of the live room that can be worked out without a window: which rows a menu
 * offers, when a swipe changes the page, how high the stage and the keyboard lift may be, and how
 * durations and share texts read. Each function gets all it needs as arguments, so most tests are
 * tables of inputs and expected results. The values sit on both sides of a limit, so moving a
 * limit in the code shows up here as a failing row.
 */
#include "activity/live/LiveRoomActions.h"
#include "activity/live/LiveRoomView.h"
#include "activity/live/LiveShared.h"
#include "component/Guests/GuestViews.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveParts/LiveChat.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds an event through LiveEvent::from(), as a JSON record. The result is a pointer that the
// table test checks before it is dereferenced.
LiveEventPtr line(const QString &type, const QString &author, bool streamer = false, bool mod = false,
                  const QString &id = QStringLiteral("m1"))
{
    QJsonObject p{{"id", id}, {"type", type}, {"text", "oi"}, {"streamer", streamer}, {"mod", mod},
                  {"user", QJsonObject{{"id", author}, {"nickname", "Ana"}}}};
    if (type == u"gift")
        p.insert("gift", QJsonObject{{"id", 1}, {"name", "Rosa"}, {"coins", 1}});
    return LiveEvent::from(p);
}

// Reduces the rows to their choice keys, so that a comparison covers which rows there are and
// their order but leaves the labels out.
QStringList choices(const QList<MenuRow> &rows)
{
    QStringList out;
    for (const MenuRow &r : rows)
        out << r.choice;
    return out;
}

} // namespace

TEST(LineMenu, WhatAModeratorsLongPressOffers)
{
    // Three rules make up the table. Chat lines can be pinned, gift and level-up lines cannot.
    // Mute and kick are missing for the streamer, for another moderator and for oneself. One's own
    // line cannot be reported, so one's own gift line is left with no rows at all.
    const QString me = "7";
    struct Case
    {
        const char *what;
        LiveEventPtr line;
        QStringList rows;
    } cases[] = {
        {"a member's chat line", line("chat", "3"), {"pin", "mute", "kick", "report"}},
        {"another moderator's line", line("chat", "3", false, true), {"pin", "report"}},
        {"the streamer's line", line("chat", "2", true), {"pin", "report"}},
        {"a member's gift line", line("gift", "3"), {"mute", "kick", "report"}},
        {"a level-up line", line("levelup", "3"), {"mute", "kick", "report"}},
        {"the own line", line("chat", me), {"pin"}},
        {"the own gift line", line("gift", me), {}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.line) << c.what;
        EXPECT_EQ(choices(RoomActions::lineMenu(*c.line, me, std::nullopt, {})), c.rows) << c.what;
    }
}

TEST(LineMenu, MuteAndPinRowsFollowTheRoom)
{
    // A member's chat line has the pin row first and the mute row second; the indexes below rely
    // on that order.
    const auto l = line("chat", "3", false, false, "m9");
    auto rows = RoomActions::lineMenu(*l, "7", std::nullopt, {});
    EXPECT_EQ(rows[0].label, "Fixar mensagem");
    EXPECT_EQ(rows[1].label, "Silenciar nesta live");
    // After a mute the next long press on the same author offers the way back; the pinned line unpins.
    rows = RoomActions::lineMenu(*l, "7", QJsonObject{{"id", "m9"}}, {{"3", true}});
    EXPECT_EQ(rows[0].label, "Desafixar");
    EXPECT_EQ(rows[1].label, "Tirar o silêncio");
    // A pin on another message and a mute entry set to false both count as nothing: the labels are
    // those of the untouched room.
    rows = RoomActions::lineMenu(*l, "7", QJsonObject{{"id", "other"}}, {{"3", false}});
    EXPECT_EQ(rows[0].label, "Fixar mensagem");
    EXPECT_EQ(rows[1].label, "Silenciar nesta live");
}

TEST(ModerationTiles, RowsByArguments)
{
    EXPECT_EQ(choices(LiveParts::moderationTiles(false)), QStringList({"mute", "kick", "block"}));
    EXPECT_EQ(choices(LiveParts::moderationTiles(true, false)), QStringList({"mute", "kick"}));
    // Giving the third argument at all puts the "mod" row first, and its value picks the label.
    // Left out, as above, there is no such row.
    const auto withMod = LiveParts::moderationTiles(false, true, true);
    EXPECT_EQ(choices(withMod), QStringList({"mod", "mute", "kick", "block"}));
    EXPECT_EQ(withMod[0].label, "Tirar de moderador");
    EXPECT_EQ(LiveParts::moderationTiles(false, true, false)[0].label, "Tornar moderador");
}

TEST(ClearSwipe, DistanceOrSpeedDecides)
{
    // Pages run from -1 to 1 and a swipe moves one step at most. 60 px is enough at 100 px/s while
    // 50 px at 400 px/s is not; at 500 px/s even 20 px will do. In the last row the speed of -500
    // outweighs the 20 px the other way, so page 1 goes to 0. A move past either end gives no
    // page.
    struct Case
    {
        int page;
        double dx, speed;
        std::optional<int> next;
    } cases[] = {
        {0, 60, 100, 1},    {0, -60, 100, -1},  {1, -60, 100, 0},   {-1, 60, 100, 0},
        {0, 40, 300, std::nullopt}, {0, 30, 500, 1}, {1, 60, 900, std::nullopt}, {0, 50, 400, std::nullopt},
        {0, 20, 500, 1},    {0, -20, -500, -1}, {-1, -60, -100, std::nullopt}, {1, 20, -500, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveClearSwipe::decide(c.page, c.dx, c.speed), c.next)
            << "page " << c.page << " dx " << c.dx << " speed " << c.speed;
}

TEST(ClearSwipe, SpeedIsTakenAtRelease)
{
    // A slow drag of 60 px over 600 ms, then held still: the release speed is 0, the distance decides.
    QList<QPair<qint64, double>> slow;
    // A sample each 20 ms at 0.1 px per ms, which is 100 px/s. The last one, 200 ms later, is
    // still at 60 px, so nothing moved just before the release.
    for (int t = 0; t <= 600; t += 20)
        slow.append({t, t / 10.0});
    slow.append({800, 60});
    EXPECT_DOUBLE_EQ(LiveClearSwipe::releaseVelocity(slow), 0);
    // A flick of 20 px in the last 40 ms after a long pause: 500 px/s.
    QList<QPair<qint64, double>> flick{{0, 0}, {900, 0}, {920, 10}, {940, 20}};
    // From 900 to 940 ms the finger goes 20 px, which is 500 px/s. Averaged over the whole 940 ms
    // it would be about 21 px/s and the flick would be lost.
    EXPECT_DOUBLE_EQ(LiveClearSwipe::releaseVelocity(flick), 500);
    EXPECT_EQ(LiveClearSwipe::decide(0, 20, LiveClearSwipe::releaseVelocity(flick)), 1);
    // One sample spans no time, so the speed is 0 and there is no division by zero.
    EXPECT_DOUBLE_EQ(LiveClearSwipe::releaseVelocity({{5, 3}}), 0);
}

TEST(LiveShared, StageHeightBound)
{
    // free = 900 - 20 = 880: min(510.4, 590); a short window is bound by free - 290.
    EXPECT_DOUBLE_EQ(stageMaxHeightFor(900, 0), 0.58 * 880);
    // Here 600 - 20 - 26 leaves 554: 58% of that is 321.32, but 554 - 290 is 264, and the smaller
    // one wins.
    EXPECT_DOUBLE_EQ(stageMaxHeightFor(600, 0, 26), 600 - 20 - 26 - 290);
    // With 754 free, 58% is 437.32 and 754 - 290 is 464, so the share is the bound again.
    EXPECT_NEAR(stageMaxHeightFor(800, 0, 26), 437.32, 1e-9);
}

TEST(LiveParts, DurationText)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(10, 0, 0));
    // A live with no start time reads as zero. The hour part appears from 3600 seconds on: 3599 is
    // still "59:59", and 3662 is "01:01:02".
    EXPECT_EQ(LiveParts::liveDuration(std::nullopt, start), "00:00");
    EXPECT_EQ(LiveParts::liveDuration(start, start.addSecs(65)), "01:05");
    EXPECT_EQ(LiveParts::liveDuration(start, start.addSecs(3599)), "59:59");
    EXPECT_EQ(LiveParts::liveDuration(start, start.addSecs(3600 + 62)), "01:01:02");
}

TEST(LiveRoomLayout, ChatShareByStage)
{
    EXPECT_DOUBLE_EQ(chatShare(false, false), 0.3);
    EXPECT_DOUBLE_EQ(chatShare(false, true), 0.2);
    EXPECT_DOUBLE_EQ(chatShare(true, true), 0.18);
}

TEST(RoomActions, ShareTextPrefersNickname)
{
    EXPECT_EQ(RoomActions::shareText(QJsonObject{{"nickname", "Bruno"}, {"username", "bruno"}}),
              "Bruno está ao vivo no Zomly");
    // Without a nickname the username takes its place.
    EXPECT_EQ(RoomActions::shareText(QJsonObject{{"username", "bruno"}}), "bruno está ao vivo no Zomly");
}

TEST(KeyboardLift, LiftAndHeight)
{
    EXPECT_EQ(LiveKeyboardLift::lift(0, 0, 12), 0);
    EXPECT_EQ(LiveKeyboardLift::lift(300, 20, 12), 276);
    // A first argument smaller than the second gives 0 and not a negative lift.
    EXPECT_EQ(LiveKeyboardLift::lift(10, 20, 12), 0);
    EXPECT_EQ(LiveKeyboardLift::maxHeight(800, 300, 20, 110), 362);
    // The first argument is 300 less than above, yet the result drops by 212 and not by 300: 150
    // is a lower bound.
    EXPECT_EQ(LiveKeyboardLift::maxHeight(500, 300, 20, 110), 150);
}
