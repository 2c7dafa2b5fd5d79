// A viewer room under load: 500 chat and gift events a second for 30 s, delivered on the event loop the way
// the realtime socket delivers them (decode, then the room's handler). Reports the longest time the event
// loop was held (the worst handler, the worst 10 ms batch of handlers, and the worst gap seen by a 1 ms
// probe timer, which also counts the time the machine gave to other processes) and the memory growth
// between the end of a warm-up and the end of the run.
#include "activity/live/LiveRoom.h"
#include "component/GiftFx/GiftFx.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftQueue.h"
#include "component/LiveParts/LiveEvent.h"

#include "../Rss.h"
#include "support/WebpAnim.h"
#include "util/I18n.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

QByteArray chat(int n)
{
    return QStringLiteral(R"({"liveId":"9001","id":"m%1","type":"chat","text":"mensagem número %1, boa noite!",
        "user":{"id":"u%2","nickname":"Pessoa %2","level":%3,"member":{"level":4}}})")
        .arg(n).arg(n % 97).arg(n % 50).toUtf8();
}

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
        gifts.append(QJsonObject{{"id", id}, {"name", "Rosa"}, {"coins", 10}, {"animationUrl", url}});
        QCoro::waitFor(GiftFx::_fetch(url));
    }
    GiftCatalog::store(gifts, I18n::instance().lang());
}

void runLoad(benchmark::State &state)
{
    const int perSecond = 500;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        LiveRoomParams p;
        p.live = QJsonDocument::fromJson(R"({"id":9001,"viewers":10,"streamer":{"id":2,"nickname":"Bruno"}})").object();
        p.active = false; // no socket or stream: the events are fed straight to the handlers
        LiveRoom room(p);
        room.resize(420, 860);
        room.show();

        qint64 worstHandlerNs = 0, worstGapNs = 0;
        int gapsOverFrame = 0;
        long rssWarm = 0;
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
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
            if (!rssWarm && clock.elapsed() >= 5000)
                rssWarm = rssKb();
            if (clock.elapsed() >= seconds * 1000)
                loop.quit();
        });
        probe.start();
        feed.start();
        loop.exec();
        const long rssEnd = rssKb();
        state.counters["events"] = sent;
        state.counters["lines"] = double(room.lines().size());
        state.counters["worst_handler_ms"] = double(worstHandlerNs) / 1e6;
        state.counters["worst_tick_ms"] = double(worstTickNs) / 1e6;
        state.counters["worst_loop_gap_ms"] = double(worstGapNs) / 1e6;
        state.counters["loop_gaps_over_a_frame"] = gapsOverFrame;
        state.counters["rss_warm_kb"] = double(rssWarm);
        state.counters["rss_growth_kb"] = double(rssEnd - rssWarm);
        state.counters["gift_banners_waiting"] = room.gifts().waiting();
    }
}
void BM_RoomUnderLoad(benchmark::State &state) { runLoad(state); }
BENCHMARK(BM_RoomUnderLoad)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RoomUnderLoadWithEffects(benchmark::State &state)
{
    effectsOn();
    runLoad(state);
}
BENCHMARK(BM_RoomUnderLoadWithEffects)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
