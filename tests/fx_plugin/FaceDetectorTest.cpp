/*
 * Drives the face detector runner with a scripted detector and a hand-moved clock, so that
 * spacing, box following and fading can be checked to the millisecond. A test queues an answer,
 * feeds a frame, waits until the runner is no longer busy and then reads the latest faces. The
 * script is shared with the runner's worker and guarded by its mutex. The last two tests go
 * without the script: one has no usable detector, the other runs the real cascade on a portrait.
 */
#include "FaceTestSupport.h"
#include "support/TestUtil.h"
#include "face/CascadeFaceDetector.h"
#include "face/FaceDetectorRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

using namespace fx;

namespace {

// A detector that answers from a script and can be held mid-detection.
struct Script {
    std::mutex m;
    std::condition_variable cv;
    // While false, Detect blocks and the runner stays busy.
    bool open = true;
    // Used from the front, one per detection. An answer of nullopt stands for a failed detection,
    // an empty list for one that found no faces.
    std::deque<std::optional<std::vector<PixelRect>>> answers;
    int calls = 0;
    int width = 0, height = 0;
    // A copy of the last image passed in, so a test can inspect it after Detect has returned.
    std::vector<uint8_t> grey;
};

class ScriptedDetector final : public FaceDetector {
public:
    explicit ScriptedDetector(std::shared_ptr<Script> s) : _s(std::move(s)) {}
    std::optional<std::vector<PixelRect>> Detect(const uint8_t *grey, int width, int height) override
    {
        std::unique_lock lock(_s->m);
        // The wait comes before the counter, so a held detection isn't counted until it is
        // released.
        _s->cv.wait(lock, [&] { return _s->open; });
        ++_s->calls;
        _s->width = width;
        _s->height = height;
        // Takes the grey rows as tightly packed, width bytes each.
        _s->grey.assign(grey, grey + static_cast<size_t>(width) * height);
        // With no answer queued, the detection succeeds and finds nothing.
        if (_s->answers.empty())
            return std::vector<PixelRect>{};
        auto a = _s->answers.front();
        _s->answers.pop_front();
        return a;
    }

private:
    std::shared_ptr<Script> _s;
};

class FaceDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<Script>();
        // The factory captures the script by value, sharing its ownership with the fixture. The
        // clock reads the fixture's own counter, so time passes only when a test adds to it.
        runner.Start([s = script] { return std::make_unique<ScriptedDetector>(s); }, [this] { return now.load(); });
    }
    void TearDown() override { runner.Stop(); }

    // Feeds a 1280 x 720 frame (grey 320 x 180, so box pixels map to exact fractions) and waits for the result.
    bool FeedAndWait(std::optional<std::vector<PixelRect>> answer)
    {
        {
            // The answer is queued before the feed, because the worker may start detecting at
            // once.
            std::lock_guard lock(script->m);
            script->answers.push_back(std::move(answer));
        }
        const bool taken = runner.Feed(frame.y.data(), frame.width, frame.width, frame.height);
        EXPECT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
        // Moves past the spacing between feeds, 120 ms being enough in the spacing test, so the
        // next call isn't refused.
        now += 150;
        return taken;
    }
    // Passing true closes the gate and keeps the worker inside Detect; false opens it again.
    void Hold(bool open)
    {
        {
            std::lock_guard lock(script->m);
            script->open = !open;
        }
        script->cv.notify_all();
    }

    std::shared_ptr<Script> script;
    // Atomic because the runner's worker may read the clock while the test moves it.
    std::atomic<int64_t> now{100000};
    facetest::Frame frame{1280, 720};
    // Declared last and therefore destroyed first, while the clock and script it uses still exist.
    FaceDetectorRunner runner;
};

void ExpectBox(const FaceBox &b, float x, float y, float w, float h)
{
    EXPECT_NEAR(b.x, x, 1e-5);
    EXPECT_NEAR(b.y, y, 1e-5);
    EXPECT_NEAR(b.w, w, 1e-5);
    EXPECT_NEAR(b.h, h, 1e-5);
}

} // namespace

// The step is w / 320 in whole numbers, at least 1, and the grey width is rounded down to even:
// 1366 gives step 4, then 341, then 340. A grey width of 0 in the table marks a frame that must be
// refused.
TEST_F(FaceDetectorTest, GreyCopyIsSampledToAbout320PixelsWide)
{
    struct Case { int w, h, gw, gh; } cases[] = {
        {1280, 720, 320, 180}, {1366, 768, 340, 192}, {1920, 1080, 320, 180},
        {639, 480, 638, 480}, {30, 30, 30, 30}, {20, 14, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        facetest::Frame f(c.w, c.h);
        // A pattern that changes along both axes, so a wrong step or stride shows up as a wrong
        // byte.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                f.y[static_cast<size_t>(y) * c.w + x] = static_cast<uint8_t>(x * 7 + y * 13);
        const int before = script->calls;
        const bool taken = runner.Feed(f.y.data(), c.w, c.w, c.h);
        now += 200;
        if (!c.gw) {
            EXPECT_FALSE(taken);
            continue;
        }
        ASSERT_TRUE(taken);
        ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
        std::lock_guard lock(script->m);
        EXPECT_EQ(script->calls, before + 1);
        EXPECT_EQ(script->width, c.gw);
        EXPECT_EQ(script->height, c.gh);
        const int step = std::max(c.w / 320, 1);
        // Each grey pixel must be the source pixel at step times its position, not an average. In
        // the 1366 case column 339 comes from source column 1356.
        for (auto [x, y] : {std::pair{0, 0}, {c.gw - 1, 0}, {3, c.gh - 1}, {c.gw / 2, c.gh / 3}})
            EXPECT_EQ(script->grey[static_cast<size_t>(y) * c.gw + x], static_cast<uint8_t>(x * step * 7 + y * step * 13));
    }
}

// Two separate reasons to refuse a feed: too little time since the last accepted one, and a worker
// that is still busy however much time has passed.
TEST_F(FaceDetectorTest, FeedsAreSpacedAndNeverTakenWhileDetecting)
{
    EXPECT_TRUE(runner.Feed(frame.y.data(), 1280, 1280, 720));
    ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
    now += 100;
    EXPECT_FALSE(runner.Feed(frame.y.data(), 1280, 1280, 720)) << "100 ms after the last feed";
    now += 20;
    Hold(true);
    EXPECT_TRUE(runner.Feed(frame.y.data(), 1280, 1280, 720)) << "120 ms after the last feed";
    now += 500;
    EXPECT_FALSE(runner.Feed(frame.y.data(), 1280, 1280, 720)) << "the worker is still detecting";
    Hold(false);
    ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
    EXPECT_TRUE(runner.Feed(frame.y.data(), 1280, 1280, 720));
    ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
    // Only the three accepted feeds reached the detector.
    EXPECT_EQ(script->calls, 3);
}

TEST_F(FaceDetectorTest, NewBoxesFollowTheNearestOldBoxAndAreSortedBySize)
{
    FeedAndWait(std::vector<PixelRect>{{128, 54, 64, 54}}); // (0.4, 0.3, 0.2, 0.3)
    ASSERT_EQ(runner.Latest().boxes.size(), 1u);
    ExpectBox(runner.Latest().boxes[0], 0.4f, 0.3f, 0.2f, 0.3f);

    FeedAndWait(std::vector<PixelRect>{{160, 54, 64, 54}}); // (0.5, 0.3, 0.2, 0.3): moved 0.6 of the way
    ASSERT_EQ(runner.Latest().boxes.size(), 1u);
    ExpectBox(runner.Latest().boxes[0], 0.46f, 0.3f, 0.2f, 0.3f);

    // A small far face stays as found; the larger face is listed first and still follows the old box.
    FeedAndWait(std::vector<PixelRect>{{256, 54, 32, 18}, {160, 54, 64, 54}});
    auto boxes = runner.Latest().boxes;
    ASSERT_EQ(boxes.size(), 2u);
    ExpectBox(boxes[0], 0.46f + 0.04f * 0.6f, 0.3f, 0.2f, 0.3f);
    ExpectBox(boxes[1], 0.8f, 0.3f, 0.1f, 0.1f);

    // A failed detection and one without faces leave the boxes as they were.
    FeedAndWait(std::nullopt);
    FeedAndWait(std::vector<PixelRect>{});
    EXPECT_EQ(runner.Latest().boxes.size(), 2u);
    // Five calls prove that the last two frames really went through detection and weren't turned
    // away by the spacing rule.
    EXPECT_EQ(script->calls, 5);
}

// Presence moves by elapsed time / 250 ms at each read, counted from the previous read, so every
// call to Latest here is part of the sequence. Extra reads would split the steps.
TEST_F(FaceDetectorTest, PresenceRisesAndFallsOverQuarterSeconds)
{
    EXPECT_EQ(runner.Latest().presence, 0.f);
    {
        std::lock_guard lock(script->m);
        // Queued by hand, since FeedAndWait would move the clock by 150 ms and blur the timings
        // below.
        script->answers.push_back(std::vector<PixelRect>{{128, 54, 64, 54}});
    }
    ASSERT_TRUE(runner.Feed(frame.y.data(), 1280, 1280, 720));
    ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
    // The detection ended at `now`; no time has passed since the last read.
    EXPECT_FLOAT_EQ(runner.Latest().presence, 0.f);
    now += 125;
    EXPECT_FLOAT_EQ(runner.Latest().presence, 0.5f);
    now += 125;
    EXPECT_FLOAT_EQ(runner.Latest().presence, 1.f);
    now += 349; // 599 ms after the detection
    EXPECT_FLOAT_EQ(runner.Latest().presence, 1.f);
    // The whole 125 ms since the previous read counts as fading, although the 600 ms limit was
    // passed only 124 ms ago: 1 - 125 / 250 = 0.5.
    now += 125; // 724 ms: no face for over 600 ms
    const auto faded = runner.Latest();
    EXPECT_FLOAT_EQ(faded.presence, 0.5f);
    ASSERT_EQ(faded.boxes.size(), 1u) << "stale boxes are still returned";
    now += 125;
    EXPECT_FLOAT_EQ(runner.Latest().presence, 0.f);
}

// A factory that throws and one that returns null must end the same way: feeds refused, no boxes
// and presence 0. The null returned for a missing cascade file leads into that same path.
TEST(FaceDetectorRunnerTest, WithoutADetectorNothingIsEverDetected)
{
    for (const bool throws : {false, true}) {
        FaceDetectorRunner runner;
        runner.Start([throws]() -> std::unique_ptr<FaceDetector> {
            if (throws)
                throw std::runtime_error("no detector");
            return nullptr;
        });
        // The runner reports this state some time after Start, so the test has to wait for it.
        ASSERT_TRUE(test::waitUntil([&] { return runner.Unavailable(); }));
        facetest::Frame f(640, 480);
        EXPECT_FALSE(runner.Feed(f.y.data(), 640, 640, 480));
        const auto faces = runner.Latest();
        EXPECT_TRUE(faces.boxes.empty());
        EXPECT_EQ(faces.presence, 0.f);
        runner.Stop();
    }
    EXPECT_EQ(CreateCascadeFaceDetector("/nonexistent/cascade.xml"), nullptr);
}

TEST(FaceDetectorRunnerTest, CascadeFindsTheFaceOfARealPortrait)
{
    const cv::Mat bgr = cv::imread(facetest::PortraitPath());
    ASSERT_FALSE(bgr.empty()) << "python-matplotlib-data's portrait is missing";
    // Shown as a 720p camera frame would be: the portrait in the middle of a grey frame.
    facetest::Frame frame(1280, 720, 90);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat fitted;
    // One scale for both axes makes the portrait exactly 720 rows high and keeps its proportions.
    cv::resize(grey, fitted, cv::Size(), 720.0 / grey.rows, 720.0 / grey.rows, cv::INTER_AREA);
    const int left = (1280 - fitted.cols) / 2;
    // Copied row by row because the portrait is narrower than the frame's 1280-byte rows. The grey
    // on both sides stays.
    for (int y = 0; y < 720; ++y)
        std::memcpy(&frame.y[static_cast<size_t>(y) * 1280 + left], fitted.ptr(y), static_cast<size_t>(fitted.cols));

    FaceDetectorRunner runner;
    runner.Start([] { return CreateCascadeFaceDetector(); });
    // Feeds are repeated until one is accepted, as the cascade may still be loading. Unavailable
    // ends the wait early, so a missing cascade fails at the next line instead of by timeout.
    ASSERT_TRUE(test::waitUntil([&] { return runner.Feed(frame.y.data(), 1280, 1280, 720) || runner.Unavailable(); }));
    ASSERT_FALSE(runner.Unavailable());
    ASSERT_TRUE(test::waitUntil([&] { return !runner.Busy(); }));
    const auto faces = runner.Latest();
    runner.Stop();
    ASSERT_EQ(faces.boxes.size(), 1u);
    const FaceBox &b = faces.boxes[0];
    // The face sits in the upper middle of the portrait, about a third of its height.
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    EXPECT_NEAR(cx, 0.5f, 0.05f);
    EXPECT_GT(cy, 0.25f);
    EXPECT_LT(cy, 0.55f);
    EXPECT_GT(b.h, 0.2f);
    EXPECT_LT(b.h, 0.6f);
}
