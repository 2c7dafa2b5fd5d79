// Start of the real program to its first painted frame (goal: 300 ms, a first start included).
// A first start has no media plug-in registry yet: each run gets a private GST_REGISTRY file, fresh for
// BM_FirstStart, kept for BM_WarmStart. The window platform is the environment's (offscreen under
// scripts/bench; run with QT_QPA_PLATFORM=xcb and a DISPLAY for a real X window).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Run
{
    double ms = -1;
    QByteArray output;
};

// Starts the program with its own runtime, config and cache folders, waits for its first frame and ends it.
Run startOnce(const QString &home, const QString &registry)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *dir : {"runtime", "config", "cache", "data"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(dir));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("GST_REGISTRY"), registry);
    env.insert(QStringLiteral("ZOMLY_START_MARK"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZOMLY_NO_DESKTOP_ENTRY"), QStringLiteral("1"));
    // Nothing answers there: the splash's first calls fail, which does not delay its first frame.
    env.insert(QStringLiteral("ZOMLY_API_ENDPOINT"), QStringLiteral("http://127.0.0.1:9"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setReadChannel(QProcess::StandardError);
    Run run;
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(ZOMLY_PROGRAM), {});
    while (clock.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(50);
        run.output += program.readAllStandardError();
        if (run.output.contains("zomly: first frame")) {
            run.ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(2000);
    }
    return run;
}

void startBench(benchmark::State &state, bool fresh)
{
    QTemporaryDir dir;
    const QString registry = dir.path() + QStringLiteral("/registry.bin");
    if (!fresh)
        startOnce(dir.path() + QStringLiteral("/warm"), registry); // the registry a first start leaves
    int n = 0;
    for (auto _ : state) {
        const QString home = dir.path() + QStringLiteral("/run%1").arg(n);
        const QString reg = fresh ? dir.path() + QStringLiteral("/registry%1.bin").arg(n) : registry;
        ++n;
        const Run run = startOnce(home, reg);
        if (run.ms < 0) {
            state.SkipWithError(("no first frame: " + run.output.right(400)).constData());
            break;
        }
        state.SetIterationTime(run.ms / 1000.0);
    }
}

void BM_FirstStart(benchmark::State &state) { startBench(state, true); }
void BM_WarmStart(benchmark::State &state) { startBench(state, false); }

BENCHMARK(BM_FirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WarmStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
