// The real landmark model (face_mesh.onnx as the build converts it): one evaluation per face on one
// thread, and the whole 720p frame of the test camera showing the portrait, with detection, mesh and
// every make-up part, as milliseconds per step.
#include "RenderFrame.h"
#include "RowBands.h"
#include "face/CascadeFaceDetector.h"
#include "face/FaceMesh.h"
#include "face/FaceMeshModel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <ctime>
#include <filesystem>
#include <vector>

namespace {

const std::filesystem::path kSource = ZOMLY_SOURCE_DIR;
const char *kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

struct CameraFrame {
    int w = 1280, h = 720;
    std::vector<uint8_t> y, u, v;
    fx::I420Planes planes() { return {y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h}; }
};

// The portrait scaled to the frame's height in the middle of a grey 720p frame, in the plug-in's colours.
bool PortraitFrame(CameraFrame &f)
{
    const cv::Mat bgr = cv::imread(kPortrait);
    if (bgr.empty())
        return false;
    cv::Mat frame(f.h, f.w, CV_8UC3, cv::Scalar(90, 90, 90)), fitted;
    cv::resize(bgr, fitted, cv::Size(), 1.2, 1.2, cv::INTER_LINEAR);
    fitted.copyTo(frame(cv::Rect((f.w - fitted.cols) / 2, 0, fitted.cols, f.h)));
    f.y.resize(size_t(f.w) * f.h);
    f.u.resize(size_t(f.w / 2) * (f.h / 2));
    f.v.resize(f.u.size());
    for (int r = 0; r < f.h; ++r)
        for (int c = 0; c < f.w; ++c) {
            const cv::Vec3b p = frame.at<cv::Vec3b>(r, c);
            f.y[size_t(r) * f.w + c] = fx::WriteSample(fx::RgbToY(p[2] / 255.f, p[1] / 255.f, p[0] / 255.f));
            if (r % 2 == 0 && c % 2 == 0) {
                f.u[size_t(r / 2) * (f.w / 2) + c / 2] = fx::WriteSample(fx::RgbToU(p[2] / 255.f, p[1] / 255.f, p[0] / 255.f));
                f.v[size_t(r / 2) * (f.w / 2) + c / 2] = fx::WriteSample(fx::RgbToV(p[2] / 255.f, p[1] / 255.f, p[0] / 255.f));
            }
        }
    return true;
}

std::unique_ptr<fx::FaceMeshModel> RealModel(benchmark::State &state)
{
#ifdef ZOMLY_FACE_MESH_MODEL
    if (auto model = fx::LoadOnnxFaceMeshModel(ZOMLY_FACE_MESH_MODEL))
        return model;
#endif
    state.SkipWithError("no face_mesh.onnx: scripts/setup installs the model package that the build converts");
    return nullptr;
}

// The face's region as the tracker holds it after a few frames.
const fx::FaceRoi kFaceRoi{653, 270, 300, -0.03f};

void BM_EvaluateRealModel(benchmark::State &state)
{
    cv::setNumThreads(1);
    auto model = RealModel(state);
    CameraFrame f;
    if (!model || !PortraitFrame(f)) {
        if (model)
            state.SkipWithError("the portrait is missing");
        return;
    }
    std::vector<float> input(fx::kMeshInputSize), points;
    fx::CropFaceTensor(f.planes(), kFaceRoi, input.data());
    float score = 0;
    for (auto _ : state) {
        model->Evaluate(input, points, score);
        benchmark::DoNotOptimize(points.data());
    }
    if (score <= 0)
        state.SkipWithError("the model found no face in the crop");
}
BENCHMARK(BM_EvaluateRealModel)->Unit(benchmark::kMillisecond);

// Per frame: the detector on the worker's 320-pixel grey copy (it runs at most every 120 ms there), the
// mesh job (crop, evaluation, mapping, as on the mesh worker and the video thread together) and
// RenderFrame with every make-up part, on 1 or 4 band threads.
void BM_PortraitFrame720p(benchmark::State &state)
{
    cv::setNumThreads(1);
    fx::SetRowBandThreads(int(state.range(0)));
    auto model = RealModel(state);
    auto detector = fx::CreateCascadeFaceDetector();
    CameraFrame camera;
    fx::SpriteStore store;
    const cv::Mat texture = cv::imread((kSource / "app/assets/fx/makeup.png").string(), cv::IMREAD_COLOR);
    if (!model || !detector || !PortraitFrame(camera) || texture.empty()) {
        if (model)
            state.SkipWithError("the detector, the portrait or the make-up texture is missing");
        return;
    }
    cv::Mat rgba;
    cv::cvtColor(texture, rgba, cv::COLOR_BGR2RGBA);
    store.SetMakeup(rgba.cols, rgba.rows, rgba.data, rgba.total() * 4);
    fx::Settings look;
    for (auto &p : look.parts)
        p = {0.6f, 0.3f, 0.35f, 0.7f};
    look.gloss = 0.5f;
    look.browShape = 2;

    std::vector<uint8_t> grey(size_t(320) * 180);
    std::vector<float> input(fx::kMeshInputSize), points, lm;
    fx::FaceRoi roi = kFaceRoi, next;
    // CPU time of this thread: other work on a busy machine does not count. At 4 band threads the render
    // step's other three bands are not in render_ms, only in the row's wall time.
    double detectMs = 0, meshMs = 0, renderMs = 0;
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    for (auto _ : state) {
        state.PauseTiming();
        CameraFrame f = camera;
        state.ResumeTiming();
        const double t0 = now();
        for (int r = 0; r < 180; ++r)
            for (int c = 0; c < 320; ++c)
                grey[size_t(r) * 320 + c] = f.y[size_t(r) * 4 * f.w + c * 4];
        benchmark::DoNotOptimize(detector->Detect(grey.data(), 320, 180));
        const double t1 = now();
        float score = 0;
        fx::CropFaceTensor(f.planes(), roi, input.data());
        if (model->Evaluate(input, points, score) && fx::MapLandmarks(points.data(), score, roi, f.w, f.h, lm, next))
            roi = next;
        const double t2 = now();
        if (lm.size() >= 956)
            fx::RenderFrame(store, f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(), f.w / 2, f.w, f.h, look, {}, 0, 0,
                            false, false, lm, 1);
        const double t3 = now();
        detectMs += t1 - t0, meshMs += t2 - t1, renderMs += t3 - t2;
        benchmark::ClobberMemory();
    }
    if (lm.size() < 956)
        state.SkipWithError("the model found no face");
    state.counters["detect_ms"] = benchmark::Counter(detectMs, benchmark::Counter::kAvgIterations);
    state.counters["mesh_ms"] = benchmark::Counter(meshMs, benchmark::Counter::kAvgIterations);
    state.counters["render_ms"] = benchmark::Counter(renderMs, benchmark::Counter::kAvgIterations);
    fx::SetRowBandThreads(0);
}
BENCHMARK(BM_PortraitFrame720p)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
