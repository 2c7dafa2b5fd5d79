// FxVideoProcessor::Process as the video thread runs it, on 4 band threads: the whole call, the render
// pass alone, and what is left for the copy into the working planes and the one copy out.
#include <benchmark/benchmark.h>

#include <media/RtcVideo.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FxSharedState.h"
#include "FxVideoProcessor.h"
#include "RenderFrame.h"
#include "BenchLook.h"
#include "RowBands.h"
#include "face/FaceDetector.h"

namespace {

using benchfx::processCpuMs;

// Measures a processor's Process call on one synthetic camera frame, and separately the rendering
// inside it. The settings and sprites go into a shared state that the processor reads through a
// pointer, the detector is replaced by one that finds nothing, and the render option wraps
// RenderFrame with a clock. Subtracting the wrapper's total from the total of the whole calls
// gives the cost around the render pass.
std::shared_ptr<media::RTCVideoFrame> cameraFrame(int w, int h)
{
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[size_t(r) * w + c] = uint8_t(60 + (c * 120) / w + ((r * 7 + c * 13) % 9));
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            const float dx = (c - cw / 2.f) / (cw * 0.3f), dy = (r - ch / 2.f) / (ch * 0.4f);
            const bool skin = dx * dx + dy * dy < 1.f;
            u[size_t(r) * cw + c] = skin ? 110 : 128;
            v[size_t(r) * cw + c] = skin ? 152 : 128;
        }
    return media::RTCVideoFrame::Create(w, h, y.data(), w, u.data(), cw, v.data(), cw);
}

// Returns an optional that holds an empty list, which is a finished detection without faces and
// not the absence of a result. Detection therefore costs almost nothing here.
class NoFaces : public fx::FaceDetector
{
public:
    std::optional<std::vector<fx::PixelRect>> Detect(const std::uint8_t *, int, int) override
    {
        return std::vector<fx::PixelRect>{};
    }
};

void BM_Process(benchmark::State &state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    fx::SetRowBandThreads(4);
    // Declared before the processor, which keeps its address: locals are destroyed in reverse
    // order, so the state outlives its user. The same holds for renderMs, which the render
    // callback captures by reference.
    fx::FxSharedState shared;
    benchfx::addSprite(shared.sprites, "heart", 64);
    benchfx::addSprite(shared.sprites, "star", 48);
    shared.PublishSettings(std::make_shared<const fx::Settings>(benchfx::benchSettings()));
    double renderMs = 0;
    fx::FxProcessorOptions o;
    o.detector = [] { return std::make_unique<NoFaces>(); };
    // Passes every argument on unchanged and adds only the timing.
    o.render = [&renderMs](fx::SpriteStore &store, uint8_t *y, int ys, uint8_t *u, int us, uint8_t *v, int vs, int fw,
                           int fh, const fx::Settings &s, std::span<const fx::FaceBox> faces, float presence,
                           float seconds, bool s1, bool s2, std::span<const float> lm, float fade) {
        const auto start = std::chrono::steady_clock::now();
        fx::RenderFrame(store, y, ys, u, us, v, vs, fw, fh, s, faces, presence, seconds, s1, s2, lm, fade);
        renderMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    fx::FxVideoProcessor processor(&shared, o);
    const std::shared_ptr<media::RTCVideoFrame> in = cameraFrame(w, h);
    double totalMs = 0;
    const double cpuFrom = processCpuMs();
    // Read after the input frame is created, so only the difference made by the loop is reported,
    // not anything counted during setup.
    const uint64_t copies = media::RTCVideoFrame::Copies();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<media::RTCVideoFrame> out = processor.Process(in);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["process_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["render_ms"] = benchmark::Counter(renderMs, benchmark::Counter::kAvgIterations);
    // Relies on the render callback running inside the timed Process call: totals of 500 ms and
    // 400 ms over 100 iterations would give 1 ms per frame.
    state.counters["copy_in_out_ms"] = benchmark::Counter(totalMs - renderMs, benchmark::Counter::kAvgIterations);
    state.counters["cpu_all_threads_ms"] = benchmark::Counter(processCpuMs() - cpuFrom, benchmark::Counter::kAvgIterations);
    state.counters["copies_per_frame"] =
        benchmark::Counter(double(media::RTCVideoFrame::Copies() - copies), benchmark::Counter::kAvgIterations);
    fx::SetRowBandThreads(0);
}

} // namespace

// Wall time drives the measurement, since the calling thread's CPU time would miss the work of
// other band threads.
BENCHMARK(BM_Process)->ArgNames({"w", "h"})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
