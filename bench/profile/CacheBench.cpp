// Measuring the cache the profile shows: 5,000 files (150 MiB) in the video and picture folders. The UI thread
// keeps its frames while the size is counted: the longest gap between its 1 ms ticks is reported.
#include "util/AppCache.h"
#include "util/FileCache.h"
#include "util/VideoCache.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 5000;
constexpr qint64 kFileBytes = 150LL * 1024 * 1024 / kFiles;

QTemporaryDir *g_home = nullptr;

// Sparse files of the full size: the listing reads the same entries without writing 150 MiB.
void fill(const QString &folder, int count, const QString &prefix)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/%1%2.bin").arg(prefix).arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.resize(kFileBytes);
    }
}

template<class T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs AppCache::size() on the event loop with a 1 ms timer beside it; the longest gap between two ticks.
void BM_CacheSizeUiStall(benchmark::State &state)
{
    const std::optional<QString> videos = run(VideoCache::folder());
    const std::optional<QString> pictures = run(PictureCache::folder());
    if (!videos || !pictures) {
        state.SkipWithError("no cache folders");
        return;
    }
    static bool filled = false;
    if (!filled) {
        fill(*videos, kFiles / 2, QStringLiteral("v"));
        fill(*pictures, kFiles - kFiles / 2, QStringLiteral("p"));
        filled = true;
    }
    double worstMs = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start();
        bytes = run(AppCache::size());
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        tick.stop();
        worstMs = std::max(worstMs, longest);
    }
    state.counters["longest_ui_gap_ms"] = worstMs;
    state.counters["MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_CacheSizeUiStall)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    g_home = new QTemporaryDir;
    qputenv("XDG_CACHE_HOME", g_home->path().toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete g_home;
    return 0;
}
