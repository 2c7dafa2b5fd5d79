// RenderFrame with every make-up part on at 1280 x 720 (the shipped texture, a face 440 px wide), on 1 and
// 4 band threads; once with make-up alone and once with the beauty passes before it.
#include "BenchLook.h"
#include "RenderFrame.h"
#include "RowBands.h"
#include "face/MeshTables.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <vector>

namespace {

// Measures RenderFrame on a synthetic frame with a face laid out from the mesh's texture
// coordinates, so no detector or landmark model takes part. Each run loads the make-up texture
// into a sprite store, fills the settings, then restores the planes before every timed call. Wall
// time and the process's CPU time are summed by hand beside the library's own timing and reported
// as averages per iteration.
const std::filesystem::path kSource = ZOMLY_SOURCE_DIR;

std::vector<float> FlatFace(int W, int H, float ox, float oy, float sx, float sy)
{
    std::vector<float> lm(956);
    for (int k = 0; k < fx::mesh::kVertexCount; ++k) {
        lm[2 * k] = (ox + fx::mesh::kTexCoords[k][0] * sx) / W;
        lm[2 * k + 1] = (oy + fx::mesh::kTexCoords[k][1] * sy) / H;
    }
    const int eyes[2][2] = {{33, 133}, {263, 362}};
    for (int e = 0; e < 2; ++e) {
        // The stored corners are scaled back to pixels before averaging, so that the radius is the
        // same length in x and y; dividing by W and H comes last.
        const float cx = (lm[2 * eyes[e][0]] + lm[2 * eyes[e][1]]) / 2 * W;
        const float cy = (lm[2 * eyes[e][0] + 1] + lm[2 * eyes[e][1] + 1]) / 2 * H;
        const float r = 0.03f * sx;
        const float pts[5][2] = {{cx, cy}, {cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}};
        for (int k = 0; k < 5; ++k) {
            // Five points per eye follow the mesh, centre first: 468 to 472, then 473 to 477,
            // which fills the 956 values exactly.
            lm[2 * (468 + 5 * e + k)] = pts[k][0] / W;
            lm[2 * (468 + 5 * e + k) + 1] = pts[k][1] / H;
        }
    }
    return lm;
}

void BM_RenderFrameMakeup(benchmark::State &state)
{
    const int w = 1280, h = 720, threads = int(state.range(0));
    const bool beauty = state.range(1) != 0;
    fx::SetRowBandThreads(threads);
    fx::SpriteStore store;
    cv::Mat bgr = cv::imread((kSource / "app/assets/fx/makeup.png").string(), cv::IMREAD_COLOR);
    if (bgr.empty()) {
        state.SkipWithError("makeup.png missing");
        return;
    }
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    store.SetMakeup(rgba.cols, rgba.rows, rgba.data, rgba.total() * 4);

    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2), 112), v(u.size(), 150);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[size_t(r) * w + c] = uint8_t(120 + ((r * 7 + c * 3) & 31));
    const std::vector<float> lm = FlatFace(w, h, 420, 80, 440, 600);

    fx::Settings s;
    for (auto &p : s.parts)
        p = {0.6f, 0.3f, 0.35f, 0.7f};
    s.gloss = 0.5f;
    s.browShape = 2;
    if (beauty) {
        s.smooth = 0.8f;
        s.whiten = 0.5f;
        s.sharpen = 0.4f;
    }
    // RenderFrame writes into the planes it is given. Without these copies, every iteration after
    // the first would render a picture that already wears the make-up.
    const std::vector<uint8_t> y0 = y, u0 = u, v0 = v;
    double totalMs = 0, cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        y = y0, u = u0, v = v0;
        state.ResumeTiming();
        // The CPU clock is read outside the wall-clock interval, so its own cost does not enter
        // ms_per_frame.
        const double cpuFrom = benchfx::processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        fx::RenderFrame(store, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, s, {}, 0, 0, false, false, lm, 1);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpuMs += benchfx::processCpuMs() - cpuFrom;
        benchmark::ClobberMemory();
    }
    state.counters["ms_per_frame"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["cpu_all_threads_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    fx::SetRowBandThreads(0);
}

} // namespace

// The beauty passes are measured on 4 threads only. Real time is used because the main thread's
// CPU time would leave out work done on other band threads.
BENCHMARK(BM_RenderFrameMakeup)->ArgNames({"threads", "beauty"})->Args({1, 0})->Args({4, 0})->Args({4, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
