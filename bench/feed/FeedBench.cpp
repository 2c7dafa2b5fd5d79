// Pages the home feed through 200 pages of 8 videos (offscreen, a scripted fetch, players that decode
// nothing) and reports the resident memory after the first and the last page, the growth per 100 pages, and
// the most page views and players that existed at once. Goal: flat memory, one player at a time.
#include "../Rss.h"
#include "activity/videos/HomeFeed.h"
#include "component/VideoControls/VideoState.h"
#include "support/VideoFakes.h"
#include "util/Session.h"

#include <QApplication>
#include <QJsonArray>
#include <benchmark/benchmark.h>
#include <algorithm>

namespace {

int g_next = 1;

QJsonObject page8()
{
    QJsonArray rows;
    for (int i = 0; i < 8; ++i, ++g_next)
        rows.append(QJsonObject{{"id", g_next}, {"url", QStringLiteral("http://127.0.0.1:1/v%1.mp4").arg(g_next)},
                                {"caption", QStringLiteral("clip %1").arg(g_next)},
                                {"author", QJsonObject{{"id", 5}, {"nickname", "Luna"}, {"username", "luna"}}}});
    return {{"rows", rows}, {"liveEvery", 5}};
}

// Counts the players alive and forgets the gone ones: the fakes' own list is not the feed's memory.
int livePlayers()
{
    auto &made = test::FakeVideoPlayer::made();
    made.removeIf([](const QPointer<test::FakeVideoPlayer> &p) { return p.isNull(); });
    int n = 0;
    for (const auto &p : made)
        n += !p->released();
    return n;
}

void BM_FeedPaging(benchmark::State &state)
{
    const int pages = int(state.range(0));
    for (auto _ : state) {
        g_next = 1;
        test::FakeVideoPlayer::Install players;
        HomeFeed::fetch = [](QString path, QJsonObject) -> QCoro::Task<QJsonValue> {
            co_return path == u"/live" ? QJsonValue(QJsonObject{{"rows", QJsonArray()}}) : QJsonValue(page8());
        };
        HomeFeed::preloader = [](const QString &) {};
        QWidget window;
        window.resize(480, 800);
        auto *feed = new HomeFeed(true, &window);
        feed->resize(480, 800);
        window.show();
        auto settle = [&] {
            // As the event loop would: pages and players released with deleteLater go too.
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        settle();
        long firstRss = 0;
        int mostViews = 0, mostPlayers = 0;
        long at100 = 0;
        while (feed->items() && feed->pageNo() < pages) {
            const int last = int(feed->items()->size()) - 1;
            for (int i = feed->index() + 1; i <= last; ++i) {
                feed->changed(i);
                settle();
                mostViews = std::max(mostViews, feed->pageViews());
                mostPlayers = std::max(mostPlayers, livePlayers());
            }
            settle();
            if (!firstRss)
                firstRss = rssKb();
            if (!at100 && feed->pageNo() >= 100)
                at100 = rssKb();
        }
        const long lastRss = rssKb();
        state.counters["rss_first_kb"] = double(firstRss);
        state.counters["rss_last_kb"] = double(lastRss);
        state.counters["rss_growth_kb_per_100_pages"] = at100 ? double(lastRss - at100) * 100.0 / std::max(1, pages - 100) : 0;
        state.counters["most_page_views"] = mostViews;
        state.counters["most_players"] = mostPlayers;
        state.counters["items"] = double(feed->items() ? feed->items()->size() : 0);
        HomeFeed::fetch = nullptr;
        HomeFeed::preloader = nullptr;
    }
}

} // namespace

BENCHMARK(BM_FeedPaging)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana"}, {"username", "ana"}};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
