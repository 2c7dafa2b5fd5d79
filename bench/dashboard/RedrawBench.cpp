// The overview's redraw after a refresh with large replies: a year of daily points, 500 running lives and 200
// rows in every ranking. Reports the UI-thread time of one redraw (the new body built and laid out) and the
// resident memory after 10 refreshes against the first one.
#include "activity/dashboard/Overview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScrollArea>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "Rss.h"

namespace {

// The overview with its reply handed in directly (no service).
class FedOverview : public Overview
{
public:
    using PeriodPage::accept;
};

QJsonObject bigReply()
{
    QJsonArray series, rows, streamers, gifters, gifts, agencies;
    const QDate first = QDate(2026, 1, 1);
    for (int d = 0; d < 365; ++d)
        series.append(QJsonObject{{"day", first.addDays(d).toString(Qt::ISODate)}, {"total", (d * 7919) % 100000}});
    for (int i = 0; i < 500; ++i) {
        const QJsonObject user{{"nickname", QStringLiteral("Pessoa %1").arg(i)}, {"username", QStringLiteral("p%1").arg(i)}};
        rows.append(QJsonObject{{"id", 10000 + i}, {"streamer", user}, {"startedAt", "2026-12-17T08:00:00-03:00"},
                                {"viewers", i * 13}, {"giftCoins", i * 100}});
    }
    for (int i = 0; i < 200; ++i) {
        const QJsonObject user{{"nickname", QStringLiteral("Top %1").arg(i)}, {"username", QStringLiteral("t%1").arg(i)}};
        streamers.append(QJsonObject{{"user", user}, {"gifts", i}, {"coins", 100000 - i}, {"valueCentavos", 5000 * i}});
        gifters.append(QJsonObject{{"user", user}, {"gifts", i}, {"coins", 90000 - i}});
        gifts.append(QJsonObject{{"gift", QJsonObject{{"name", QStringLiteral("Presente %1").arg(i)}}}, {"quantity", i}, {"coins", i * 3}});
        agencies.append(QJsonObject{{"agency", QJsonObject{{"id", i}, {"tradeName", QStringLiteral("Agência %1").arg(i)}}},
                                    {"streamers", i}, {"coins", i * 10}});
    }
    return QJsonObject{{"now", QJsonObject{{"lives", 500}, {"viewers", 99999}, {"rows", rows}}},
                       {"money", QJsonObject{{"soldCentavos", 123456789}}},
                       {"gifts", QJsonObject{{"count", 1}, {"coins", 2}}},
                       {"movement", QJsonObject{{"lives", 3}}},
                       {"top", QJsonObject{{"streamers", streamers}, {"gifters", gifters}, {"gifts", gifts},
                                           {"agencies", agencies}, {"agenciesBySize", agencies}}},
                       {"series", series}};
}

void BM_OverviewRedraw(benchmark::State &state)
{
    const QJsonObject reply = bigReply();
    FedOverview page;
    page.timer()->stop();
    page.resize(1400, 900);
    page.show();
    QApplication::processEvents();
    page.accept(reply, page.days());
    QApplication::processEvents();
    const long before = rssKb();
    double worstMs = 0;
    int refreshes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        page.accept(reply, page.days());
        // The old body goes and the new one is laid out before the next frame.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.scroll()->widget()->adjustSize();
        worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
        ++refreshes;
    }
    QApplication::processEvents();
    state.counters["worst_redraw_ms"] = worstMs;
    state.counters["rss_growth_kb"] = double(rssKb() - before);
    state.counters["refreshes"] = refreshes;
}
BENCHMARK(BM_OverviewRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
