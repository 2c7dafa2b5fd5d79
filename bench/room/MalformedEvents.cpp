// The worst stall of the UI thread per room event under the malformed-payload table (tests/support/RoomPayloads.h):
// each case goes through the room's handler as the socket delivers it, the view is applied, and the event loop
// then runs 20 ms with a 1 ms probe timer, so that paints, timers and animations the case started count too.
// A case's stall is the longest the loop was held: the handler with the view applied, or the widest probe gap.
// Wall time counts what other processes took from the machine; the thread's CPU time does not.
#include "Navigator.h"
#include "RootHost.h"
#include "activity/live/LiveEvents.h"
#include "activity/live/LiveRoom.h"
#include "activity/live/LiveRoomView.h"
#include "component/FramePacer.h"
#include "component/LiveParts/GiftCatalog.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Session.h"

#include "support/RoomPayloads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <vector>
#include <cstdio>
#include <memory>

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void BM_MalformedEvent(benchmark::State &state)
{
    const QString event = LiveEvents::viewerEvents().at(int(state.range(0)));
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    LiveRoom::setInviteDialog([](QWidget *, QJsonObject) -> QCoro::Task<bool> { co_return false; });
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    GiftCatalog::store(QJsonArray{QJsonObject{{"id", 6}, {"name", "Foguete"}, {"coins", 999}}}, I18n::instance().lang());
    for (auto _ : state) {
        roompayloads::StillRoom r;
        r.fresh();
        qint64 worstNs = 0, worstCpuNs = 0;
        QString worstCase, worstCpuCase;
        int cases = 0, over16 = 0;
        roompayloads::forEachCase([&](const roompayloads::Case &c) {
            if (c.event != event)
                return;
            if (r.closed())
                r.fresh();
            ++cases;
            QElapsedTimer wall;
            wall.start();
            const qint64 cpu0 = threadCpuNs();
            r.room->handle(c.event, c.payload);
            r.room->view()->applyNow();
            qint64 held = wall.nsecsElapsed();
            qint64 heldCpu = threadCpuNs() - cpu0;

            // Then the loop, probed every millisecond; the CPU of the longest probe gap is timed too.
            QEventLoop loop;
            QElapsedTimer gap;
            gap.start();
            qint64 gapCpu0 = threadCpuNs();
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            probe.setInterval(1);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const qint64 g = gap.nsecsElapsed(), gc = threadCpuNs() - gapCpu0;
                held = std::max(held, g);
                heldCpu = std::max(heldCpu, gc);
                gap.restart();
                gapCpu0 = threadCpuNs();
            });
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            probe.start();
            loop.exec();
            if (held > worstNs) {
                worstNs = held;
                worstCase = c.what;
            }
            if (heldCpu > worstCpuNs) {
                worstCpuNs = heldCpu;
                worstCpuCase = c.what;
            }
            if (heldCpu > 16'000'000) {
                ++over16;
                std::fprintf(stderr, "over a frame: %s %s: %.1f ms cpu, %.1f ms wall\n", qPrintable(c.event),
                             qPrintable(c.what), double(heldCpu) / 1e6, double(held) / 1e6);
            }
        });
        state.counters["cases"] = cases;
        state.counters["worst_stall_ms"] = double(worstNs) / 1e6;
        state.counters["worst_stall_cpu_ms"] = double(worstCpuNs) / 1e6;
        state.counters["cases_over_16ms_cpu"] = over16;
        state.SetLabel((event + " | worst cpu: " + worstCpuCase + " | worst wall: " + worstCase).toStdString());
    }
    Session::instance().user.reset();
    LiveRoom::setInviteDialog({});
}
BENCHMARK(BM_MalformedEvent)->DenseRange(0, 23)->Iterations(1)->Unit(benchmark::kMillisecond);

// A batch as one socket read delivers it: 300 events back to back through the room's handler, then the loop
// for 50 ms. "live:mod" (alternating on and off, as a flapping service sends it) against "live:viewers", a cheap
// handler, run alternately in the same room. Reports the batch's UI-thread CPU and the widest probe gap after it.
void BM_EventBatch(benchmark::State &state)
{
    const bool mod = state.range(0) == 1;
    Api::setEndpoint(QUrl("http://127.0.0.1:9/"));
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    roompayloads::StillRoom r;
    r.fresh();
    std::vector<double> batchMs, afterMs;
    for (auto _ : state) {
        const qint64 cpu0 = threadCpuNs();
        for (int i = 0; i < 300; ++i) {
            if (mod)
                r.room->handle("live:mod", QJsonObject{{"liveId", "9001"}, {"mod", i % 2 == 0}});
            else
                r.room->handle("live:viewers", QJsonObject{{"liveId", "9001"}, {"viewers", 10 + i}});
        }
        r.room->view()->applyNow();
        batchMs.push_back(double(threadCpuNs() - cpu0) / 1e6);
        QEventLoop loop;
        qint64 widest = 0, gapCpu0 = threadCpuNs();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            widest = std::max(widest, threadCpuNs() - gapCpu0);
            gapCpu0 = threadCpuNs();
        });
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        afterMs.push_back(double(widest) / 1e6);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["batch_cpu_ms_median"] = median(batchMs);
    state.counters["after_gap_cpu_ms_median"] = median(afterMs);
    state.SetLabel(mod ? "300 x live:mod" : "300 x live:viewers (baseline)");
    r.root.reset();
    Session::instance().user.reset();
}
BENCHMARK(BM_EventBatch)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FramePacer::install(); // windows are paced as in the program
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
