// RenderFrame with smoothing, whitening, sharpening, a colour matrix and two animated stickers, on 1 and
// 4 band threads. Reported per frame in milliseconds and as a fraction of the 22 ms budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RenderFrame.h"
#include "RowBands.h"
#include "Settings.h"
#include "SpriteStore.h"
#include "BenchLook.h"

namespace {

using benchfx::addSprite;
using benchfx::benchSettings;

// Measures RenderFrame on a generated picture at two sizes and two thread counts, and separately
// the bare cost of handing rows to the band threads. Both benchmarks set the thread count first
// and set it to 0 when done, so one row's count does not carry over to the next. The render
// benchmark advances a clock between frames to keep the animated stickers moving.
struct Frame
{
    int w, h;
    std::vector<uint8_t> y, u, v;
};

// A grey, noisy background with a large skin-coloured ellipse in the middle.
Frame makeFrame(int w, int h)
{
    Frame f{w, h, std::vector<uint8_t>(size_t(w) * h), {}, {}};
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    f.u.resize(size_t(cw) * ch);
    f.v.resize(size_t(cw) * ch);
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so each run draws the same frame. The top four bits
    // give 0 to 15, shifted to -8 to 7; the multiplication is unsigned and may wrap.
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 28) - 8;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.y[size_t(y) * w + x] = uint8_t(std::clamp(60 + (x * 120) / w + noise(), 0, 255));
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // The offset from the centre is scaled by the half-axes, so the test against 1 below
            // picks the inside of the ellipse.
            const float dx = (x - cw / 2.f) / (cw * 0.3f), dy = (y - ch / 2.f) / (ch * 0.4f);
            const bool skin = dx * dx + dy * dy < 1.f;
            f.u[size_t(y) * cw + x] = skin ? 110 : 128;
            f.v[size_t(y) * cw + x] = skin ? 152 : 128;
        }
    return f;
}

void BM_RenderFrame(benchmark::State &state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), threads = int(state.range(2));
    fx::SetRowBandThreads(threads);
    Frame f = makeFrame(w, h);
    fx::SpriteStore store;
    addSprite(store, "heart", 64);
    addSprite(store, "star", 48);
    const fx::Settings settings = benchSettings();
    float seconds = 0.f;
    double totalMs = 0;
    // Taken once around the whole loop, so this figure also includes the loop's own small
    // overhead.
    const double cpuFrom = benchfx::processCpuMs();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fx::RenderFrame(store, f.y.data(), w, f.u.data(), (w + 1) / 2, f.v.data(), (w + 1) / 2, w, h, settings, {}, 0.f,
                        seconds, false, false, {}, 0.f);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Steps by a thirtieth of a second per frame, whatever the real speed, so the animation
        // times do not depend on the machine.
        seconds += 1.f / 30.f;
        benchmark::ClobberMemory();
    }
    state.counters["ms_per_frame"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["cpu_all_threads_ms"] = benchmark::Counter(benchfx::processCpuMs() - cpuFrom, benchmark::Counter::kAvgIterations);
    // Averaged per iteration like the others: 11 ms a frame against a budget of 22 would show as
    // 0.5.
    state.counters["of_budget"] = benchmark::Counter(totalMs / double(settings.budget), benchmark::Counter::kAvgIterations);
    fx::SetRowBandThreads(0);
}

// The cost of one hand-over to the band threads and back, with almost no work in the bands.
void BM_RowBandHandOver(benchmark::State &state)
{
    fx::SetRowBandThreads(int(state.range(0)));
    std::vector<int> rows(720);
    for (auto _ : state) {
        // A band covers first up to but not including end. The unlocked writes to rows rely on
        // bands that do not overlap.
        fx::ForEachRowBand(720, [&](int first, int end) {
            for (int r = first; r < end; ++r)
                rows[r] += r;
        });
        benchmark::ClobberMemory();
    }
    fx::SetRowBandThreads(0);
}

} // namespace

BENCHMARK(BM_RowBandHandOver)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_RenderFrame)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 4})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Supplies the program's main function, which also runs benchmarks registered by other source
// files linked into the same program.
BENCHMARK_MAIN();
