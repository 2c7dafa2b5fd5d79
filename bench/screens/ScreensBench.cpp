// The cost of each screen at rest, as a member runs the program: the real build/host/Zomly under Xvfb and openbox
// against the stand-in with its demo activity, brought to a screen and then left alone. For 30 s (or
// ZOMLY_BENCH_SECONDS) it reports, from /proc, the CPU time of the whole process and of its UI thread as a share
// of one core, and then, for as long again, from the program's stall meter (reached through the opt-in test
// probe), the longest time a timer due every 4 ms was kept waiting. CPU time, not wall time: the figures hold on a loaded machine, whose
// load average is reported beside them. The busiest threads of each run, a picture of the screen and the
// program's log land in build/artifacts/bench/screens/<screen>/.
// Home is held against a bare player: the clip the feed shows, at the size it shows it, decoded and converted
// to RGB by a GStreamer pipeline alone (this binary run again with --bare-player), measured the same way right
// after the program in each repetition, so that the ratio holds on a loaded machine.
#include "Client.h"
#include "Desktop.h"
#include "Steps.h"
#include "support/StandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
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
    double measure(benchmark::State &state, double goalPct)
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
        return process;
    }

    Desktop desktop;
    StandIn service;
    std::unique_ptr<Client> client;

private:
    QString m_dir;
};


// The bare player: the clip over and over into an RGB sink that keeps time, sound not decoded, for `secs`
// seconds, at the size the page paints it in a box of `box`: filling it when the clip is portrait, fitted into it
// when not (the clip's own size is read once it is open). Returns the process's exit code.
int barePlayer(const QString &file, QSize box, int secs)
{
    gst_init(nullptr, nullptr);
    const QString launch = QStringLiteral("uridecodebin uri=%1 caps=video/x-raw ! videoscale name=scale ! videoconvert ! "
                                          "capsfilter name=shown caps=video/x-raw,format=BGRx ! "
                                          "appsink name=out sync=true max-buffers=1 drop=true")
                               .arg(QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()));
    GError *err = nullptr;
    GstElement *pipe = gst_parse_launch(launch.toUtf8().constData(), &err);
    if (!pipe)
        return 2;
    gst_element_set_state(pipe, GST_STATE_PAUSED);
    if (gst_element_get_state(pipe, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS)
        return 4;
    GstElement *scale = gst_bin_get_by_name(GST_BIN(pipe), "scale"), *shown = gst_bin_get_by_name(GST_BIN(pipe), "shown");
    GstPad *in = gst_element_get_static_pad(scale, "sink");
    GstCaps *caps = gst_pad_get_current_caps(in);
    int w = 0, h = 0;
    if (caps) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &w);
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &h);
        gst_caps_unref(caps);
    }
    gst_object_unref(in);
    if (w <= 0 || h <= 0)
        return 5;
    const double sx = double(box.width()) / w, sy = double(box.height()) / h;
    const double k = w <= h ? std::max(sx, sy) : std::min(sx, sy);
    GstCaps *want = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, int(std::lround(w * k)),
                                        "height", G_TYPE_INT, int(std::lround(h * k)), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(shown, "caps", want, nullptr);
    gst_caps_unref(want);
    gst_object_unref(scale);
    gst_object_unref(shown);
    // Each picture is taken as a player takes it. Left in the sink, the last one of the clip would hold back
    // the end of the stream, and the clip would not start over.
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipe), "out");
    GstAppSinkCallbacks take{};
    take.new_sample = [](GstAppSink *sink, gpointer) {
        if (GstSample *sample = gst_app_sink_pull_sample(sink))
            gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &take, nullptr, nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipe);
    QElapsedTimer t;
    t.start();
    int rc = 0;
    while (t.elapsed() < qint64(secs) * 1000) {
        GstMessage *m = gst_bus_timed_pop_filtered(bus, 200 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!m)
            continue;
        const bool eos = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
        gst_message_unref(m);
        if (!eos) {
            rc = 3;
            break;
        }
        gst_element_seek_simple(pipe, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(pipe);
    return rc;
}

// The clip the home feed shows now (its file in the stand-in's media) and the box the page paints it in.
struct Shown
{
    QString file;
    QSize box;
};

std::optional<Shown> shownClip(Run &run, const QString &login)
{
    const e2e::Screen screen = run.client->screen();
    const std::optional<Control> feed = screen.named("HomeFeed"), surface = screen.named("videoSurface");
    if (!feed || !surface)
        return std::nullopt;
    // The probe's text: "<index>/<pages> v:<lap>:<id>".
    const QStringList key = feed->text.section(u' ', 1).split(u':');
    if (key.size() != 3 || key[0] != u"v")
        return std::nullopt;
    const QJsonObject me = run.service.call("POST", "/user/login", QJsonObject{{"login", login}, {"password", "zomly123"}}).toObject();
    const QJsonObject video =
        run.service.call("GET", "/video/" + key[2], {}, me.value("securityToken").toString().toUtf8()).toObject();
    const QString name = QUrl(video.value("url").toString()).fileName();
    const QString dir = qEnvironmentVariable("ZOMLY_DEMO_VIDEOS", QStringLiteral(ZOMLY_SOURCE_DIR "/service/media/videos"));
    if (name.isEmpty() || !QFile::exists(dir + "/" + name))
        return std::nullopt;
    return Shown{dir + "/" + name, surface->full.size()};
}

// The bare player's process CPU over the same span as the program's, after the same settling time.
double bareShare(const Shown &shown)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {"--bare-player", shown.file, QString::number(shown.box.width()), QString::number(shown.box.height()),
             QString::number(seconds() + 10)});
    if (!p.waitForStarted(5000))
        return -1;
    QThread::sleep(5);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(p.processId());
    const double hz = double(sysconf(_SC_CLK_TCK));
    QElapsedTimer wall;
    wall.start();
    const qint64 before = ticksOf(stat);
    QThread::sleep(unsigned(seconds()));
    const qint64 after = ticksOf(stat);
    const double span = double(wall.nsecsElapsed()) / 1e9;
    p.kill();
    p.waitForFinished(5000);
    return before < 0 || after < 0 ? -1 : 100.0 * double(after - before) / hz / span;
}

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

// Home with its lists filled and the feed's first clip playing, then the bare player of that clip at the size
// it is shown. Goal: the program at most 1.5 times the bare player.
void BM_Home(benchmark::State &state)
{
    for (auto _ : state) {
        Run run("home");
        if (!run.start() || !signIn(run.desktop, *run.client, "ana@zomly.test") ||
            !run.client->waitNamed("railLives", 30000) ||
            !run.client->waitFor([](const e2e::Screen &s) { return s.named("videoProgress") || s.named("videoSeekBar"); }, 30000).ok)
            return fail(state, run, "no home");
        const double process = run.measure(state, 2);
        const std::optional<Shown> shown = shownClip(run, "ana@zomly.test");
        if (!shown)
            return fail(state, run, "no clip on the home feed");
        run.client.reset(); // the program gone before the bare player is measured
        const double bare = bareShare(*shown);
        state.counters["bare_pct"] = bare;
        state.counters["ratio_to_bare"] = bare > 0 ? process / bare : -1;
        state.counters["box_w"] = shown->box.width();
        state.counters["box_h"] = shown->box.height();
        state.counters["goal_pct"] = 1.5 * bare;
        const QString verdict = bare > 0 && process <= 1.5 * bare ? QStringLiteral("met") : QStringLiteral("MISSED");
        state.SetLabel(QStringLiteral("%1 (1.5x bare %2 = %3%) %4")
                           .arg(verdict)
                           .arg(bare, 0, 'f', 1)
                           .arg(1.5 * bare, 0, 'f', 1)
                           .arg(QFileInfo(shown->file).fileName())
                           .toStdString());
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
        run.measure(state, 35);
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
BENCHMARK(BM_Home)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_ViewerRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLive)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlatformOverview)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && QByteArray(argv[1]) == "--bare-player")
        return barePlayer(QString::fromLocal8Bit(argv[2]), QSize(atoi(argv[3]), atoi(argv[4])), atoi(argv[5]));
    // The benchmark itself shows nothing; the program it starts gets the desktop's display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
