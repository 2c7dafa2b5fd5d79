// The cost of each screen at rest, as a member runs the program: the real build/host/Zomly under Xvfb and openbox
// against the stand-in with its demo activity, brought to a screen and then left alone. For 30 s (or
// ZOMLY_BENCH_SECONDS) it reports, from /proc, the CPU time of the whole process and of its UI thread as a share
// of one core, and then, for as long again, from the program's stall meter (reached through the opt-in test
// probe), the longest time a timer due every 4 ms was kept waiting. CPU time, not wall time: the figures hold on a loaded machine, whose
// load average is reported beside them. The busiest threads of each run, a picture of the screen and the
// program's log land in build/artifacts/bench/screens/<screen>/.
#include "Client.h"
#include "Desktop.h"
#include "Steps.h"
#include "support/StandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <unistd.h>

namespace {

using namespace e2e;

// CPU ticks (user + system) of a process or thread from its stat file; -1 when it is gone.
qint64 ticksOf(const QString &statPath)
{
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // The name may hold spaces and brackets: fields are counted after its closing bracket (field 3 is the state).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong(); // utime (14) + stime (15)
}

QString nameOf(qint64 pid, const QString &tid)
{
    QFile f(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().trimmed()) : tid;
}

// Every thread's ticks, by thread id.
std::map<QString, qint64> threadTicks(qint64 pid)
{
    std::map<QString, qint64> out;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out[tid] = ticksOf(dir + "/" + tid + "/stat");
    return out;
}

QString loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QString();
}

int seconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("ZOMLY_BENCH_SECONDS", &ok);
    return ok && s > 0 ? s : 30;
}

// One fresh desktop, stand-in and program for a screen.
class Run
{
public:
    explicit Run(const QString &screen) : m_dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/bench/screens/") + screen)
    {
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
    }
    ~Run()
    {
        client.reset();
        service.stop();
        desktop.stop();
    }

    bool start()
    {
        if (!desktop.start(m_dir) || !service.start({"--demo"}))
            return false;
        client = std::make_unique<Client>(desktop, m_dir);
        return client->start(service.baseUrl()) && client->waitNamed("login", 60000) && client->waitActive();
    }

    // Leaves the screen alone for a while, then measures it at rest.
    void measure(benchmark::State &state, double goalPct)
    {
        QThread::sleep(5); // pictures decoded, lists filled, first animations through
        desktop.moveTo({1590, 890}); // the pointer away from the window: no hover anywhere
        QThread::sleep(1);
        desktop.screenshot().save(m_dir + "/at-rest.png");

        const qint64 pid = client->pid(), server = desktop.serverPid();
        const double hz = double(sysconf(_SC_CLK_TCK));
        const QString loadBefore = loadAverage();
        const std::map<QString, qint64> before = threadTicks(pid);
        const qint64 procBefore = ticksOf(QStringLiteral("/proc/%1/stat").arg(pid));
        const qint64 serverBefore = ticksOf(QStringLiteral("/proc/%1/stat").arg(server));
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(unsigned(seconds()));
        const qint64 procAfter = ticksOf(QStringLiteral("/proc/%1/stat").arg(pid));
        const qint64 serverAfter = ticksOf(QStringLiteral("/proc/%1/stat").arg(server));
        const std::map<QString, qint64> after = threadTicks(pid);
        const double span = double(wall.nsecsElapsed()) / 1e9;
        const QString loadAfter = loadAverage();
        // The stall meter wakes the UI thread every few milliseconds, which costs CPU of its own on a virtual
        // machine: it runs in a second window of the same length, after the CPU is read.
        client->ask("stall start");
        QThread::sleep(unsigned(seconds()));
        const QJsonObject stall = client->ask("stall stop");

        const auto pct = [&](qint64 a, qint64 b) { return a < 0 || b < 0 ? -1.0 : 100.0 * double(b - a) / hz / span; };
        const double process = pct(procBefore, procAfter);
        const QString ui = QString::number(pid);
        const double uiThread = before.count(ui) && after.count(ui) ? pct(before.at(ui), after.at(ui)) : -1;

        // The busiest threads, for finding where the rest of the time goes.
        std::vector<std::pair<double, QString>> busy;
        for (const auto &[tid, ticks] : after)
            if (before.count(tid))
                busy.emplace_back(pct(before.at(tid), ticks), nameOf(pid, tid) + (tid == ui ? " (UI)" : ""));
        std::sort(busy.begin(), busy.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QFile threads(m_dir + "/threads.txt");
        if (threads.open(QIODevice::WriteOnly | QIODevice::Text)) {
            threads.write(QStringLiteral("load average before %1, after %2\n").arg(loadBefore, loadAfter).toUtf8());
            for (const auto &[share, name] : busy)
                if (share > 0)
                    threads.write(QStringLiteral("%1 %  %2\n").arg(share, 6, 'f', 1).arg(name).toUtf8());
        }

        const double stallMs = stall.value("worstLateMs").toDouble(-1);
        state.counters["process_pct"] = process;
        state.counters["ui_thread_pct"] = uiThread;
        state.counters["stall_ms"] = stallMs;
        state.counters["stalls_over_16ms"] = stall.value("lateOverFrame").toDouble(-1);
        state.counters["goal_pct"] = goalPct;
        state.counters["xvfb_pct"] = pct(serverBefore, serverAfter);
        QString label = process <= goalPct ? QStringLiteral("met") : QStringLiteral("MISSED");
        label += QStringLiteral("; load %1 -> %2; busiest:").arg(loadBefore, loadAfter);
        for (size_t i = 0; i < std::min<size_t>(3, busy.size()); ++i)
            label += QStringLiteral(" %1 %2%").arg(busy[i].second).arg(busy[i].first, 0, 'f', 1);
        state.SetLabel(label.toStdString());
    }

    Desktop desktop;
    StandIn service;
    std::unique_ptr<Client> client;

private:
    QString m_dir;
};

void fail(benchmark::State &state, Run &run, const char *what)
{
    if (run.client)
        run.desktop.screenshot().save(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/bench/screens/failed.png"));
    state.SkipWithError(what);
}

// The login screen in its wide layout, with the animated showcase.
void BM_SignIn(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("sign-in");
        if (!run.start() || !run.client->waitNamed("LivePhone", 20000))
            return fail(state, run, "no sign-in screen with its showcase");
        run.measure(state, 15);
    }
}

// Home with its lists filled.
void BM_Home(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("home");
        if (!run.start() || !signIn(run.desktop, *run.client, "ana@zomly.test") ||
            !run.client->waitNamed("railLives", 30000))
            return fail(state, run, "no home");
        run.measure(state, 2);
    }
}

// A viewer in a demo live: a moving 720x1280 picture with sound, chat and gifts flowing.
void BM_ViewerRoom(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("viewer-room");
        if (!run.start() || !signIn(run.desktop, *run.client, "ana@zomly.test") ||
            !openLive(run.desktop, *run.client, "@bruno"))
            return fail(state, run, "no moving live");
        run.measure(state, 40);
    }
}

// The studio on air with the test camera at 720p30.
void BM_StudioLive(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("studio-live");
        if (!run.start() || !signIn(run.desktop, *run.client, "bruno@zomly.test") || !openStudio(*run.client) ||
            !run.client->clickNamed("startButton") || !run.client->waitNamed("endButton", 40000))
            return fail(state, run, "the studio does not go on air");
        run.measure(state, 60);
    }
}

// The platform overview of an administrator, its figures refreshed every 30 s.
void BM_PlatformOverview(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("platform-overview");
        if (!run.start() || !signIn(run.desktop, *run.client, "carla@zomly.test") ||
            !run.client->clickText("Painel administrativo", 15000) || !run.client->waitNamed("Overview", 15000) ||
            !run.client->waitNamed("tile:Moedas vendidas", 15000))
            return fail(state, run, "no platform overview");
        run.measure(state, 2);
    }
}

BENCHMARK(BM_SignIn)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Home)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ViewerRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLive)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlatformOverview)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmark itself shows nothing; the program it starts gets the desktop's display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
