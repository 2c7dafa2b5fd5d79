// The overview's redraw after a refresh with large replies: a year of daily points, 500 running lives and 200
// rows in every ranking. Each refresh brings moved figures (viewers, coins, one live gone and one new), as the
// 30 s refresh does on a busy day. Reports the UI thread's CPU time of one redraw (the reply applied, then what
// the event loop does before the next frame: the posted deletions and layouts, and the painting of what
// changed), its median and worst over 100 refreshes; beside it a whole window painted afterwards (as when it
// is uncovered), the first fill of an empty page, and the resident memory after the 100th refresh against the
// 10th and the first. ZOMLY_BENCH_REFRESHES sets another count (for a slow build to compare against).
#include "activity/dashboard/Overview.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "Rss.h"
#include "ThreadCpu.h"

namespace {

// The overview with its reply handed in directly (no service).
class FedOverview : public Overview
{
public:
    using PeriodPage::accept;
};

// The reply of refresh `step`: the same people, their figures moved; live 0 ends and a new one starts.
QJsonObject bigReply(int step)
{
    QJsonArray series, rows, streamers, gifters, gifts, agencies;
    const QDate first = QDate(2026, 1, 1);
    for (int d = 0; d < 365; ++d)
        series.append(QJsonObject{{"day", first.addDays(d).toString(Qt::ISODate)}, {"total", (d * 7919 + step * 13) % 100000}});
    for (int i = 0; i < 500; ++i) {
        const int n = i == 0 ? 500 + step : i;
        const QJsonObject user{{"nickname", QStringLiteral("Pessoa %1").arg(n)}, {"username", QStringLiteral("p%1").arg(n)}};
        rows.append(QJsonObject{{"id", 10000 + n}, {"streamer", user}, {"startedAt", "2026-12-17T08:00:00-03:00"},
                                {"viewers", i * 13 + step}, {"giftCoins", i * 100 + step * 7}});
    }
    for (int i = 0; i < 200; ++i) {
        const QJsonObject user{{"nickname", QStringLiteral("Top %1").arg(i)}, {"username", QStringLiteral("t%1").arg(i)}};
        streamers.append(QJsonObject{{"user", user}, {"gifts", i + step}, {"coins", 100000 - i + step}, {"valueCentavos", 5000 * i}});
        gifters.append(QJsonObject{{"user", user}, {"gifts", i}, {"coins", 90000 - i + step}});
        gifts.append(QJsonObject{{"gift", QJsonObject{{"name", QStringLiteral("Presente %1").arg(i)}}}, {"quantity", i + step}, {"coins", i * 3}});
        agencies.append(QJsonObject{{"agency", QJsonObject{{"id", i}, {"tradeName", QStringLiteral("Agência %1").arg(i)}}},
                                    {"streamers", i}, {"coins", i * 10 + step}});
    }
    return QJsonObject{{"now", QJsonObject{{"lives", 500}, {"viewers", 99999 + step}, {"rows", rows}}},
                       {"money", QJsonObject{{"soldCentavos", 123456789 + step}}},
                       {"gifts", QJsonObject{{"count", 1 + step}, {"coins", 2}}},
                       {"movement", QJsonObject{{"lives", 3}}},
                       {"top", QJsonObject{{"streamers", streamers}, {"gifters", gifters}, {"gifts", gifts},
                                           {"agencies", agencies}, {"agenciesBySize", agencies}}},
                       {"series", series}};
}

// What the event loop does before the next frame: deletions, layouts and the update request that paints what
// changed.
void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::sendPostedEvents();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

void BM_OverviewRedraw(benchmark::State &state)
{
    QList<QJsonObject> replies;
    for (int step = 1; step <= 4; ++step)
        replies << bigReply(step);
    FedOverview page;
    page.timer()->stop();
    page.resize(1400, 900);
    page.show();
    QApplication::processEvents();
    QImage window(page.size(), QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    const qint64 first0 = threadCpuNs();
    page.accept(bigReply(0), page.days());
    settle();
    const double firstMs = double(threadCpuNs() - first0) / 1e6;
    const long rssFirst = rssKb();
    long rssTenth = rssFirst;
    QList<double> ms, repaintMs;
    for (auto _ : state) {
        const QJsonObject &reply = replies[ms.size() % replies.size()];
        const qint64 t0 = threadCpuNs();
        page.accept(reply, page.days());
        settle();
        const qint64 t1 = threadCpuNs();
        page.render(&window);
        ms << double(t1 - t0) / 1e6;
        repaintMs << double(threadCpuNs() - t1) / 1e6;
        if (ms.size() == 10)
            rssTenth = rssKb();
    }
    QApplication::processEvents();
    const long rssLast = rssKb();
    state.counters["redraw_median_ms"] = median(ms);
    state.counters["redraw_worst_ms"] = ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["full_repaint_median_ms"] = median(repaintMs);
    state.counters["first_fill_ms"] = firstMs;
    state.counters["rss_growth_kb"] = double(rssLast - rssTenth);
    state.counters["rss_growth_from_first_kb"] = double(rssLast - rssFirst);
    state.counters["refreshes"] = double(ms.size());
}

int refreshes()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZOMLY_BENCH_REFRESHES", &ok);
    return ok && n > 0 ? n : 100;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_OverviewRedraw", BM_OverviewRedraw)->Unit(benchmark::kMillisecond)->Iterations(refreshes());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
