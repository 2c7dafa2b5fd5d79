// Translation lookups and formatting run for every text of every rebuilt screen.
#include "util/Format.h"
#include "util/I18n.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Changes the language for the whole process, so a benchmark that calls it has to put it back
// itself.
void setLang(const char *code) { (void)I18n::set(QString::fromLatin1(code)); }

void BM_TranslateHit(benchmark::State &state)
{
    setLang("en");
    // The Portuguese sentence itself is the lookup key.
    const QString key = QStringLiteral("Sem conexão com o Zomly. Confira sua internet e tente de novo.");
    for (auto _ : state)
        benchmark::DoNotOptimize(I18n::t(key));
    // Keeps the benchmarks that run later from measuring under "en".
    setLang("pt");
}
BENCHMARK(BM_TranslateHit);

void BM_TranslateWithArgs(benchmark::State &state)
{
    setLang("en");
    // The arguments fill the placeholders by index: 2 goes to {0} and 5 to {1}.
    const QString key = QStringLiteral("{0} h {1} min");
    for (auto _ : state)
        benchmark::DoNotOptimize(I18n::t(key, {2, 5}));
    setLang("pt");
}
BENCHMARK(BM_TranslateWithArgs);

void BM_Compact(benchmark::State &state)
{
    // Grows by 7919 per iteration, so the input keeps changing and passes a million at the 127th.
    // Building the QJsonValue is part of the measured time.
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Format::compact(QJsonValue(n += 7919)));
}
BENCHMARK(BM_Compact);

void BM_Money(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Format::money(QJsonValue(n += 7919)));
}
BENCHMARK(BM_Money);

void BM_SafeTextPlain(benchmark::State &state)
{
    const QString line = QStringLiteral("Boa noite pessoal, que live incrível! Manda um salve pra Ana 🎉");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format::safeText(line));
}
BENCHMARK(BM_SafeTextPlain);

void BM_SafeTextMarks(benchmark::State &state)
{
    // Forty exclamation marks, each followed by 20 combining accents: 3 + 40 x 21 = 843 UTF-16
    // units, built before the timing starts.
    QString line = QStringLiteral("oi ");
    for (int i = 0; i < 40; ++i)
        line += QStringLiteral("!") + QString(20, QChar(0x0301));
    for (auto _ : state)
        benchmark::DoNotOptimize(Format::safeText(line));
}
BENCHMARK(BM_SafeTextMarks);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
