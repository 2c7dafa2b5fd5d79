// The face mesh's per-frame work with the generated stand-in model: the crop into the input tensor, and
// one evaluation by OpenCV DNN on one thread. The model is built on first use with python3-onnx.
#include "face/FaceMesh.h"
#include "face/FaceMeshModel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Times two parts of the face mesh work separately: filling the model's input tensor from a
// synthetic 1280 x 720 I420 frame, and evaluating a generated model on a constant tensor. The two
// benchmarks share no data, so neither time contains the other's work. Only the evaluation needs
// the model file, and it is skipped when that file cannot be generated or loaded.
const std::filesystem::path kSource = ZOMLY_SOURCE_DIR;

// The static's initialiser runs the script once per process and keeps its result, so a failed
// build is remembered as an empty path and not tried again.
std::string StandInModel()
{
    static const std::string path = [] {
        const std::string out = (std::filesystem::temp_directory_path() / "zomly_bench_face_mesh.onnx").string();
        const std::string cmd = "/usr/bin/python3 '" + (kSource / "tests/fx_plugin/make_face_mesh_model.py").string() + "' '" +
                                (kSource / "fx_plugin/face/tools/canonical_face_mesh.pbtxt").string() + "' '" + out + "'";
        return std::system(cmd.c_str()) == 0 ? out : std::string();
    }();
    return path;
}

void BM_CropFaceTensor(benchmark::State &state)
{
    const int w = 1280, h = 720;
    // Chroma is halved both ways, 640 x 360 samples here, which matches the w / 2 strides given
    // below.
    std::vector<uint8_t> y(size_t(w) * h, 120), u(size_t(w / 2) * (h / 2), 110), v(u.size(), 150);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[size_t(r) * w + c] = uint8_t((r * 3 + c * 5) & 255);
    const fx::I420Planes planes{y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h};
    std::vector<float> input(fx::kMeshInputSize);
    const fx::FaceRoi roi{640, 340, 520, 0.15f};
    for (auto _ : state) {
        fx::CropFaceTensor(planes, roi, input.data());
        benchmark::DoNotOptimize(input.data());
    }
}
BENCHMARK(BM_CropFaceTensor)->Unit(benchmark::kMillisecond);

void BM_EvaluateStandInModel(benchmark::State &state)
{
    cv::setNumThreads(1);
    const std::string path = StandInModel();
    // The empty path is checked first, so a failed build never reaches the loader.
    auto model = path.empty() ? nullptr : fx::LoadOnnxFaceMeshModel(path);
    if (!model) {
        state.SkipWithError("the stand-in model could not be built");
        return;
    }
    std::vector<float> input(fx::kMeshInputSize, 0.45f), points;
    float score = 0;
    for (auto _ : state) {
        model->Evaluate(input, points, score);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_EvaluateStandInModel)->Unit(benchmark::kMillisecond);

} // namespace
