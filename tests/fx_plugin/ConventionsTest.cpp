// Shared conventions of the effects plug-in: colour formulas and sample writing, the row-band split and
// runner, the sprite store and its scratch leases, the shared settings reference.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "Color.h"
#include "FxSharedState.h"
#include "RowBands.h"
#include "SpriteStore.h"

using namespace fx;

// Converts samples to RGB and back over a grid and keeps the largest error of the three channels,
// so a single check at the end covers the sweep.
TEST(Color, SamplesRoundTripWithinOneStep)
{
    // Black, white, grey and saturated limited-range samples, plus a sweep of everyday colours.
    int worst = 0;
    for (int Y = 16; Y <= 235; Y += 3)
        for (int U = 64; U <= 192; U += 8)
            for (int V = 64; V <= 192; V += 8) {
                const Rgb c = YuvToRgb(float(Y), float(U), float(V));
                if (c.r < 0.f || c.g < 0.f || c.b < 0.f || c.r > 1.f || c.g > 1.f || c.b > 1.f)
                    continue; // outside the RGB cube, nothing to round-trip
                worst = std::max({worst, std::abs(WriteSample(RgbToY(c.r, c.g, c.b)) - Y),
                                  std::abs(WriteSample(RgbToU(c.r, c.g, c.b)) - U),
                                  std::abs(WriteSample(RgbToV(c.r, c.g, c.b)) - V)});
            }
    EXPECT_LE(worst, 1);

    // Exact zeros are expected: luma 16 and chroma 128 are the zero points of the limited range,
    // so no rounding comes in.
    const Rgb black = YuvToRgb(16, 128, 128);
    EXPECT_EQ(black.r, 0.f);
    EXPECT_EQ(black.g, 0.f);
    EXPECT_EQ(black.b, 0.f);
    EXPECT_EQ(WriteSample(RgbToY(0, 0, 0)), 16);
    EXPECT_EQ(WriteSample(RgbToU(0, 0, 0)), 128);
    EXPECT_EQ(WriteSample(RgbToV(0, 0, 0)), 128);
    EXPECT_EQ(WriteSample(RgbToY(1, 1, 1)), 235);
    EXPECT_EQ(WriteSample(RgbToU(1, 1, 1)), 128);
    EXPECT_EQ(WriteSample(RgbToV(1, 1, 1)), 128);
}

// Halves round up and results stay within 0 to 255. The huge, infinite and NaN inputs matter
// because converting such a float straight to an integer is undefined in C++; NaN must come out as
// 0.
TEST(Color, WriteSampleRoundsTruncatesAndClamps)
{
    struct Case
    {
        float in;
        int out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.f, 0},        {0.49f, 0},   {0.5f, 1},      {127.5f, 128}, {254.49f, 254}, {254.5f, 255},
                          {300.f, 255},    {-0.4f, 0},   {-0.6f, 0},     {-1e30f, 0},   {1e30f, 255},   {inf, 255},
                          {-inf, 0},       {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(WriteSample(c.in), c.out) << c.in;
    EXPECT_EQ(smoothstep(0.f, 1.f, 0.5f), 0.5f);
    EXPECT_EQ(smoothstep(10.f, 30.f, 5.f), 0.f);
    EXPECT_EQ(smoothstep(10.f, 30.f, 40.f), 1.f);
}

// In these cases fewer than 64 rows stay in one band. From 64 on, the band size is rows / threads
// rounded up and the last band takes the rest: 65 rows on 4 threads give 17, 17, 17 and 14. No
// rows means no bands, not one empty band.
TEST(RowBands, SplitRule)
{
    using B = std::vector<RowBand>;
    EXPECT_EQ(SplitRowBands(100, 2), (B{{0, 50}, {50, 100}}));
    EXPECT_EQ(SplitRowBands(63, 4), (B{{0, 63}}));
    EXPECT_EQ(SplitRowBands(64, 4), (B{{0, 16}, {16, 32}, {32, 48}, {48, 64}}));
    EXPECT_EQ(SplitRowBands(65, 4), (B{{0, 17}, {17, 34}, {34, 51}, {51, 65}}));
    EXPECT_EQ(SplitRowBands(720, 1), (B{{0, 720}}));
    EXPECT_EQ(SplitRowBands(0, 4), B{});
}

TEST(RowBands, RunsEveryRowOnceAndRethrows)
{
    SetRowBandThreads(4);
    EXPECT_EQ(RowBandThreads(), 4);
    for (int rows : {1, 63, 64, 101, 1080}) {
        // Bands may run at the same time, so the counters are atomic. After 20 repeats each row
        // must stand at exactly 20; less means a skipped row, more an overlap.
        std::vector<std::atomic<int>> seen(rows);
        for (int repeat = 0; repeat < 20; ++repeat)
            ForEachRowBand(rows, [&](int first, int end) {
                for (int r = first; r < end; ++r)
                    seen[r].fetch_add(1);
            });
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(seen[r].load(), 20) << rows << " rows, row " << r;
    }

    // A band's exception reaches the caller after every band has finished, and the pool stays usable.
    std::atomic<int> finished{0};
    // 400 rows on 4 threads make bands starting at 0, 100, 200 and 300. The last one throws, so
    // exactly the other three count themselves.
    EXPECT_THROW(ForEachRowBand(400,
                                [&](int first, int) {
                                    if (first == 300)
                                        throw std::runtime_error("band");
                                    finished.fetch_add(1);
                                }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);

    // Calls from several threads at once, and a call from inside a band, all complete.
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                ForEachRowBand(128, [&](int first, int end) {
                    // The inner call adds 100 times the outer band's height, so each outer call
                    // adds 128 * 100 however the rows are split. Bands that waited for workers
                    // busy with other bands would hang here.
                    ForEachRowBand(100, [&](int a, int b) { total.fetch_add((b - a) * (end - first)); });
                });
        });
    for (auto &c : callers)
        c.join();
    EXPECT_EQ(total.load(), 3 * 50 * 128 * 100);
    SetRowBandThreads(0);
}

// Pieces may arrive in any order and on any thread, so the lambda checks each one by itself. With
// 360 rows in chunks of 16 the last piece starts at 352 and has 8 rows.
TEST(RowBands, ChunksCoverEveryRowOnceInPiecesOfTheirSize)
{
    struct Case
    {
        int threads, rows, chunk;
    };
    for (const Case c : {Case{4, 1, 16}, Case{4, 63, 8}, Case{4, 64, 8}, Case{4, 360, 16}, Case{4, 301, 7},
                         Case{4, 100, 1000}, Case{1, 360, 16}, Case{4, 70, 0}}) {
        SetRowBandThreads(c.threads);
        std::vector<std::atomic<int>> seen(c.rows);
        // Counted here and checked after the run, which keeps the assertions on the test's own
        // thread.
        std::atomic<int> wrongPiece{0};
        for (int repeat = 0; repeat < 10; ++repeat)
            ForEachRowChunk(c.rows, c.chunk, [&](int first, int end) {
                // One call over everything, or a piece starting on a chunk boundary and at most a chunk
                // long (a chunk below 1 counts as 1).
                const bool whole = first == 0 && end == c.rows;
                const int size = std::max(c.chunk, 1);
                if (!whole && (first % size != 0 || end - first > size))
                    wrongPiece.fetch_add(1);
                for (int r = first; r < end; ++r)
                    seen[r].fetch_add(1);
            });
        EXPECT_EQ(wrongPiece.load(), 0) << c.rows << " rows in " << c.chunk;
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(seen[r].load(), 10) << c.rows << " rows in " << c.chunk << ", row " << r;
    }
    SetRowBandThreads(0);
}

// Refused images must leave the store as it was. The cases cover bad dimensions, a buffer one byte
// short, a null pointer and a size that overflows.
TEST(SpriteStore, TakesOnlyWellFormedImages)
{
    SpriteStore store;
    // 1600 bytes are more than the 1200 a 3 x 100 image needs, so that image isn't refused for
    // lack of data.
    std::vector<uint8_t> rgba(4 * 100 * 4, 255);
    store.SetMakeup(3, 100, rgba.data(), rgba.size());
    EXPECT_FALSE(store.HasMakeup());
    store.SetMakeup(4, 4, rgba.data(), 4 * 4 * 4 - 1); // one byte short
    EXPECT_FALSE(store.HasMakeup());
    // Alpha 0 on the first pixel shows that the makeup atlas drops alpha without multiplying it
    // in: the colours stay 10, 20, 30, and the 16 pixels take 3 bytes each, 48 in all.
    rgba[0] = 10, rgba[1] = 20, rgba[2] = 30, rgba[3] = 0;
    store.SetMakeup(4, 4, rgba.data(), 4 * 4 * 4);
    ASSERT_TRUE(store.HasMakeup());
    const auto atlas = store.Makeup();
    EXPECT_EQ(atlas->rgb.size(), 48u);
    EXPECT_EQ(atlas->rgb[0], 10);
    EXPECT_EQ(atlas->rgb[2], 30);
    EXPECT_EQ(atlas->rgb[3], 255);

    store.PutSprite("a", 0, 5, rgba.data(), rgba.size());
    store.PutSprite("b", 2, 2, rgba.data(), 15);
    // In 32-bit arithmetic this width times height times 4 wraps round to 4 bytes, which the
    // buffer would seem to satisfy.
    store.PutSprite("c", INT32_MAX, INT32_MAX, rgba.data(), rgba.size());
    store.PutSprite("d", 1, 1, nullptr, 4);
    for (const char *id : {"a", "b", "c", "d"})
        EXPECT_EQ(store.FindSprite(id), nullptr) << id;

    // Straight alpha becomes premultiplied floats; a later image of the same id replaces the first, and
    // a reference taken before keeps the old image whole.
    const uint8_t px[] = {255, 128, 0, 128, 10, 20, 30, 255};
    store.PutSprite("s", 2, 1, px, sizeof px);
    const auto first = store.FindSprite("s");
    ASSERT_NE(first, nullptr);
    // Alpha 128 becomes 0.502. Red 255 is scaled to that same value, and green 128 becomes 0.502 *
    // 0.502 = 0.252.
    EXPECT_FLOAT_EQ(first->pixels[0], 128.f / 255.f);
    EXPECT_FLOAT_EQ(first->pixels[1], 128.f / 255.f * 128.f / 255.f);
    EXPECT_EQ(first->pixels[2], 0.f);
    EXPECT_FLOAT_EQ(first->pixels[3], 128.f / 255.f);
    EXPECT_FLOAT_EQ(first->pixels[7], 1.f);
    // The second pixel alone now becomes a 1 x 1 sprite under the same id. The pointer held in
    // first must still show the 2 x 1 image.
    store.PutSprite("s", 1, 1, px + 4, 4);
    EXPECT_EQ(store.FindSprite("s")->width, 1);
    EXPECT_EQ(first->width, 2);
    EXPECT_EQ(first->pixels.size(), 8u);
}

// Two leases alive together must not share a buffer. Each lease gives its buffer back when it goes
// out of scope.
TEST(SpriteStore, ConcurrentRendersGetSeparateScratch)
{
    SpriteStore store;
    RenderScratch *a = nullptr;
    {
        auto one = store.LeaseScratch();
        auto two = store.LeaseScratch();
        EXPECT_NE(&*one, &*two);
        // Kept for comparing addresses only; it isn't dereferenced once the lease has ended.
        a = &*one;
        one->lumaCopy.resize(1000);
    }
    // Returned buffers are reused, allocations and all.
    auto again = store.LeaseScratch();
    // Both buffers are leased again because the order in which the store hands them out isn't
    // fixed by this test.
    auto other = store.LeaseScratch();
    EXPECT_TRUE(&*again == a || &*other == a);
}

TEST(FxSharedState, PublishesSettingsAndNotifies)
{
    FxSharedState state;
    EXPECT_EQ(state.CurrentSettings(), nullptr);
    EXPECT_FALSE(state.compare.load());
    auto first = std::make_shared<Settings>();
    first->smooth = 0.5f;
    state.PublishSettings(first);
    // A reader keeps the settings it fetched: publishing replaces the shared pointer and leaves
    // the object behind it alone, so held still reads 0.5 afterwards.
    const auto held = state.CurrentSettings();
    state.PublishSettings(std::make_shared<Settings>());
    EXPECT_EQ(held->smooth, 0.5f);
    EXPECT_EQ(state.CurrentSettings()->smooth, 0.f);

    std::string got;
    state.NotifySlow("smooth"); // no notifier yet: nothing happens
    state.SetSlowNotifier([&](const char *step) { got = step; });
    state.NotifySlow("smooth");
    EXPECT_EQ(got, "smooth");
    // Clearing the notifier turns later notifications into no-ops, so got keeps its earlier value.
    state.SetSlowNotifier(nullptr);
    state.NotifySlow("other");
    EXPECT_EQ(got, "smooth");
}
