// Loads a conversation from the stand-in, then feeds it new messages as "chat:message" events until it
// holds `range` messages (50 a second of simulated time, each drawn before the next), and reports the mean
// and worst time of one arrival (insert and redraw) and of one scroll step over the full list, and the
// resident memory at the first and the last thousand. Goal: both within one frame (16 ms), memory flat.
#include "../Rss.h"
#include "Navigator.h"
#include "RootHost.h"
#include "activity/messages/ChatPage.h"
#include "support/ServiceApi.h"
#include "util/Chat.h"
#include "util/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_ConversationStream(benchmark::State &state)
{
    const int total = int(state.range(0));
    StandIn *si = test::freshService();
    if (!si) {
        state.SkipWithError("no stand-in");
        return;
    }
    Api::securityToken = QStringLiteral("demo-member-ana");
    Session::instance().user = QJsonObject{{"id", 1}, {"nickname", "Ana Souza"}, {"username", "ana"}};
    for (auto _ : state) {
        RootHost root(true);
        root.resize(480, 800);
        root.show();
        auto *page = new ChatPage(QStringLiteral("1"));
        root.navigator()->push(page);
        while (!page->conversation())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        QDateTime at = QDateTime::currentDateTimeUtc();
        double insertSum = 0, insertMax = 0, scrollSum = 0, scrollMax = 0;
        int inserts = 0, scrolls = 0;
        long rssFirst = 0;
        for (int n = int(page->messages().size()); n < total; ++n) {
            at = at.addMSecs(20); // 50 a second
            const QJsonObject message{{"id", QStringLiteral("b%1").arg(n)}, {"text", QStringLiteral("Mensagem %1").arg(n)},
                                      {"mine", n % 3 == 0}, {"at", at.toString(Qt::ISODateWithMs)}};
            QElapsedTimer t;
            t.start();
            Chat::_received(QStringLiteral("chat:message"),
                            QJsonObject{{"conversationId", "1"}, {"message", message}, {"alert", false}});
            settle();
            const double ms = t.nsecsElapsed() / 1e6;
            insertSum += ms;
            insertMax = std::max(insertMax, ms);
            ++inserts;
            if (n % 50 == 0) {
                QScrollBar *bar = page->list()->verticalScrollBar();
                QElapsedTimer s;
                s.start();
                bar->setValue(bar->value() - 400);
                page->list()->viewport()->repaint();
                const double sms = s.nsecsElapsed() / 1e6;
                scrollSum += sms;
                scrollMax = std::max(scrollMax, sms);
                ++scrolls;
                bar->setValue(bar->maximum());
            }
            if (n == 1000)
                rssFirst = rssKb();
        }
        state.counters["insert_mean_ms"] = inserts ? insertSum / inserts : 0;
        state.counters["insert_max_ms"] = insertMax;
        state.counters["scroll_mean_ms"] = scrolls ? scrollSum / scrolls : 0;
        state.counters["scroll_max_ms"] = scrollMax;
        state.counters["rss_1000_kb"] = double(rssFirst);
        state.counters["rss_end_kb"] = double(rssKb());
        state.counters["messages"] = double(page->messages().size());
    }
    Api::securityToken.reset();
    Session::instance().user.reset();
}

} // namespace

BENCHMARK(BM_ConversationStream)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
