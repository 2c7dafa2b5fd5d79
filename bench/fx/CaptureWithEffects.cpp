// The 720p30 camera capture (the portrait test camera) with the effects processor attached through the
// engine's shared instance, as a broadcaster's camera runs in the studio: frames the capture queue drops
// (goal 0) and the process's CPU share of one core, the capture alone first, then with the look of the
// render benchmarks (smoothing, whitening, sharpening, sepia, two screen stickers) and face detection.
#include <media/FrameHook.h>
#include <media/Media.h>
#include <media/RtcVideo.h>

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>

#include "BenchLook.h"
#include "FxSharedState.h"
#include "FxVideoProcessor.h"

using namespace media;

namespace {

// User plus system time of the whole process, so work done on threads other than the caller's is
// counted too.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallSeconds()
{
    // The steady clock never goes backwards, so a change of the system's time can't distort a
    // stretch.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The figures of one measured stretch. A cpuShare of 1 means one core kept busy; several threads
// together can exceed it.
struct Stretch
{
    double cpuShare = 0;
    double frames = 0;
    double drops = 0;
    double seconds = 0;
};

// The counters run on from before, so they are read at both ends and subtracted. The wait keeps
// the event loop running and may overrun, so shares are taken over the measured time, not over ms:
// 2.5 s of CPU in 10 s gives 0.25.
Stretch run(MediaTrack &track, int ms)
{
    const double cpu = cpuSeconds(), wall = wallSeconds();
    const quint64 frames = track.buffers(), drops = CaptureDrops(track);
    QTest::qWait(ms);
    Stretch s;
    s.seconds = wallSeconds() - wall;
    s.cpuShare = (cpuSeconds() - cpu) / s.seconds;
    s.frames = double(track.buffers() - frames);
    s.drops = double(CaptureDrops(track) - drops);
    return s;
}

void CaptureWithEffects720p30(benchmark::State &state)
{
    for (auto _ : state) {
        auto stream = MediaDevices::instance().getUserMedia(
            {{"audio", false},
             {"video", QVariantMap{{"width", QVariantMap{{"ideal", 720}}},
                                   {"height", QVariantMap{{"ideal", 1280}}},
                                   {"frameRate", QVariantMap{{"ideal", 30}}}}}});
        if (!stream || stream->videoTracks().isEmpty()) {
            state.SkipWithError("no camera");
            return;
        }
        const std::shared_ptr<MediaTrack> track = stream->videoTracks().first();
        QTest::qWait(1000); // past start-up
        const Stretch plain = run(*track, 5000);

        // Declared before the processor, which is given its address: locals are destroyed in
        // reverse order, so this state outlives it.
        fx::FxSharedState shared;
        benchfx::addSprite(shared.sprites, "heart", 64);
        benchfx::addSprite(shared.sprites, "star", 48);
        // Published after both sprites are stored, because these settings name "heart" and "star".
        shared.PublishSettings(std::make_shared<const fx::Settings>(benchfx::benchSettings()));
        fx::FxVideoProcessor processor(&shared);
        WebRtcSharedInstance *engine = ZomlyWebRtcSharedInstance();
        if (!engine || !engine->AttachVideoProcessor(track->id().toStdString(), &processor)) {
            state.SkipWithError("attach refused");
            stream->release();
            return;
        }
        // A second with the effects attached passes before counting, so the cost of starting them
        // stays out of the stretch.
        QTest::qWait(1000);
        const Stretch fx = run(*track, 10000);
        // The engine was handed a plain pointer to a local, so the processor is detached before
        // the end of this round destroys it.
        engine->DetachVideoProcessor(track->id().toStdString(), &processor);

        state.counters["fps_plain"] = plain.frames / plain.seconds;
        state.counters["drops_plain"] = plain.drops;
        state.counters["cpu_share_plain"] = plain.cpuShare;
        state.counters["fps_fx"] = fx.frames / fx.seconds;
        state.counters["drops_fx"] = fx.drops;
        state.counters["cpu_share_fx"] = fx.cpuShare;
        // Both stretches use the same track, so the difference is what the effects add: 0.40 with
        // them and 0.15 without gives 0.25 of a core.
        state.counters["cpu_share_of_effects"] = fx.cpuShare - plain.cpuShare;
        stream->release();
    }
}

} // namespace

BENCHMARK(CaptureWithEffects720p30)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZOMLY_TEST_CAMERA", "portrait");
    QApplication app(argc, argv);
    Engine::init();
    // The provider has to be in place before a benchmark asks for a camera.
    MediaDevices::instance().setProvider(new TestDeviceProvider);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
