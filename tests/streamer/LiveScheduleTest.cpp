// The usual days and half hour of a streamer's lives, and the length of a past live.
#include "util/LiveSchedule.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// Tuesday 15 December 2026, noon local time; 1 day ago is a Monday, 4 days ago a Friday.
const QDate kToday(2026, 12, 15);
// Passing a fixed moment to LiveSchedule::of() keeps the 60-day limit independent of the real
// clock.
const QDateTime kNow(kToday, QTime(12, 0));

// A negative daysAgo gives a future day: at(-6, 21, 0) is Monday 21 December at 21:00.
QDateTime at(int daysAgo, int hour, int minute, int second = 0)
{
    return QDateTime(kToday.addDays(-daysAgo), QTime(hour, minute, second));
}

struct Case
{
    const char *name;
    QList<QDateTime> starts;
    std::optional<QString> text; // none: no schedule
};

class LiveScheduleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A zone without daylight saving, so day distances are whole days.
        setenv("TZ", "UTC", 1);
        // The C library rereads TZ here, so local times no longer depend on the machine's own
        // zone.
        tzset();
    }
};

TEST_F(LiveScheduleTest, UsualDaysAndTime)
{
    // A schedule needs two starts at most 60 whole days old. Counted back from noon, 61 days ago
    // at 12:00 is too old, but 13:00 that day is 60 days and 23 hours back and counts. Times round
    // to the nearest half hour, wrapping at midnight. The time is chosen over all days together:
    // in the last case 19:00 wins by three starts to two, yet Monday and Sunday, which started at
    // 21:00, are still listed.
    const QList<Case> cases = {
        {"no starts", {}, std::nullopt},
        {"one start", {at(1, 20, 0)}, std::nullopt},
        {"one recent start and one 61 whole days ago", {at(1, 20, 0), at(61, 12, 0)}, std::nullopt},
        {"two starts give a schedule", {at(1, 20, 0), at(8, 20, 0)}, "seg, por volta das 20:00"},
        {"exactly 60 whole days ago counts", {at(1, 20, 0), at(60, 12, 0)}, "seg, sex, por volta das 12:00"},
        {"60 days and 23 hours ago still counts", {at(1, 20, 0), at(61, 13, 0)}, "seg, qui, por volta das 13:00"},
        {"a future start counts", {at(1, 20, 0), at(-6, 21, 0)}, "seg, por volta das 20:00"},
        // 20:10, 20:40 and 21:10 fall in three slots of one start each: the lowest wins.
        {"ties go to the earlier half hour", {at(1, 20, 10), at(4, 20, 40), at(8, 21, 10)}, "seg, sex, por volta das 20:00"},
        {"20:14 rounds down", {at(1, 20, 14), at(8, 20, 14)}, "seg, por volta das 20:00"},
        {"20:15 rounds up", {at(1, 20, 15, 59), at(8, 20, 15)}, "seg, por volta das 20:30"},
        {"23:45 is midnight", {at(1, 23, 45), at(8, 23, 59)}, "seg, por volta das 00:00"},
        {"08:30 keeps its zero", {at(1, 8, 30), at(8, 8, 31)}, "seg, por volta das 08:30"},
        // 3 on Monday and 2 on Friday: 2 x 2 >= 3, both stay.
        {"a day at half the top count stays",
         {at(1, 20, 0), at(8, 20, 0), at(15, 20, 0), at(4, 20, 0), at(11, 20, 0)}, "seg, sex, por volta das 20:00"},
        // 5 on Monday and 2 on Friday: 2 x 2 < 5, only Monday.
        {"a day below half the top count goes",
         {at(1, 20, 0), at(8, 20, 0), at(15, 20, 0), at(22, 20, 0), at(29, 20, 0), at(4, 20, 0), at(11, 20, 0)},
         "seg, por volta das 20:00"},
        {"every weekday",
         {at(0, 19, 0), at(1, 19, 0), at(2, 19, 0), at(3, 19, 0), at(4, 19, 0), at(5, 19, 0), at(6, 19, 0)},
         "Todos os dias, por volta das 19:00"},
        {"the usual time counts every day's starts",
         {at(0, 19, 0), at(1, 21, 0), at(2, 21, 0), at(3, 19, 0), at(4, 19, 0)}, "seg, ter, sex, sáb, dom, por volta das 19:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LiveSchedule> s = LiveSchedule::of(c.starts, kNow);
        // Once both sides agree on having a value, the check on s alone is enough to make reading
        // c.text below valid.
        ASSERT_EQ(s.has_value(), c.text.has_value());
        if (!s)
            continue;
        EXPECT_EQ(s->text(), *c.text);
        EXPECT_EQ(s->minute % 30, 0);
        // Days are numbered from Monday as 1, so ascending order gives the text its run from "seg"
        // to "dom".
        EXPECT_TRUE(std::is_sorted(s->days.begin(), s->days.end()));
    }
}

TEST_F(LiveScheduleTest, StartsInAnotherZoneAreReadInLocalTime)
{
    // A fixed offset in seconds, here -10800, needs no named zone from the system's database.
    const QTimeZone saoPaulo(-3 * 3600);
    // 17:00 at UTC-3 is 20:00 here.
    const QList<QDateTime> starts = {QDateTime(kToday.addDays(-1), QTime(17, 0), saoPaulo),
                                     QDateTime(kToday.addDays(-8), QTime(17, 0), saoPaulo)};
    const std::optional<LiveSchedule> s = LiveSchedule::of(starts, kNow);
    ASSERT_TRUE(s);
    // The minute counts from local midnight, so 20:00 is 1200; reading the hour without converting
    // would give 1020.
    EXPECT_EQ(s->minute, 20 * 60);
    // Both starts fall on a Monday, and the day is listed once.
    EXPECT_EQ(s->days, QList<int>{1});
    EXPECT_EQ(s->time(), "20:00");
}

TEST_F(LiveScheduleTest, PastLiveDuration)
{
    // Seconds round to the nearest minute, with a minimum of one, before hours are split off. So
    // 89 gives 1 and 90 gives 2, while 3570 is 59.5 minutes, rounds to 60 and reads "1h 00min"
    // rather than "60 min". After an hour the minutes take two digits: 7500 is 125 minutes, "2h
    // 05min".
    const QList<std::pair<double, QString>> cases = {
        {0, "1 min"},     {10, "1 min"},      {29, "1 min"},       {89, "1 min"},
        {90, "2 min"},    {3540, "59 min"},   {3569, "59 min"},    {3570, "1h 00min"},
        {3599, "1h 00min"}, {7500, "2h 05min"}, {36000, "10h 00min"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(LiveSchedule::pastLiveDuration(seconds), text) << seconds;
}

} // namespace
