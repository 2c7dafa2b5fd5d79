// RenderFrame: which passes run, in which order, on which frames; the make-up step's conditions.
#include <gtest/gtest.h>

#include <thread>

#include "FxTestFrame.h"
#include "MakeupHook.h"
#include "RenderFrame.h"
#include "RowBands.h"

using namespace fx;
using fxtest::Frame;

namespace {

Settings everything()
{
    Settings s;
    s.smooth = 1.f;
    s.whiten = 1.f;
    s.sharpen = 1.f;
    s.hasFilter = true;
    // Rows of five: factors for the input channels, then an offset. With zero factors and an
    // offset of 255 in the first three rows, any input turns white, so the result is known for
    // random frames too.
    s.matrix = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
    s.parts[kLip].amount = 1.f;
    StickerEntry e;
    e.img = "dot";
    e.screen = true;
    s.stickers.push_back(e);
    return s;
}

// The defaults leave make-up out: no landmarks and weight 0. No face boxes are passed either, so a
// test that needs the make-up step must give both last arguments.
void render(SpriteStore &store, Frame &f, const Settings &s, bool slow2 = false, std::span<const float> landmarks = {},
            float weight = 0.f)
{
    RenderFrame(store, f.y.data(), f.w, f.u.data(), f.cw(), f.v.data(), f.cw(), f.w, f.h, s, {}, 1.f, 0.f, false, slow2,
                landmarks, weight);
}

// Everything is static so that draw can be installed by its address, without an object. The values
// stay from the last call until a test resets them; a render that skips the step leaves them as
// they were.
struct DrawerLog
{
    static inline int calls = 0;
    static inline size_t landmarks = 0;
    static inline float weight = 0.f;
    static inline uint8_t lumaSeen = 0;
    static void draw(SpriteStore &, RenderScratch &, const I420Planes &p, const Settings &, std::span<const float> l, float w)
    {
        ++calls;
        landmarks = l.size();
        weight = w;
        // Read before the overwrite below, so it holds what the earlier passes left in the first
        // pixel.
        lumaSeen = p.y[0];
        p.y[0] = 77; // the colour matrix runs after make-up and must see this
    }
};

} // namespace

TEST(RenderFrame, SmallFramesPassThrough)
{
    SpriteStore store;
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    store.PutSprite("dot", 4, 4, white.data(), white.size());
    // Each size has at least one side below 4, and a long other side (3x100, 100x3) doesn't help:
    // all three planes must come back unchanged.
    for (auto [w, h] : {std::pair{3, 100}, {3, 3}, {5, 3}, {100, 3}, {1, 1}}) {
        const Frame f = fxtest::RandomFrame(w, h, 1);
        Frame out = f;
        render(store, out, everything());
        EXPECT_EQ(out.y, f.y) << w << "x" << h;
        EXPECT_EQ(out.u, f.u);
        EXPECT_EQ(out.v, f.v);
    }
    // The smallest frame that is drawn.
    Frame four = fxtest::RandomFrame(4, 4, 1);
    render(store, four, everything());
    // White is luma 235 in limited range video, not 255; 4 x 4 pixels give the 16 values.
    EXPECT_EQ(four.y, std::vector<uint8_t>(16, 235));
}

TEST(RenderFrame, EmptyLookChangesNothing)
{
    SpriteStore store;
    const Frame f = fxtest::RandomFrame(64, 48, 2);
    Frame out = f;
    Settings s;
    s.parts[kLip] = {1.f, 0.f, 0.f, 0.f}; // a colour without amount is no make-up
    render(store, out, s);
    EXPECT_EQ(out.y, f.y);
    EXPECT_EQ(out.u, f.u);
    EXPECT_EQ(out.v, f.v);
}

TEST(RenderFrame, SecondSlowStepSkipsOnlySmoothing)
{
    SpriteStore store;
    const Frame skin(32, 32, 120, 110, 152);
    Frame noisy = skin;
    // Every seventh luma sample goes from 120 to 140, which gives smoothing something to even out;
    // on a flat frame the check for a change would prove nothing.
    for (int i = 0; i < 32 * 32; i += 7)
        noisy.y[i] = 140;

    Settings smoothOnly;
    smoothOnly.smooth = 1.f;
    Frame a = noisy;
    render(store, a, smoothOnly);
    EXPECT_NE(a.y, noisy.y);
    Frame b = noisy;
    render(store, b, smoothOnly, true);
    EXPECT_EQ(b.y, noisy.y);

    // Smoothing and whitening are both on here. With the second slow step the result must equal
    // whitening alone, and the last check rules out that the two agree only because neither pass
    // ran.
    Settings whiten = smoothOnly;
    whiten.whiten = 0.5f;
    Frame c = noisy;
    render(store, c, whiten, true);
    Settings whitenOnly;
    whitenOnly.whiten = 0.5f;
    Frame d = noisy;
    render(store, d, whitenOnly);
    EXPECT_EQ(c.y, d.y);
    EXPECT_NE(c.y, noisy.y);
}

TEST(RenderFrame, MakeupDrawerRunsOnlyWithLandmarksWeightAndMakeup)
{
    SpriteStore store;
    const std::vector<float> landmarks(kLandmarkValues, 0.5f);
    // One value short of a full set, which must count as no landmarks rather than be read past its
    // end.
    const std::vector<float> short_(kLandmarkValues - 1, 0.5f);
    Settings lip;
    lip.parts[kLip].amount = 0.5f;
    Settings gloss;
    gloss.gloss = 0.3f;
    Settings plain;
    plain.whiten = 0.5f;

    Frame f(16, 16, 100, 128, 128);
    DrawerLog::calls = 0;
    render(store, f, lip, false, landmarks, 1.f); // no drawer installed: the step is empty
    EXPECT_EQ(DrawerLog::calls, 0);

    // Put back whatever was installed: the make-up tests that run later draw through the real hook.
    const MakeupDrawer installed = CurrentMakeupDrawer();
    SetMakeupDrawer(&DrawerLog::draw);
    struct Case
    {
        const Settings *settings;
        std::span<const float> landmarks;
        float weight;
        int calls;
    };
    // The drawer runs when three things hold together: a full set of landmarks, a weight above 0,
    // and a lip amount or gloss. Each row expecting 0 calls breaks just one of them.
    const Case cases[] = {{&lip, landmarks, 1.f, 1},   {&gloss, landmarks, 0.4f, 1}, {&lip, short_, 1.f, 0},
                          {&lip, {}, 1.f, 0},          {&lip, landmarks, 0.f, 0},    {&plain, landmarks, 1.f, 0},
                          {&lip, landmarks, -1.f, 0}};
    for (const auto &c : cases) {
        DrawerLog::calls = 0;
        Frame g(16, 16, 100, 128, 128);
        render(store, g, *c.settings, false, c.landmarks, c.weight);
        EXPECT_EQ(DrawerLog::calls, c.calls) << c.landmarks.size() << " weight " << c.weight;
    }
    // The gloss row was the last to reach the drawer, so its weight of 0.4 is still recorded after
    // the rows that made no call.
    EXPECT_EQ(DrawerLog::weight, 0.4f);
    EXPECT_EQ(DrawerLog::landmarks, kLandmarkValues);

    // Make-up comes after whitening and before the colour matrix.
    Settings order;
    order.parts[kBlush].amount = 1.f;
    order.whiten = 1.f;
    order.hasFilter = true;
    // The identity matrix: the filter pass is on but keeps colours, so the drawer's 77 should come
    // out within 1, which leaves room for rounding.
    order.matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    Frame h(16, 16, 100, 128, 128);
    render(store, h, order, false, landmarks, 1.f);
    // The frame starts at luma 100, so a higher value seen by the drawer means whitening had
    // already run.
    EXPECT_GT(DrawerLog::lumaSeen, 100);
    EXPECT_NEAR(h.y[0], 77, 1);
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    // A failing ASSERT would return with the logging drawer installed.
    SetMakeupDrawer(installed);
}

TEST(RenderFrame, TwoTracksAtOnceDoNotShareScratch)
{
    // Two video threads render different frames through one store at the same time; each result must
    // equal the same frame rendered alone.
    SpriteStore store;
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    store.PutSprite("dot", 4, 4, white.data(), white.size());
    Settings s = everything();
    // Replaces the all-white matrix, whose output is the same for any input and would hide pixels
    // mixed up between the threads.
    s.matrix = {0.393f, 0.769f, 0.189f, 0, 10, 0.349f, 0.686f, 0.168f, 0, 5, 0.272f, 0.534f, 0.131f, 0, 0, 0, 0, 0, 1, 0};
    // The sizes differ as well as the contents, so the two renders need working buffers of
    // different sizes.
    const Frame a = fxtest::RandomFrame(320, 180, 21), b = fxtest::RandomFrame(200, 150, 22);
    Frame aloneA = a, aloneB = b;
    render(store, aloneA, s);
    render(store, aloneB, s);

    // Thirty copies per thread make it likely that the renders overlap in time.
    std::vector<Frame> outA(30, a), outB(30, b);
    std::thread other([&] {
        for (auto &f : outB)
            render(store, f, s);
    });
    for (auto &f : outA)
        render(store, f, s);
    // Must come before the checks: outB is still being written until then, and an ASSERT that
    // returned with the thread joinable would end the whole program.
    other.join();
    for (const auto &f : outA)
        ASSERT_EQ(f.y, aloneA.y);
    for (const auto &f : outB) {
        ASSERT_EQ(f.y, aloneB.y);
        ASSERT_EQ(f.u, aloneB.u);
    }
}
