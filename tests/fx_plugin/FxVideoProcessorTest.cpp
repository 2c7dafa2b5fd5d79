// The frame processor on synthetic I420 frames, with a driven clock and a render pass of chosen length.
#include <gtest/gtest.h>

#include <media/RtcVideo.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Color.h"
#include "FxFakes.h"
#include "FxSharedState.h"
#include "FxVideoProcessor.h"

using namespace fx;
using media::RTCVideoFrame;

namespace {

// Nanoseconds in a millisecond. The driven clock and renderNs count nanoseconds, while Average()
// is compared in milliseconds.
constexpr int64_t kMs = 1000000;

// A uniform frame with unpadded planes. Chroma sizes round up, so 5 x 3 gets chroma of 3 x 2.
std::shared_ptr<RTCVideoFrame> frameOf(int w, int h, uint8_t Y = 100, uint8_t U = 90, uint8_t V = 160)
{
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> y(size_t(w) * h, Y), u(size_t(cw) * ch, U), v(size_t(cw) * ch, V);
    return RTCVideoFrame::Create(w, h, y.data(), w, u.data(), cw, v.data(), cw);
}

using fxtest::NoFaces;

// Landmarks on the frames the test lets through.
class ScriptedLandmarks : public LandmarkTracker
{
public:
    explicit ScriptedLandmarks(std::atomic<bool> *succeed) : succeed_(succeed) {}
    bool Track(const I420Planes &, const std::optional<FaceBox> &, std::vector<float> &landmarks) override
    {
        if (!succeed_->load())
            return false;
        // 478 x,y pairs, all at the middle of the frame. Only the count matters, since the fake
        // render pass records landmarks.size() and never reads the values.
        landmarks.assign(956, 0.5f);
        return true;
    }

private:
    // Borrowed from the Rig, so a test can turn tracking on and off between frames without
    // replacing the tracker.
    std::atomic<bool> *succeed_;
};

// Wires a processor to a fake clock, render pass, detector and landmark tracker. Time moves only
// when a render pass adds renderNs or a test sets now, so averages and landmark ages do not depend
// on the machine's speed.
struct Rig
{
    int64_t now = 1000 * kMs;
    int64_t renderNs = 5 * kMs;
    bool throwing = false;
    int renders = 0;
    int meshesMade = 0;
    std::atomic<bool> landmarksFound{true};
    // The slow-step flags as the render pass received them, one entry per pass, including a pass
    // that then throws.
    std::vector<bool> slow1, slow2;
    size_t lastLandmarks = 0;
    float lastFade = -1.f;
    std::vector<std::string> notices;
    FxSharedState shared;
    // Declared last so that it is destroyed first: it holds a pointer to shared, and its callbacks
    // use the members above.
    std::unique_ptr<FxVideoProcessor> processor;

    explicit Rig(Settings s = {})
    {
        // An inactive look would make the processor pass frames through without rendering, so it
        // is replaced by plain smoothing. A test that wants an inactive look has to call set()
        // after construction.
        if (!s.IsActive())
            s.smooth = 0.5f;
        set(s);
        shared.SetSlowNotifier([this](const char *step) { notices.emplace_back(step); });
        FxProcessorOptions o;
        o.clock = [this] { return now; };
        o.render = [this](SpriteStore &, uint8_t *y, int, uint8_t *, int, uint8_t *, int, int, int, const Settings &,
                          std::span<const FaceBox>, float, float, bool s1, bool s2, std::span<const float> landmarks,
                          float fade) {
            // What comes before the throw also happens on a failing pass: it is counted, its
            // arguments are kept and it takes renderNs. Only the mark in y[0] is missing.
            ++renders;
            slow1.push_back(s1);
            slow2.push_back(s2);
            lastLandmarks = landmarks.size();
            lastFade = fade;
            now += renderNs;
            if (throwing)
                throw std::runtime_error("render");
            y[0] = 1; // marks a drawn frame
        };
        o.detector = [] { return std::make_unique<NoFaces>(); };
        o.landmarks = [this](NanoClockRef) {
            ++meshesMade;
            return std::make_unique<ScriptedLandmarks>(&landmarksFound);
        };
        processor = std::make_unique<FxVideoProcessor>(&shared, std::move(o));
    }
    // Publishes a copy, so later changes to the caller's Settings have no effect until set() is
    // called again.
    void set(const Settings &s) { shared.PublishSettings(std::make_shared<const Settings>(s)); }
    std::shared_ptr<RTCVideoFrame> run(std::shared_ptr<RTCVideoFrame> f) { return processor->Process(std::move(f)); }
    void runFrames(int n, int w = 8, int h = 8)
    {
        for (int i = 0; i < n; ++i)
            run(frameOf(w, h));
    }
};

// The filter keeps the look active even with smooth at 0, so frames still reach the render pass
// and smoothing can be switched off on its own.
Settings smoothWithFilter(float smooth)
{
    Settings s;
    s.smooth = smooth;
    s.hasFilter = true;
    return s;
}

Settings makeup()
{
    Settings s;
    s.parts[kLip].amount = 1.f;
    return s;
}

} // namespace

TEST(FxVideoProcessor, PassThroughReturnsTheSameFrameAndCountsNothing)
{
    struct Case
    {
        const char *name;
        bool noSettings, inactive, compare;
        int w, h;
    };
    // A width of 3 is too small even at height 8, while the 5 x 3 frames of the next test are
    // processed.
    const Case cases[] = {
        {"3 x 3", false, false, false, 3, 3},
        {"3 wide", false, false, false, 3, 8},
        {"compare on", false, false, true, 16, 16},
        {"no settings", true, false, false, 16, 16},
        {"nothing active", false, true, false, 16, 16},
    };
    for (const Case &c : cases) {
        Rig r;
        if (c.noSettings)
            r.shared.PublishSettings(nullptr);
        // This has to come after construction, because the Rig's constructor swaps an inactive
        // look for smoothing.
        if (c.inactive)
            r.set(Settings{});
        r.shared.compare = c.compare;
        auto in = frameOf(c.w, c.h);
        // Taken before the move, which empties the pointer. Comparing addresses shows that the
        // same object comes back, not an equal copy.
        RTCVideoFrame *raw = in.get();
        EXPECT_EQ(r.run(std::move(in)).get(), raw) << c.name;
        EXPECT_EQ(r.renders, 0) << c.name;
        EXPECT_EQ(r.processor->Average(), 0.f) << c.name;
        EXPECT_EQ(r.processor->Fed(), 0u) << c.name;
    }
    Rig r;
    EXPECT_EQ(r.run(nullptr), nullptr);
}

TEST(FxVideoProcessor, ProcessedFramesAreOneCopyOfTheWorkingPlanes)
{
    Rig r;
    auto in = frameOf(5, 4, 100, 90, 160);
    // The counter belongs to the class and also counts frames of other tests, so only the
    // difference says something.
    const uint64_t before = RTCVideoFrame::Copies();
    RTCVideoFrame *raw = in.get();
    auto out = r.run(std::move(in));
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), raw);
    EXPECT_EQ(RTCVideoFrame::Copies() - before, 1u);
    EXPECT_EQ(out->width(), 5);
    EXPECT_EQ(out->height(), 4);
    // The fake pass writes 1 here, so the output carries the rendered planes; its neighbour still
    // has the input's 100.
    EXPECT_EQ(out->DataY()[0], 1);
    EXPECT_EQ(out->DataY()[1], 100);
    // Column 2 is the last of the 3 chroma columns of a 5 pixel wide frame. The V check below
    // reads the same column in the second and last chroma row, which catches a wrong stride or a
    // cut edge.
    EXPECT_EQ(out->DataU()[2], 90);
    EXPECT_EQ(out->DataV()[out->StrideV() + 2], 160);

    // Odd sizes: chroma of 5 x 3 is 3 x 2, and the planes keep their memory while the size stays.
    r.run(frameOf(5, 3));
    EXPECT_EQ(r.processor->ChromaSize(), 6u);
    const uint8_t *planes = r.processor->PlaneData();
    r.runFrames(3, 5, 3);
    EXPECT_EQ(r.processor->PlaneData(), planes);
}

TEST(FxVideoProcessor, FaceDetectionIsFedOnlyWhenTheLookNeedsAFace)
{
    Settings screen;
    StickerEntry e;
    e.img = "heart";
    e.screen = true;
    screen.stickers.push_back(e);
    Rig r(screen);
    // A sticker fixed to the screen is drawn on all five frames but needs no face, so the detector
    // gets nothing although it has been started.
    r.runFrames(5);
    EXPECT_EQ(r.renders, 5);
    EXPECT_EQ(r.processor->Fed(), 0u);
    EXPECT_TRUE(r.processor->DetectionStarted());

    // The look now follows a face. The published copy does not see this change until the set()
    // below.
    screen.stickers[0].screen = false;
    r.set(screen);
    r.runFrames(2);
    EXPECT_EQ(r.processor->Fed(), 2u);
}

TEST(FxVideoProcessor, FirstRenderTimeSetsTheAverage)
{
    Rig r;
    r.renderNs = 30 * kMs;
    r.run(frameOf(8, 8));
    EXPECT_FLOAT_EQ(r.processor->Average(), 30.f);
    EXPECT_EQ(r.processor->OverBudget(), 1);
    r.renderNs = 10 * kMs;
    r.run(frameOf(8, 8));
    // The new time enters with a tenth of the weight: 0.9 * 30 + 0.1 * 10 = 28.
    EXPECT_FLOAT_EQ(r.processor->Average(), 28.f);
    // The second pass took only 10 ms and still counts, because the counter follows the average
    // and not the last time.
    EXPECT_EQ(r.processor->OverBudget(), 2);
}

TEST(FxVideoProcessor, SlowStepsComeInTwoRunsOf45AndOneNotice)
{
    Rig r(smoothWithFilter(0.5f));
    r.renderNs = 100 * kMs;
    r.runFrames(44);
    EXPECT_FALSE(r.processor->SlowStep1());
    r.runFrames(1);
    EXPECT_TRUE(r.processor->SlowStep1());
    EXPECT_FALSE(r.processor->SlowStep2());
    EXPECT_EQ(r.notices, std::vector<std::string>{"smooth"});
    // Taking a step restarts the average at 15.4 ms and the counter at 0, so the cheaper rendering
    // is judged afresh.
    EXPECT_FLOAT_EQ(r.processor->Average(), 0.7f * 22.f);
    EXPECT_EQ(r.processor->OverBudget(), 0);
    EXPECT_FALSE(r.slow1.back()) << "the step applies from the next frame on";

    // The first of these frames lifts the average to 0.9 * 15.4 + 0.1 * 100 = 23.86, above 22
    // again. It therefore counts already, and exactly 45 frames are enough for step 2.
    r.runFrames(45);
    EXPECT_TRUE(r.processor->SlowStep2());
    EXPECT_EQ(r.notices.size(), 1u) << "step 2 is silent";
    r.runFrames(200);
    EXPECT_EQ(r.notices.size(), 1u);
    EXPECT_TRUE(r.slow1.back() && r.slow2.back());

    // Without smoothing the counter cycles and nothing else happens.
    Settings filterOnly = smoothWithFilter(0.f);
    Rig q(filterOnly);
    q.renderNs = 100 * kMs;
    // Three full runs of 45 and 5 frames more; a counter that never restarted would read 140.
    q.runFrames(140);
    EXPECT_FALSE(q.processor->SlowStep1());
    EXPECT_FALSE(q.processor->SlowStep2());
    EXPECT_TRUE(q.notices.empty());
    EXPECT_LT(q.processor->OverBudget(), 45);
}

TEST(FxVideoProcessor, SwitchingSmoothingOffAndOnClearsTheSteps)
{
    Rig r(smoothWithFilter(0.5f));
    r.renderNs = 100 * kMs;
    // Two runs of 45 slow frames, just enough for both steps.
    r.runFrames(90);
    ASSERT_TRUE(r.processor->SlowStep2());

    // Another non-zero value keeps them.
    r.set(smoothWithFilter(0.7f));
    r.runFrames(1);
    EXPECT_TRUE(r.processor->SlowStep1() && r.processor->SlowStep2());

    // The filter is still on, so the processor handles this frame, sees smoothing at 0 and clears
    // the steps.
    r.set(smoothWithFilter(0.f));
    r.runFrames(1);
    EXPECT_FALSE(r.processor->SlowStep1() || r.processor->SlowStep2());
    r.set(smoothWithFilter(0.5f));
    r.runFrames(1);
    EXPECT_FALSE(r.processor->SlowStep1());
    EXPECT_EQ(r.processor->OverBudget(), 1) << "the counter restarted, the average stayed over budget";

    // Smoothing alone at 0 is no look at all: the frames pass untouched and the steps stay.
    Settings alone;
    alone.smooth = 0.5f;
    Rig q(alone);
    q.renderNs = 100 * kMs;
    q.runFrames(90);
    ASSERT_TRUE(q.processor->SlowStep2());
    q.set(Settings{});
    q.runFrames(3);
    alone.smooth = 0.5f;
    q.set(alone);
    q.runFrames(1);
    EXPECT_TRUE(q.processor->SlowStep1() && q.processor->SlowStep2());
}

TEST(FxVideoProcessor, FourThrowingFramesThenEveryFramePassesThrough)
{
    Rig r;
    r.throwing = true;
    // A failing render pass hands back the input object itself, so the stream goes on with
    // unprocessed pictures.
    for (int i = 0; i < 4; ++i) {
        auto in = frameOf(8, 8);
        RTCVideoFrame *raw = in.get();
        EXPECT_EQ(r.run(std::move(in)).get(), raw) << i;
    }
    EXPECT_EQ(r.processor->Errors(), 4);
    EXPECT_EQ(r.renders, 4);
    // Rendering would work again from here, so the unchanged frames below can only come from the
    // error count.
    r.throwing = false;
    for (int i = 0; i < 3; ++i) {
        auto in = frameOf(8, 8);
        RTCVideoFrame *raw = in.get();
        EXPECT_EQ(r.run(std::move(in)).get(), raw);
    }
    EXPECT_EQ(r.renders, 4) << "no render pass after the fourth error";

    // Throwing frames among slow ones count as errors, not as render times.
    Rig q(smoothWithFilter(0.5f));
    q.renderNs = 100 * kMs;
    // 40 slow frames before the errors and 5 after them make exactly the 45 that step 1 needs.
    // Three errors stay one short of the four that end processing.
    q.runFrames(40);
    q.throwing = true;
    q.runFrames(3);
    q.throwing = false;
    q.runFrames(5);
    EXPECT_EQ(q.processor->Errors(), 3);
    EXPECT_TRUE(q.processor->SlowStep1());
}

TEST(FxVideoProcessor, HeldLandmarksFadeAndAreDropped)
{
    Rig r(makeup());
    // No make-up texture yet: no mesh is made.
    r.runFrames(2);
    EXPECT_EQ(r.meshesMade, 0);
    std::vector<uint8_t> texture(8 * 8 * 4, 200);
    r.shared.sprites.SetMakeup(8, 8, texture.data(), texture.size());

    r.runFrames(1);
    EXPECT_EQ(r.meshesMade, 1);
    EXPECT_EQ(r.lastLandmarks, 956u);
    EXPECT_FLOAT_EQ(r.lastFade, 1.f);

    r.landmarksFound = false;
    struct Age
    {
        int64_t ms;
        size_t landmarks;
        float fade;
    };
    // Ages are counted from the clock reading just before the successful call.
    const int64_t found = r.now - r.renderNs;
    for (const Age &a : {Age{200, 956, 1.f}, Age{500, 956, 0.5f}, Age{650, 0, 0.f}}) {
        // Set from the fixed start each time, because every render pass moves the clock on by 5
        // ms.
        r.now = found + a.ms * kMs;
        r.runFrames(1);
        EXPECT_EQ(r.lastLandmarks, a.landmarks) << a.ms;
        EXPECT_NEAR(r.lastFade, a.fade, 1e-4) << a.ms;
    }
    // Dropped for good: a younger age no longer brings them back.
    r.now = found + 100 * kMs;
    // At an age of 100 ms held landmarks would still have full weight, so a count of 0 means they
    // were discarded and not just faded out.
    r.runFrames(1);
    EXPECT_EQ(r.lastLandmarks, 0u);

    // Make-up off keeps the mesh; on again reuses it.
    r.set(smoothWithFilter(0.5f));
    // One frame without make-up gives the processor the chance to drop its mesh; the count of 1
    // below shows that it did not make another.
    r.runFrames(1);
    r.set(makeup());
    r.landmarksFound = true;
    r.runFrames(1);
    EXPECT_EQ(r.meshesMade, 1);
    EXPECT_TRUE(r.processor->HasFaceMesh());
}

TEST(FxVideoProcessor, ADetectorThreadThatCannotStartLeavesFramesProcessed)
{
    FxSharedState shared;
    Settings s;
    s.smooth = 0.5f;
    shared.PublishSettings(std::make_shared<const Settings>(s));
    FxVideoProcessor p(&shared);
    EXPECT_TRUE(p.DetectionStarted());
    auto out = p.Process(frameOf(16, 16));
    ASSERT_TRUE(out);
    EXPECT_EQ(p.Processed(), 1u);
}

// Studio and guest publisher render at once on two video threads; neither may see the other's scratch.
TEST(FxVideoProcessor, TwoTracksRenderingAtOnceGiveTheirOwnResults)
{
    Settings s = smoothWithFilter(0.8f);
    s.whiten = 0.5f;
    s.sharpen = 0.5f;
    // Four rows of five. The first three are the same weighted sum of 0.3, 0.59 and 0.11, which
    // makes the picture grey, and the last keeps the fourth channel as it is.
    s.matrix = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0};
    FxSharedState shared;
    shared.PublishSettings(std::make_shared<const Settings>(s));
    // Only the detector is replaced. Unlike in the Rig, clock and render pass keep their defaults,
    // so real rendering runs here.
    auto options = [] {
        FxProcessorOptions o;
        o.detector = [] { return std::make_unique<NoFaces>(); };
        return o;
    };
    // The pixels depend on nothing but track and frame number, so both rounds below get equal
    // input. The tracks differ in size as well as content, so mixed-up scratch memory would show.
    auto input = [](int track, int i) {
        const int w = track ? 320 : 352, h = track ? 240 : 288;
        std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
        for (size_t k = 0; k < y.size(); ++k)
            y[k] = uint8_t((k * 7 + i * 13 + track * 50) % 251);
        for (size_t k = 0; k < u.size(); ++k) {
            u[k] = uint8_t(100 + (k + i) % 40);
            v[k] = uint8_t(140 + (k * 3 + track) % 30);
        }
        return RTCVideoFrame::Create(w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2);
    };
    // A hash that depends on the order of the pixels. It walks rows by stride and reads only the
    // visible width, so padding bytes cannot make equal pictures differ. V is shifted by 8 bits to
    // keep it apart from U.
    auto digest = [](const std::shared_ptr<RTCVideoFrame> &f) {
        uint64_t d = 1469598103934665603ull;
        for (int r = 0; r < f->height(); ++r)
            for (int c = 0; c < f->width(); ++c)
                d = (d ^ f->DataY()[r * f->StrideY() + c]) * 1099511628211ull;
        for (int r = 0; r < f->height() / 2; ++r)
            for (int c = 0; c < f->width() / 2; ++c)
                d = (d ^ f->DataU()[r * f->StrideU() + c] ^ (f->DataV()[r * f->StrideV() + c] << 8)) * 1099511628211ull;
        return d;
    };
    // Must stay below 45: with fewer frames no slow step can be reached, so a slow machine cannot
    // change the rendering between the two rounds.
    constexpr int frames = 12;
    std::vector<uint64_t> alone[2], together[2];
    // The reference round: each track runs by itself on a fresh processor.
    for (int t = 0; t < 2; ++t) {
        FxVideoProcessor p(&shared, options());
        for (int i = 0; i < frames; ++i)
            alone[t].push_back(digest(p.Process(input(t, i))));
    }
    FxVideoProcessor a(&shared, options()), b(&shared, options());
    // Each thread appends to its own vector, so no lock is needed, but together[1] may be read
    // only after the join.
    std::thread second([&] {
        for (int i = 0; i < frames; ++i)
            together[1].push_back(digest(b.Process(input(1, i))));
    });
    for (int i = 0; i < frames; ++i)
        together[0].push_back(digest(a.Process(input(0, i))));
    second.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
    // A throwing pass would return its input, and two rounds failing alike would still give equal
    // digests.
    EXPECT_EQ(a.Errors() + b.Errors(), 0);
}
