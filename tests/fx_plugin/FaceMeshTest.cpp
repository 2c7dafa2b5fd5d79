#include "FaceTestSupport.h"
#include "support/TestUtil.h"
#include "face/FaceMesh.h"
#include "face/FaceMeshRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>

using namespace fx;

namespace {

// The canonical mesh frontally in the crop, the face 1/1.5 of it, as the generated model answers.
std::vector<float> CanonicalCropPoints()
{
    std::vector<float> p(kMeshPointValues, 0.f);
    for (int k = 0; k < mesh::kVertexCount; ++k) {
        p[3 * k] = 128 + (mesh::kTexCoords[k][0] - 0.5f) * 256 / 1.5f;
        p[3 * k + 1] = 128 + (mesh::kTexCoords[k][1] - 0.53f) * 256 / 1.5f;
    }
    for (int e = 0; e < 2; ++e) {
        float cx = 0, cy = 0;
        for (int idx : landmarks::kEyeContour[e])
            cx += p[3 * idx] / 16, cy += p[3 * idx + 1] / 16;
        for (int k = 0; k < 5; ++k) {
            p[3 * (landmarks::kIrisCentre[e] + k)] = cx + (k == 1 ? 3.f : k == 3 ? -3.f : 0.f);
            p[3 * (landmarks::kIrisCentre[e] + k) + 1] = cy + (k == 2 ? -3.f : k == 4 ? 3.f : 0.f);
        }
    }
    return p;
}

struct ModelScript {
    std::mutex m;
    std::condition_variable cv;
    bool hold = false;
    bool ok = true;
    float score = 1;
    int calls = 0;
};

class FakeModel final : public FaceMeshModel {
public:
    explicit FakeModel(std::shared_ptr<ModelScript> s) : _s(std::move(s)) {}
    bool Evaluate(const std::vector<float> &, std::vector<float> &points, float &score) override
    {
        std::unique_lock lock(_s->m);
        ++_s->calls;
        _s->cv.wait(lock, [&] { return !_s->hold; });
        points = CanonicalCropPoints();
        score = _s->score;
        return _s->ok;
    }

private:
    std::shared_ptr<ModelScript> _s;
};

class FaceMeshRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<ModelScript>();
        runner.Start([s = script] { return std::make_unique<FakeModel>(s); }, [this] { return now.load(); });
    }
    void TearDown() override
    {
        Hold(false);
        runner.Stop();
    }
    void Hold(bool hold)
    {
        {
            std::lock_guard lock(script->m);
            script->hold = hold;
        }
        script->cv.notify_all();
    }
    bool Track() { return runner.Track(frame.planes(), box, landmarks); }

    std::shared_ptr<ModelScript> script;
    std::atomic<int64_t> now{50000};
    facetest::Frame frame{640, 480, 140, 110, 150};
    std::optional<FaceBox> box = FaceBox{0.35f, 0.25f, 0.3f, 0.4f};
    std::vector<float> landmarks;
    FaceMeshRunner runner;
};

} // namespace

TEST(FaceMeshGeometryTest, RegionFromFaceBox)
{
    const FaceRoi r = RoiFromFaceBox({0.4f, 0.3f, 0.2f, 0.3f}, 1000, 500);
    EXPECT_FLOAT_EQ(r.centerX, 500);
    EXPECT_FLOAT_EQ(r.centerY, 213);
    EXPECT_FLOAT_EQ(r.size, 340);
    EXPECT_FLOAT_EQ(r.rotation, 0);
}

TEST(FaceMeshGeometryTest, RegionFromLandmarksIsTheBoundingSquareAlongTheEyeLine)
{
    // A 100 x 40 rectangle centred at (300, 200), turned by 0.3 rad.
    const float a = 0.3f, cs = std::cos(a), sn = std::sin(a);
    std::vector<float> pts;
    for (auto [x, y] : {std::pair{-50.f, -20.f}, {50.f, -20.f}, {50.f, 20.f}, {-50.f, 20.f}, {10.f, 5.f}}) {
        pts.push_back(300 + x * cs - y * sn);
        pts.push_back(200 + x * sn + y * cs);
    }
    const FaceRoi r = RoiFromLandmarks(pts.data(), 5, a, 1.5f);
    EXPECT_NEAR(r.centerX, 300, 1e-3);
    EXPECT_NEAR(r.centerY, 200, 1e-3);
    EXPECT_NEAR(r.size, 150, 1e-3);
    EXPECT_FLOAT_EQ(r.rotation, a);
}

TEST(FaceMeshGeometryTest, CropSamplesTheTurnedSquareAndIsBlackOutsideTheFrame)
{
    // Left half dark, right half white; a colour in the chroma of the right half.
    facetest::Frame f(200, 100, 16);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            f.y[static_cast<size_t>(y) * 200 + x] = 235;
    for (int cy = 0; cy < 50; ++cy)
        for (int cx = 50; cx < 100; ++cx)
            f.v[static_cast<size_t>(cy) * 100 + cx] = 160;
    std::vector<float> input(kMeshInputSize);
    auto at = [&](int plane, int i, int j) { return input[static_cast<size_t>(plane) * 65536 + i * 256 + j]; };

    CropFaceTensor(f.planes(), {100, 50, 80, 0}, input.data());
    const Rgb right = YuvToRgb(235, 128, 160);
    EXPECT_FLOAT_EQ(at(0, 128, 10), 0.f);
    EXPECT_FLOAT_EQ(at(0, 128, 250), clamp01(right.r));
    EXPECT_FLOAT_EQ(at(1, 128, 250), clamp01(right.g));
    EXPECT_FLOAT_EQ(at(2, 128, 250), clamp01(right.b));

    // Turned half a circle, the crop's left side reads the frame's right side.
    CropFaceTensor(f.planes(), {100, 50, 80, std::numbers::pi_v<float>}, input.data());
    EXPECT_FLOAT_EQ(at(0, 128, 10), clamp01(right.r));
    EXPECT_FLOAT_EQ(at(0, 128, 250), 0.f);

    // A region reaching past the top edge reads black there, white-ish below.
    CropFaceTensor(f.planes(), {150, 10, 60, 0}, input.data());
    EXPECT_FLOAT_EQ(at(0, 5, 128) + at(1, 5, 128) + at(2, 5, 128), 0.f);
    EXPECT_GT(at(1, 250, 128), 0.5f);
}

TEST(FaceMeshGeometryTest, MapLandmarksTurnsCropPointsIntoTheFrame)
{
    std::vector<float> pts = CanonicalCropPoints();
    const FaceRoi roi{320, 240, 200, std::numbers::pi_v<float> / 2};
    std::vector<float> lm;
    FaceRoi next;
    ASSERT_TRUE(MapLandmarks(pts.data(), 0.5f, roi, 640, 480, lm, next));
    ASSERT_EQ(lm.size(), 956u);
    // The canonical face spans 0.985 of 1/1.5 of the crop, so the next region is about the same square,
    // turned with the eye line.
    EXPECT_NEAR(next.size, 200 * 0.985f, 1);
    EXPECT_NEAR(next.rotation, std::numbers::pi_v<float> / 2, 1e-3);

    pts[0] = 256, pts[1] = 128; // point 0 at the crop's right edge, middle
    ASSERT_TRUE(MapLandmarks(pts.data(), 0.5f, roi, 640, 480, lm, next));
    // Turned a quarter clockwise, the crop's right edge lies below the centre.
    EXPECT_NEAR(lm[0] * 640, 320, 1e-3);
    EXPECT_NEAR(lm[1] * 480, 340, 1e-3);

    EXPECT_FALSE(MapLandmarks(pts.data(), 0.f, roi, 640, 480, lm, next));
    EXPECT_FALSE(MapLandmarks(pts.data(), -0.3f, roi, 640, 480, lm, next));
    pts[3 * 200] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(MapLandmarks(pts.data(), 1.f, roi, 640, 480, lm, next));
    // All points in one spot: the next region is below 8 pixels.
    std::vector<float> dot(kMeshPointValues, 128.f);
    EXPECT_FALSE(MapLandmarks(dot.data(), 1.f, roi, 640, 480, lm, next));
}

TEST(FaceMeshGeometryTest, EyeCentresTakeTheLeftHandEyeFirst)
{
    std::vector<float> lm = facetest::FlatFace(400, 200, 100, 20, 200, 160);
    const EyeLine a = EyeCentres(lm, 2.f);
    // Mirror the face: eye 1 now lies left of eye 0.
    for (size_t k = 0; k < lm.size(); k += 2)
        lm[k] = 1 - lm[k];
    const EyeLine b = EyeCentres(lm, 2.f);
    EXPECT_GT(a.distance, 0.1f);
    EXPECT_NEAR(b.distance, a.distance, 1e-5);
    EXPECT_NEAR(b.angle, a.angle, 1e-4);
}

TEST(FaceMeshGeometryTest, SmoothingDampsJitterButNotHeadMotion)
{
    const std::vector<float> prev = facetest::FlatFace(640, 480, 200, 100, 240, 300);
    std::vector<float> same = prev;
    SmoothLandmarks(prev, same, 640.f / 480);
    for (size_t k = 0; k < prev.size(); ++k)
        ASSERT_NEAR(same[k], prev[k], 1e-6);

    // The whole face moved 30 px and point 0 jittered a little more: the head motion is kept and the
    // jitter keeps 70 % of the previous position.
    std::vector<float> moved = prev;
    for (size_t k = 0; k < moved.size(); k += 2)
        moved[k] += 30.f / 640;
    moved[1] += 0.2f / 480;
    SmoothLandmarks(prev, moved, 640.f / 480);
    EXPECT_NEAR(moved[0], prev[0] + 30.f / 640, 1e-5);
    EXPECT_NEAR(moved[1], prev[1] + 0.3f * 0.2f / 480, 1e-6);
    EXPECT_NEAR(moved[20], prev[20] + 30.f / 640, 1e-5);

    // A large move follows the model at once; lists of other lengths are left alone.
    std::vector<float> jump = prev;
    jump[1] += 40.f / 480;
    SmoothLandmarks(prev, jump, 640.f / 480);
    EXPECT_NEAR(jump[1], prev[1] + 40.f / 480, 1e-5);
    std::vector<float> shorter(prev.begin(), prev.end() - 2), copy = shorter;
    SmoothLandmarks(prev, shorter, 640.f / 480);
    EXPECT_EQ(shorter, copy);
}

TEST_F(FaceMeshRunnerTest, FirstTrackPostsButDoesNotWaitThenTracksFromTheBoxAndItsOwnRegions)
{
    EXPECT_FALSE(Track()) << "the worker has not finished an evaluation yet";
    ASSERT_TRUE(test::waitUntil([&] { return Track(); }));
    ASSERT_EQ(landmarks.size(), 956u);
    const int afterStart = script->calls;
    // From now on the region comes from the landmarks: one evaluation per frame, no box needed.
    box.reset();
    EXPECT_TRUE(Track());
    EXPECT_EQ(script->calls, afterStart + 1);
    const FaceRoi roi = runner.Roi();
    EXPECT_GE(roi.size, 8);
    // The nose tip (landmark 1) sits in the middle of the box.
    EXPECT_NEAR(landmarks[2], 0.5f, 0.05f);
    EXPECT_NEAR(landmarks[3], 0.45f, 0.1f);

    // 600 ms without a success: back to a face box, which is missing.
    now += 600;
    EXPECT_FALSE(Track());
    EXPECT_EQ(script->calls, afterStart + 1);
}

TEST_F(FaceMeshRunnerTest, NoUsableBoxMeansNoJob)
{
    ASSERT_TRUE(test::waitUntil([&] { return Track(); }));
    now += 1000;
    const int calls = script->calls;
    box = FaceBox{0.4f, 0.3f, 0.f, 0.3f};
    EXPECT_FALSE(Track());
    box.reset();
    EXPECT_FALSE(Track());
    EXPECT_EQ(script->calls, calls);
}

TEST_F(FaceMeshRunnerTest, AnswerWithoutAFaceDropsTheRegion)
{
    ASSERT_TRUE(test::waitUntil([&] { return Track(); }));
    script->score = -0.3f;
    EXPECT_FALSE(Track());
    EXPECT_FALSE(runner.Roi().valid());
    // A failed evaluation gives nothing but is not a miss.
    script->score = 1;
    script->ok = false;
    EXPECT_FALSE(Track());
    EXPECT_EQ(runner.Misses(), 0);
}

TEST_F(FaceMeshRunnerTest, TwentyOneMissedDeadlinesSwitchTheMeshOffForGood)
{
    ASSERT_TRUE(test::waitUntil([&] { return Track(); }));
    Hold(true);
    for (int k = 0; k < 20; ++k)
        EXPECT_FALSE(Track());
    EXPECT_EQ(runner.Misses(), 20);
    EXPECT_FALSE(runner.Failed());
    Hold(false);
    ASSERT_TRUE(test::waitUntil([&] { return Track(); }));
    EXPECT_EQ(runner.Misses(), 0) << "a result in time resets the count";

    Hold(true);
    for (int k = 0; k < 21; ++k)
        EXPECT_FALSE(Track());
    EXPECT_TRUE(runner.Failed());
    Hold(false);
    std::vector<float> lm;
    FaceRoi next;
    EXPECT_EQ(runner.Evaluate(frame.planes(), {320, 240, 200, 0}, lm, next), -1);
    EXPECT_FALSE(Track());
}

TEST(FaceMeshModelTest, GeneratedModelLoadsAndAnswersByName)
{
    const std::string path = facetest::TestModelPath();
    ASSERT_FALSE(path.empty()) << "python3-onnx could not build the test model";
    auto model = LoadOnnxFaceMeshModel(path);
    ASSERT_TRUE(model);
    std::vector<float> input(kMeshInputSize, 0.4f), points;
    float score = 0;
    ASSERT_TRUE(model->Evaluate(input, points, score));
    ASSERT_GE(points.size(), static_cast<size_t>(kMeshPointValues));
    EXPECT_NEAR(score, 3 * 0.4f - 0.15f, 2e-3);
    const std::vector<float> expected = CanonicalCropPoints();
    for (int k : {0, 33, 263, 467})
        EXPECT_NEAR(points[3 * k], expected[3 * k], 1e-3) << k;
    std::fill(input.begin(), input.end(), 0.f);
    ASSERT_TRUE(model->Evaluate(input, points, score));
    EXPECT_LT(score, 0.f) << "a black crop holds no face";
    EXPECT_FALSE(model->Evaluate(std::vector<float>(10), points, score));

    // The same model with other output names loads, but gives no result.
    const std::string renamed = facetest::BuildTestModel("renamed.onnx", "landmarks confidence");
    ASSERT_FALSE(renamed.empty());
    auto other = LoadOnnxFaceMeshModel(renamed);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->Evaluate(input, points, score));
}

TEST(FaceMeshModelTest, RunnerTracksAFrameWithTheGeneratedModel)
{
    const std::string path = facetest::TestModelPath();
    ASSERT_FALSE(path.empty());
    FaceMeshRunner runner;
    runner.Start([path] { return LoadOnnxFaceMeshModel(path); });
    facetest::Frame frame(640, 480, 150, 110, 150);
    std::vector<float> lm;
    const FaceBox box{0.35f, 0.25f, 0.3f, 0.4f};
    ASSERT_TRUE(test::waitUntil([&] { return runner.Track(frame.planes(), box, lm) || runner.Failed(); }));
    EXPECT_FALSE(runner.Failed());
    ASSERT_EQ(lm.size(), 956u);
    // Nose tip (landmark 1) near the middle of the box.
    EXPECT_NEAR(lm[2], 0.5f, 0.05f);
    EXPECT_NEAR(lm[3], 0.45f, 0.1f);
    runner.Stop();
}

TEST(FaceMeshModelTest, MissingModelSwitchesTheMeshOff)
{
    EXPECT_EQ(LoadOnnxFaceMeshModel("/nonexistent/face_mesh.onnx"), nullptr);
    const std::string bogus = facetest::ArtifactDir() + "/not_a_model.onnx";
    { std::ofstream(bogus) << "not onnx"; }
    EXPECT_EQ(LoadOnnxFaceMeshModel(bogus), nullptr);

    FaceMeshRunner runner;
    runner.Start([] { return LoadOnnxFaceMeshModel("/nonexistent/face_mesh.onnx"); });
    ASSERT_TRUE(test::waitUntil([&] { return runner.Failed(); }));
    facetest::Frame frame(640, 480);
    std::vector<float> lm;
    EXPECT_FALSE(runner.Track(frame.planes(), FaceBox{0.3f, 0.3f, 0.3f, 0.3f}, lm));
    EXPECT_TRUE(lm.empty());
    runner.Stop();

    // The product's model sits beside the running program.
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(DefaultFaceMeshModelPath(), exe.substr(0, exe.rfind('/') + 1) + "face_mesh.onnx");
}
