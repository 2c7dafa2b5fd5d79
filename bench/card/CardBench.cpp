// The card page in a real web engine on loopback: how long its first load takes, and a token on the loaded page.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/CardTokenIo.h"
#include "util/Completion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

QJsonObject benchCard()
{
    return {{"bank", "zomly-demo"}, {"account", "acc_demo_01"}, {"sandbox", true}, {"number", "4111111111111111"},
            {"cvv", "123"}, {"month", "12"}, {"year", "2031"}, {"holderName", "ANA SOUZA"},
            {"holderDocument", "52998224725"}, {"reuse", false}};
}

void BM_FirstPageLoad(benchmark::State &state)
{
    if (!test::freshService()) {
        state.SkipWithError("no stand-in");
        return;
    }
    for (auto _ : state) {
        // The close ends the page left by the round before, so every round times a fresh load. It
        // comes before the timer starts, as does the 50 ms of event loop after it.
        test::await(CardTokenIo::closeCardToken());
        QTest::qWait(50);
        QElapsedTimer t;
        t.start();
        std::shared_ptr<Completion> ready = CardTokenIo::_controller();
        test::waitUntil([&] { return ready->completed(); }, 30000);
        // Manual time is given in seconds, hence the division of nanoseconds by 1e9: 850,000,000
        // ns is reported as 0.85 s. Only the span from asking for the page to its completion
        // counts.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (ready->failed())
            state.SkipWithError("the page did not load");
    }
}

void BM_TokenOnAWarmPage(benchmark::State &state)
{
    if (!test::freshService()) {
        state.SkipWithError("no stand-in");
        return;
    }
    // One token is made before the loop, so the page's load falls outside the measured rounds.
    test::await(CardTokenIo::cardToken(benchCard()));
    for (auto _ : state) {
        const QJsonObject r = test::await(CardTokenIo::cardToken(benchCard()));
        // The comparison is with a JSON true, so a missing "ok" or one of another type counts as a
        // failure too.
        if (r.value("ok") != QJsonValue(true))
            state.SkipWithError("no token");
    }
}

} // namespace

BENCHMARK(BM_FirstPageLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenOnAWarmPage)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt takes this attribute only before the application object exists, and its web engine relies
    // on shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The page is closed while the application and its event loop still exist; the wait lets work
    // posted by the closing run.
    test::await(CardTokenIo::closeCardToken());
    QTest::qWait(50);
    benchmark::Shutdown();
    return 0;
}
