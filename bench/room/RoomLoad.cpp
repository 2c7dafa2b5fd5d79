// A viewer room under load: 500 chat and gift events a second for 30 s, delivered on the event loop the way
// the realtime socket delivers them (decode, then the room's handler). Reports the longest time the event
// loop was held (the worst handler, the worst 10 ms batch of handlers, and the worst gap seen by a 1 ms
// probe timer, which also counts the time the machine gave to other processes) and the memory growth
// between the end of a warm-up and the end of the run. The main thread's own work per 16 ms frame (handlers,
// the view rebuilt and painted) is taken as thread CPU time, so other processes on a busy machine do not count;
// the chat draws its new lines on a thread of its own, whose work shows only in the process's CPU.
// On a virtual machine the thread clock also runs while the host has the core, so BM_ThreadClockControl
// times a fixed piece of arithmetic on the same frame clock: its frames over 8 ms are the clock's own noise.
#include "activity/live/LiveRoom.h"
#include "component/FramePacer.h"
#include "component/GiftFx/GiftFx.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveChat.h"
#include "component/LiveParts/LiveEvent.h"

#include "../Rss.h"
#include "support/WebpAnim.h"
#include "util/I18n.h"
#include "util/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

namespace {

QByteArray chat(int n)
{
    // Rich lines: level and club badges, a moderator now and then, mentions (of the member every tenth).
    return QStringLiteral(R"({"liveId":"9001","id":"m%1","type":"chat","text":"mensagem %1 pra @%4, boa noite! 🎉",
        "mod":%5,"user":{"id":"u%2","nickname":"Pessoa %2","level":%3,"member":{"level":4,"lit":true}}})")
        .arg(n).arg(n % 97).arg(n % 50).arg(n % 10 ? QStringLiteral("bruno") : QStringLiteral("ana"))
        .arg(n % 7 ? "false" : "true").toUtf8();
}

qint64 cpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 threadCpuNs() { return cpuNs(CLOCK_THREAD_CPUTIME_ID); }

QByteArray gift(int n)
{
    return QStringLiteral(R"({"liveId":"9001","id":"g%1","type":"gift","quantity":%4,
        "user":{"id":"u%2","nickname":"Pessoa %2","level":%3},"gift":{"id":%5,"name":"Rosa","coins":%6}})")
        .arg(n).arg(n % 97).arg(n % 50).arg(1 + n % 3).arg(1 + n % 6).arg(n % 7 * 10).toUtf8();
}

// Gifts 1 to 6 with an effect on disk, as after a prefetch: every gift then plays before the next shows.
void effectsOn()
{
    const QString folder = GiftFx::_folder().value_or(QString());
    QJsonArray gifts;
    for (int id = 1; id <= 6; ++id) {
        const QString url = QStringLiteral("https://cdn.zomly.test/load/%1.webp").arg(id);
        QFile f(folder + "/" + GiftFx::_fileName(url));
        if (f.open(QIODevice::WriteOnly))
            f.write(test::encodeAnimation(test::demoEffect(240, 24, QColor::fromHsv(id * 50, 200, 255)), 70));
        f.close();
        gifts.append(QJsonObject{{"id", id}, {"name", "Rosa"}, {"coins", 10}, {"animationUrl", url},
                                 {"imageUrl", QStringLiteral("https://cdn.zomly.test/load/%1.png").arg(id)}});
        QCoro::waitFor(GiftFx::_fetch(url));
    }
    GiftCatalog::store(gifts, I18n::instance().lang());
}

// The median, 99th and 99.9th percentile of the frames' thread CPU.
void setPercentiles(benchmark::State &state, std::vector<qint64> ns)
{
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return double(ns[std::min(ns.size() - 1, size_t(q * double(ns.size())))]) / 1e6; };
    state.counters["frame_cpu_p50_ms"] = at(0.5);
    state.counters["frame_cpu_p99_ms"] = at(0.99);
    state.counters["frame_cpu_p999_ms"] = at(0.999);
}

void runLoad(benchmark::State &state)
{
    const int perSecond = 500;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        LiveRoomParams p;
        p.live = QJsonDocument::fromJson(R"({"id":9001,"viewers":10,"streamer":{"id":2,"nickname":"Bruno"}})").object();
        p.active = false; // no socket or stream: the events are fed straight to the handlers
        Session::instance().user = QJsonObject{{"id", 1}, {"username", "ana"}, {"nickname", "Ana"}};
        QElapsedTimer clock;
        clock.start();
        LiveRoom room(p);
        room.resize(420, 860);
        room.show();

        // Frames: every 16 ms the room is painted at once, and the main thread's CPU since the last frame is
        // that frame's own work.
        qint64 worstFrameNs = 0, lastCpu = threadCpuNs();
        int framesOver8 = 0, frames = 0;
        std::vector<qint64> frameNs;
        frameNs.reserve(size_t(seconds) * 64);
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        frame.setInterval(16);
        QObject::connect(&frame, &QTimer::timeout, [&] {
            room.repaint();
            const qint64 now = threadCpuNs();
            if (clock.elapsed() > 2000) {
                worstFrameNs = std::max(worstFrameNs, now - lastCpu);
                framesOver8 += now - lastCpu > 8'000'000;
                ++frames;
                frameNs.push_back(now - lastCpu);
            }
            lastCpu = now;
        });

        qint64 worstHandlerNs = 0, worstGapNs = 0;
        int gapsOverFrame = 0;
        long rssWarm = 0;
        size_t heapWarm = 0; // bytes the allocator hands out: tells kept objects from a fragmented heap
        qint64 mainWarm = 0, processWarm = 0;
        int sent = 0;
        QElapsedTimer probeClock;
        probeClock.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 gap = probeClock.nsecsElapsed();
            probeClock.restart();
            if (clock.elapsed() > 2000) {
                worstGapNs = std::max(worstGapNs, gap);
                gapsOverFrame += gap > 16'666'667;
            }
        });
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        feed.setInterval(10); // 5 events every 10 ms
        QEventLoop loop;
        qint64 worstTickNs = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            QElapsedTimer tick;
            tick.start();
            const qint64 due = clock.elapsed() * perSecond / 1000;
            while (sent < due) {
                const QByteArray raw = sent % 2 ? gift(sent) : chat(sent);
                QElapsedTimer t;
                t.start();
                const QJsonValue payload = QJsonDocument::fromJson(raw).object();
                if (sent % 2)
                    room.onGift(payload);
                else
                    room.onChat(payload);
                if (clock.elapsed() > 2000)
                    worstHandlerNs = std::max(worstHandlerNs, t.nsecsElapsed());
                ++sent;
            }
            if (clock.elapsed() > 2000)
                worstTickNs = std::max(worstTickNs, tick.nsecsElapsed());
            if (!rssWarm && clock.elapsed() >= 5000) {
                rssWarm = rssKb();
                heapWarm = mallinfo2().uordblks;
                mainWarm = threadCpuNs();
                processWarm = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
            }
            if (clock.elapsed() >= seconds * 1000)
                loop.quit();
        });
        probe.start();
        feed.start();
        frame.start();
        loop.exec();
        const long rssEnd = rssKb();
        const size_t heapEnd = mallinfo2().uordblks;
        const qint64 mainEnd = threadCpuNs(), processEnd = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
        state.counters["events"] = sent;
        state.counters["lines"] = double(room.lines().size());
        state.counters["worst_handler_ms"] = double(worstHandlerNs) / 1e6;
        state.counters["worst_tick_ms"] = double(worstTickNs) / 1e6;
        state.counters["worst_loop_gap_ms"] = double(worstGapNs) / 1e6;
        state.counters["loop_gaps_over_a_frame"] = gapsOverFrame;
        state.counters["rss_warm_kb"] = double(rssWarm);
        state.counters["rss_growth_kb"] = double(rssEnd - rssWarm);
        state.counters["heap_growth_kb"] = (double(heapEnd) - double(heapWarm)) / 1024;
        state.counters["gift_banners_waiting"] = room.gifts().waiting();
        state.counters["frames"] = frames;
        state.counters["worst_frame_cpu_ms"] = double(worstFrameNs) / 1e6;
        state.counters["frames_over_8ms_cpu"] = framesOver8;
        // From the warm-up on: the main thread's CPU, and the whole process's (the chat's drawing thread too).
        state.counters["main_cpu_s"] = double(mainEnd - mainWarm) / 1e9;
        state.counters["process_cpu_s"] = double(processEnd - processWarm) / 1e9;
        setPercentiles(state, frameNs);
        if (auto *list = room.findChild<LiveChatList *>())
            state.counters["line_layouts"] = list->layouts();
        Session::instance().user.reset();
    }
}
void BM_RoomUnderLoad(benchmark::State &state) { runLoad(state); }
BENCHMARK(BM_RoomUnderLoad)->Arg(30)->Arg(120)->Iterations(1)->Unit(benchmark::kSecond);

// The layout of one rich chat line (badges, mention, gift picture and value), as the list does it once per line.
void BM_LayOneLine(benchmark::State &state)
{
    Session::instance().user = QJsonObject{{"id", 1}, {"username", "ana"}};
    const LiveEventPtr message = LiveEvent::from(QJsonDocument::fromJson(chat(10)).object());
    const LiveEventPtr present = LiveEvent::from(QJsonDocument::fromJson(gift(11)).object());
    int n = 0;
    for (auto _ : state) {
        const LiveEventPtr &l = n++ % 2 ? present : message;
        benchmark::DoNotOptimize(LiveChatList::layLine(*l, QStringLiteral("Bruno"), 310, 1.0, QStringLiteral("ana")));
    }
    Session::instance().user.reset();
}
BENCHMARK(BM_LayOneLine)->Unit(benchmark::kMicrosecond);

void BM_RoomUnderLoadWithEffects(benchmark::State &state)
{
    effectsOn();
    runLoad(state);
}
BENCHMARK(BM_RoomUnderLoadWithEffects)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

// The frame clock's own noise: every 16 ms the same arithmetic of about 2.5 ms of thread CPU, the room's median
// frame, timed like the room's frames.
void BM_ThreadClockControl(benchmark::State &state)
{
    std::vector<quint32> work(1 << 16);
    auto pass = [&] {
        for (quint32 &v : work)
            v = v * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(work.data());
    };
    int passes = 0;
    for (const qint64 t0 = threadCpuNs(); threadCpuNs() - t0 < 2'500'000; ++passes)
        pass();
    for (auto _ : state) {
        const int frames = int(state.range(0)) * 1000 / 16;
        std::vector<qint64> frameNs;
        int over = 0;
        for (int f = 0; f < frames; ++f) {
            const qint64 t0 = threadCpuNs();
            for (int i = 0; i < passes; ++i)
                pass();
            frameNs.push_back(threadCpuNs() - t0);
            over += frameNs.back() > 8'000'000;
            usleep(useconds_t(std::max<qint64>(0, 16'000 - frameNs.back() / 1000)));
        }
        state.counters["frames"] = frames;
        state.counters["frames_over_8ms_cpu"] = over;
        state.counters["worst_frame_cpu_ms"] = double(*std::max_element(frameNs.begin(), frameNs.end())) / 1e6;
        setPercentiles(state, std::move(frameNs));
    }
}
BENCHMARK(BM_ThreadClockControl)->Arg(120)->Iterations(1)->Unit(benchmark::kSecond);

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
