// Who speaks on a stage: the threshold, one change per new set, the busy skip and the disabled state,
// on a hand-driven clock.
#include "ManualTimers.h"
#include "component/Guests/SpeakingWatch.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

struct Probe
{
    bool enabled = true;
    QMap<QString, double> levels;
    int reads = 0;
    int slowMs = 0; // a read that waits this long on the timers before answering
    bool fail = false;
    int changes = 0;

    SpeakingWatch::Levels reader()
    {
        return [this]() -> QCoro::Task<QMap<QString, double>> { return read(this); };
    }
    static QCoro::Task<QMap<QString, double>> read(Probe *p)
    {
        ++p->reads;
        if (p->slowMs > 0) {
            auto wait = LiveEvents::wait(p->slowMs);
            co_await wait;
        }
        if (p->fail)
            throw std::runtime_error("no statistics");
        QMap<QString, double> copy = p->levels;
        co_return copy;
    }
};

} // namespace

TEST(SpeakingWatch, TheThresholdIsInclusiveAndEqualSamplesChangeNothing)
{
    ManualTimers timers;
    Probe p;
    SpeakingWatch watch([&] { return p.enabled; }, p.reader(), [&] { ++p.changes; });
    watch.start();
    watch.start(); // the running timer is kept
    const struct
    {
        double level;
        bool speaks;
    } cases[] = {{0.04, true}, {0.039, false}, {1.0, true}, {0.0, false}, {0.0400001, true}};
    for (const auto &c : cases) {
        p.levels = {{"7", c.level}, {"8", 0.01}};
        timers.advance(SpeakingWatch::kCheckMs);
        EXPECT_EQ(watch.has("7"), c.speaks) << c.level;
        EXPECT_FALSE(watch.has("8"));
    }
    EXPECT_EQ(p.reads, 5);
    // Three ticks over the same speakers: one change.
    p.changes = 0;
    p.levels = {{"7", 0.5}, {"9", 0.2}};
    for (int i = 0; i < 3; ++i)
        timers.advance(SpeakingWatch::kCheckMs);
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(watch.speaking(), QSet<QString>({"7", "9"}));
    // A failing read keeps the set; disabled empties it once and reads nothing.
    p.fail = true;
    timers.advance(SpeakingWatch::kCheckMs);
    EXPECT_EQ(p.changes, 1);
    EXPECT_FALSE(watch.busy());
    p.fail = false;
    p.enabled = false;
    const int reads = p.reads;
    timers.advance(SpeakingWatch::kCheckMs * 3);
    EXPECT_TRUE(watch.speaking().isEmpty());
    EXPECT_EQ(p.changes, 2);
    EXPECT_EQ(p.reads, reads);
}

TEST(SpeakingWatch, ATickWhileTheLastStillReadsIsSkippedAndADisposeDropsIt)
{
    ManualTimers timers;
    Probe p;
    p.levels = {{"7", 0.3}};
    p.slowMs = 1000;
    SpeakingWatch watch([&] { return p.enabled; }, p.reader(), [&] { ++p.changes; });
    watch.start();
    timers.advance(SpeakingWatch::kCheckMs); // the first read starts and waits 1000 ms
    EXPECT_TRUE(watch.busy());
    timers.advance(SpeakingWatch::kCheckMs); // the second tick finds it busy
    EXPECT_EQ(p.reads, 1);
    timers.advance(400); // the first read answers
    EXPECT_FALSE(watch.busy());
    EXPECT_TRUE(watch.has("7"));
    EXPECT_EQ(p.changes, 1);

    // Disposed while a read waits: no change is reported afterwards.
    p.levels.clear();
    timers.advance(SpeakingWatch::kCheckMs);
    EXPECT_TRUE(watch.busy());
    watch.dispose();
    timers.advance(5000);
    EXPECT_EQ(p.changes, 1);
    EXPECT_TRUE(watch.has("7"));
    EXPECT_FALSE(watch.running());
}
