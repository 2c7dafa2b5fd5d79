// What watching a stage costs, against the stand-in's media server with its test publishers (their
// encoders run in their own processes and are not counted): a viewer receiving a host and eight guests at
// "small" (goal: under 60 % of one core), a battle of four lives where the own live has three guests
// (goal: under 70 %), and one speaking sample over nine peers (goal: under 5 ms of the UI thread).
#include "component/Battle/BattleStage.h"
#include "component/FxVideo.h"
#include "component/Guests/GuestFeeds.h"
#include "media/Media.h"
#include "support/StandIn.h"
#include "util/Api.h"
#include "util/LiveMedia.h"
#include "util/Session.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sys/resource.h>

using namespace media;

namespace {

// Set in main before the benchmarks run and cleared after them. demo and publishingStage use it
// without a null check, so they may only run in between.
StandIn *g_service = nullptr;

// User plus system time of this process in seconds, summed over its threads. Child and other
// processes are not in it.
double processCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread alone, in milliseconds: work on other threads and time spent
// blocked do not count.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Seconds from an arbitrary start, so only differences mean something. The steady clock is not
// moved by changes of the system time.
double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The share of one core the whole process used over ms of running.
double cpuShare(int ms)
{
    // qWait keeps the event loop running, so UI work goes on and is counted. The divisor is the
    // time that really passed, as the wait can overrun ms. For example 6 s of CPU in 10 s gives
    // 0.6; several busy threads can push it above 1.
    const double c0 = processCpu(), w0 = wallNow();
    QTest::qWait(ms);
    return (processCpu() - c0) / (wallNow() - w0);
}

// Ids run upwards from firstId: n = 3 with firstId = 400 gives guests 400, 401 and 402, nicknamed
// G0 to G2.
GuestsState guestsOf(const QString &liveId, int n, int firstId)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{"user", QJsonObject{{"id", firstId + i}, {"nickname", QStringLiteral("G%1").arg(i)}}},
                                {"status", "ACTIVE"}, {"mic", true}, {"cam", true}, {"tier", "small"}, {"rev", 1}});
    return GuestsState(QJsonObject{{"liveId", liveId}, {"layout", "GRID9"}, {"guests", list}});
}

void demo(const QString &path) { g_service->control("POST", "media/demo/" + path, QJsonObject{}); }

// Live 9001 and its guests publishing test pictures; the record of those guests.
GuestsState publishingStage(int guests, int firstId = 300)
{
    g_service->reset();
    demo("9001");
    const GuestsState g = guestsOf("9001", guests, firstId);
    // The publisher paths take their ids from the same record that the feeds are later synced
    // with, so the two cannot drift apart.
    for (const GuestInfo &i : g.guests)
        demo("9001/guests/" + i.id());
    return g;
}

// Views of every received picture, so that frames are decoded and drawn as on a screen.
struct Screen
{
    QWidget root;
    explicit Screen(int w = 420, int h = 860) { root.resize(w, h); root.show(); }
    void add(VideoRenderer *r, int i)
    {
        auto *v = new FxVideo(r, QStringLiteral("cover"), false, &root);
        // Three columns of 140 pixels fill the width of 420. Tile 8 lands in column 2, row 2, at x
        // = 280, y = 400.
        v->setGeometry((i % 3) * 140, (i / 3) * 200, 140, 200);
        v->show();
    }
};

// Polled until it holds, because the renderers appear while the event loop runs. It covers guests
// only, not the host, and is true at once for an empty list.
bool allReady(GuestFeeds &feeds, const GuestsState &g)
{
    for (const GuestInfo &i : g.guests)
        if (!feeds.rendererOf(i.id()))
            return false;
    return true;
}

void ViewerOfHostAndEightGuests(benchmark::State &state)
{
    const GuestsState g = publishingStage(8);
    for (auto _ : state) {
        Screen screen;
        auto host = std::make_shared<LiveViewer>();
        QCoro::waitFor(host->watch("9001", true));
        GuestFeeds feeds([] {});
        feeds.sync(g);
        // Waits up to 60 s. SkipWithError only marks the run as failed, so the break is needed to
        // keep the null renderers from being used below.
        if (!QTest::qWaitFor([&] { return allReady(feeds, g); }, 60000)) {
            state.SkipWithError("the guests' pictures never arrive");
            break;
        }
        screen.add(host->renderer.get(), 0);
        for (int i = 0; i < g.guests.size(); ++i)
            screen.add(feeds.rendererOf(g.guests[i].id()), i + 1);
        QTest::qWait(2000); // past start-up
        // This counter is the result to read: the benchmark's own time also contains connecting
        // and the fixed waits.
        state.counters["cpu_share_of_one_core"] = cpuShare(10000);
        feeds.dispose();
        QCoro::waitFor(host->dispose());
    }
}

void FourLiveBattleWithThreeGuests(benchmark::State &state)
{
    // Ids from 400 keep these guests apart from the 300 to 307 of the other benchmarks.
    const GuestsState own = publishingStage(3, 400);
    for (const char *id : {"9002", "9003", "9004"})
        demo(id);
    QJsonArray members;
    for (int live : {9001, 9002, 9003, 9004})
        members.append(QJsonObject{{"liveId", live}, {"status", "ACCEPTED"}, {"score", live - 9000},
                                   {"streamer", QJsonObject{{"nickname", QStringLiteral("S%1").arg(live)}}}});
    const QJsonObject battle{{"status", "ACTIVE"}, {"kind", "SOLO"}, {"members", members}};
    for (auto _ : state) {
        QWidget root;
        root.resize(420, 860);
        root.show();
        auto host = std::make_shared<LiveViewer>();
        QCoro::waitFor(host->watch("9001", true));
        GuestFeeds feeds([] {});
        feeds.sync(own);
        BattleStageState stageState;
        auto build = [&] {
            BattleStage::Params p;
            p.battle = battle;
            p.liveId = "9001";
            p.ownVideo = new FxVideo(host->renderer.get());
            p.maxHeight = 500;
            p.screen = root.size();
            auto *stage = new BattleStage(std::move(p), &stageState, &root);
            stage->setGeometry(0, 60, 420, stage->totalHeight());
            stage->show();
            return stage;
        };
        // Has to come before the wait: the stage is the only one here that is handed stageState,
        // whose feeds the wait looks for.
        build();
        const bool ready = QTest::qWaitFor([&] {
            for (const char *id : {"9002", "9003", "9004"})
                if (!stageState.feedOf(id) || !stageState.feedOf(id)->hasVideo)
                    return false;
            return allReady(feeds, own);
        }, 60000);
        if (!ready) {
            state.SkipWithError("the other lives' pictures never arrive");
            break;
        }
        for (int i = 0; i < own.guests.size(); ++i) {
            auto *v = new FxVideo(feeds.rendererOf(own.guests[i].id()), QStringLiteral("cover"), false, &root);
            v->setGeometry(i * 70, 700, 64, 86);
            v->show();
        }
        QTest::qWait(2000);
        // Frames received: the publishers run beside the benchmark and send fewer on a loaded machine.
        auto received = [&] {
            // Sums the running counts of seven streams: the host, three guests and three other
            // lives. Renderers and feeds are used unchecked, which the wait above allows.
            quint64 n = host->renderer->frames();
            for (const GuestInfo &i : own.guests)
                n += feeds.rendererOf(i.id())->frames();
            for (const char *id : {"9002", "9003", "9004"})
                n += stageState.feedOf(id)->viewer->renderer->frames();
            return n;
        };
        const quint64 before = received();
        const double w0 = wallNow();
        state.counters["cpu_share_of_one_core"] = cpuShare(10000);
        // The total over the seven streams, not a rate per picture: seven at 30 frames per second
        // would show 210. Read it beside the CPU share, as fewer frames also cost less.
        state.counters["frames_per_second"] = double(received() - before) / (wallNow() - w0);
        stageState.dispose();
        feeds.dispose();
        QCoro::waitFor(host->dispose());
    }
}

// Connecting happens once, outside the loop, so that the iterations time the sampling alone.
void SpeakingSampleOverNinePeers(benchmark::State &state)
{
    const GuestsState g = publishingStage(8);
    auto host = std::make_shared<LiveViewer>();
    QCoro::waitFor(host->watch("9001", true));
    GuestFeeds feeds([] {});
    feeds.sync(g);
    if (!QTest::qWaitFor([&] { return allReady(feeds, g); }, 60000)) {
        state.SkipWithError("the guests' pictures never arrive");
        return;
    }
    QTest::qWait(1500);
    double uiMs = 0, wallMs = 0;
    int n = 0, heard = 0;
    for (auto _ : state) {
        const double t0 = threadCpuMs(), w0 = wallNow();
        // Captures nothing: parameters are kept in the coroutine's own frame across a suspension,
        // captures are not. The shared pointer taken by value also keeps the viewer alive
        // meanwhile.
        auto read = [](std::shared_ptr<LiveViewer> h, GuestFeeds *f) -> QCoro::Task<QMap<QString, double>> {
            auto own = h->audioLevel();
            const std::optional<double> level = co_await std::move(own);
            // Asked for only after the host's level has arrived, so the wall time holds both
            // requests one after the other.
            auto others = f->levels();
            QMap<QString, double> out = co_await std::move(others);
            // A missing host level is entered as 0, so a sample has at least one entry.
            out.insert(QStringLiteral("host"), level.value_or(0));
            co_return out;
        };
        const QMap<QString, double> levels = QCoro::waitFor(read(host, &feeds));
        // Suspended time costs nothing here, but other events this thread handles during waitFor
        // are included.
        uiMs += threadCpuMs() - t0;
        wallMs += (wallNow() - w0) * 1000;
        heard += int(levels.size());
        ++n;
    }
    // Averages per sample; the test for n avoids a division by zero when no iteration ran.
    state.counters["ui_thread_ms"] = n ? uiMs / n : 0;
    state.counters["wall_ms"] = n ? wallMs / n : 0;
    state.counters["levels_read"] = n ? double(heard) / n : 0;
    feeds.dispose();
    QCoro::waitFor(host->dispose());
}

} // namespace

// One iteration is fixed because each takes over 12 s of waiting; otherwise the library would
// choose the count itself.
BENCHMARK(ViewerOfHostAndEightGuests)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FourLiveBattleWithThreeGuests)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SpeakingSampleOverNinePeers)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Engine::setLoopbackOnly(true);
    StandIn service;
    if (!service.start()) {
        fprintf(stderr, "the stand-in does not start\n");
        return 1;
    }
    // The benchmarks need the service pointer, the endpoint and the signed-in user, so all are set
    // before RunSpecifiedBenchmarks.
    g_service = &service;
    Api::init();
    Api::setEndpoint(QUrl(service.baseUrl()));
    Api::securityToken = "demo-member-ana";
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_service = nullptr;
    return 0;
}
