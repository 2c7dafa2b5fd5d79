// Loads a conversation from the stand-in, then feeds it new messages as "chat:message" events until it
// holds `range` messages (50 a second of simulated time, each drawn before the next), and reports the cost of
// one arrival (insert and redraw), of one scroll step near the newest messages every 50 arrivals, and of the
// steps of one scroll through the whole list at the end, each as UI-thread CPU time (the goal: one frame,
// 16 ms) and as wall time; and the resident memory at the 1,000th message and at the end (the goal: flat).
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
#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

constexpr double kFrameMs = 16;

// Mean, 99th percentile and worst of a series of timed steps, in CPU and wall milliseconds, and how many
// steps took more CPU than a frame.
struct Steps
{
    double cpuSum = 0, cpuMax = 0, wallSum = 0, wallMax = 0;
    int n = 0, overFrame = 0, worstAt = -1;
    std::vector<double> cpus;
    void add(double cpu, double wall)
    {
        cpuSum += cpu;
        if (cpu > cpuMax)
            worstAt = n;
        cpuMax = std::max(cpuMax, cpu);
        wallSum += wall;
        wallMax = std::max(wallMax, wall);
        overFrame += cpu > kFrameMs ? 1 : 0;
        cpus.push_back(cpu);
        ++n;
    }
    // Times one step; also into `also` when given.
    template<class F>
    void time(F &&step, Steps *also = nullptr)
    {
        QElapsedTimer wall;
        const double cpu0 = threadCpuMs();
        wall.start();
        step();
        const double cpu = threadCpuMs() - cpu0, ms = wall.nsecsElapsed() / 1e6;
        add(cpu, ms);
        if (also)
            also->add(cpu, ms);
    }
    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_cpu_mean_ms"] = n ? cpuSum / n : 0;
        state.counters[name + "_cpu_max_ms"] = cpuMax;
        state.counters[name + "_cpu_max_at"] = worstAt;
        state.counters[name + "_over_frame"] = overFrame;
        if (!cpus.empty()) {
            std::vector<double> sorted = cpus;
            std::sort(sorted.begin(), sorted.end());
            state.counters[name + "_cpu_p99_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        }
        state.counters[name + "_wall_mean_ms"] = n ? wallSum / n : 0;
        state.counters[name + "_wall_max_ms"] = wallMax;
    }
};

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
        Steps inserts, lastThousand, scrolls, walk;
        long rssFirst = 0;
        QScrollBar *bar = page->list()->verticalScrollBar();
        for (int n = int(page->messages().size()); n < total; ++n) {
            at = at.addMSecs(20); // 50 a second
            const QJsonObject message{{"id", QStringLiteral("b%1").arg(n)}, {"text", QStringLiteral("Mensagem %1").arg(n)},
                                      {"mine", n % 3 == 0}, {"at", at.toString(Qt::ISODateWithMs)}};
            const auto arrive = [&] {
                Chat::_received(QStringLiteral("chat:message"),
                                QJsonObject{{"conversationId", "1"}, {"message", message}, {"alert", false}});
                settle();
            };
            inserts.time(arrive, n >= total - 1000 ? &lastThousand : nullptr);
            if (n % 50 == 0) {
                scrolls.time([&] {
                    bar->setValue(bar->value() - 400);
                    page->list()->viewport()->repaint();
                });
                bar->setValue(bar->maximum());
            }
            if (n == 1000)
                rssFirst = rssKb();
        }
        settle();
        const long rssEnd = rssKb();
        // One scroll from the newest message to the oldest, a wheel's 400 px at a time.
        bar->setValue(bar->maximum());
        settle();
        while (bar->value() > 0)
            walk.time([&] {
                bar->setValue(bar->value() - 400);
                page->list()->viewport()->repaint();
            });
        inserts.report(state, "insert");
        lastThousand.report(state, "insert_last1000");
        scrolls.report(state, "scroll");
        walk.report(state, "walk");
        state.counters["rss_1000_kb"] = double(rssFirst);
        state.counters["rss_end_kb"] = double(rssEnd);
        state.counters["rss_growth_kb_per_1000"] = total > 1000 ? double(rssEnd - rssFirst) * 1000 / (total - 1000) : 0;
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
