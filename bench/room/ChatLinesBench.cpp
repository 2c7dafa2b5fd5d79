// A busy room: payloads turned into lines and added to a full list.
#include "component/LiveParts/LiveEvent.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

// The line break falls between two JSON members, where it is plain whitespace; inside a quoted
// value it would fail the parse, and object() would silently give an empty payload.
const QByteArray chatJson = R"({"id":"m1","type":"chat","text":"oi gente, boa noite!","liveId":"L1",
  "user":{"id":"u7","nickname":"Ana","username":"ana","level":37,"member":{"level":12,"lit":true}}})";
const QByteArray giftJson = R"({"id":"g1","type":"gift","liveId":"L1","quantity":1,
  "user":{"id":"u7","nickname":"Ana","level":37},"gift":{"id":4,"name":"Rosa","coins":10}})";

void BM_BuildLine(benchmark::State &state)
{
    const QJsonObject payload = QJsonDocument::fromJson(chatJson).object();
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveEvent::from(payload));
}
BENCHMARK(BM_BuildLine);

// Every add on a list at the cap drops its oldest line.
void BM_AddAtCap(benchmark::State &state)
{
    const QJsonObject payload = QJsonDocument::fromJson(chatJson).object();
    QList<LiveEventPtr> lines;
    for (int i = 0; i < LiveParts::kMaxLines; ++i)
        lines.append(LiveEvent::from(payload));
    // Built once outside the loop, so the time is that of the add alone.
    const LiveEventPtr line = LiveEvent::from(payload);
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveParts::addLiveEvent(lines, line));
}
BENCHMARK(BM_AddAtCap);

void BM_GiftCombo(benchmark::State &state)
{
    const QJsonObject payload = QJsonDocument::fromJson(giftJson).object();
    QList<LiveEventPtr> lines{LiveEvent::from(payload)};
    // A separate object from the line already in the list, but with the same id, sender, gift and
    // quantity.
    const LiveEventPtr again = LiveEvent::from(payload);
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveParts::addLiveEvent(lines, again));
}
BENCHMARK(BM_GiftCombo);

} // namespace

// The macro's main creates no QApplication, so the benchmarks here must stay clear of widgets and
// pixmaps.
BENCHMARK_MAIN();
