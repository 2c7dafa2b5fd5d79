// A people list of 1,000 members: one scroll step and its paint (the frame a wheel step costs), and the rows and
// memory it holds by list length (they follow the rows in view, not the list).
#include "../Rss.h"
#include "activity/discover/PeopleRowsView.h"
#include "util/ZomlyTheme.h"

#include <QApplication>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

QList<QJsonObject> members(int n)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < n; ++i)
        rows << QJsonObject{{"id", i},
                            {"nickname", QStringLiteral("Membro %1").arg(i)},
                            {"username", QStringLiteral("membro%1").arg(i)},
                            {"followers", i * 37},
                            {"videos", i % 4},
                            {"isStreamer", i % 7 == 0},
                            {"isFollowing", i % 3 == 0},
                            {"isBlocked", i % 50 == 7}};
    return rows;
}

struct List
{
    QScrollArea area;
    PeopleRowsView *view;
    QList<QJsonObject> rows;
    explicit List(int n) : rows(members(n))
    {
        area.setWidgetResizable(true);
        area.resize(460, 820);
        view = new PeopleRowsView(&area, {.open = [](const QJsonObject &) {}, .follow = [](const QString &) {},
                                          .unblock = [](const QJsonObject &) {}});
        area.setWidget(view);
        view->setRows(&rows);
        area.show();
        QApplication::processEvents();
    }
};

// One wheel step down (three rows) and the paint of the whole view, wrapping at the end.
void BM_PeopleListScrollFrame(benchmark::State &state)
{
    List list(1000);
    QImage frame(list.area.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list.area.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + 3 * PeopleRowsView::kRow;
        bar->setValue(next > bar->maximum() ? 0 : next);
        list.area.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["rows_built"] = list.view->built();
}
BENCHMARK(BM_PeopleListScrollFrame)->Unit(benchmark::kMillisecond);

// Rows built and memory added by a list of n members, shown and scrolled through once.
void BM_PeopleListMemory(benchmark::State &state)
{
    const int n = int(state.range(0));
    long added = 0;
    int built = 0;
    for (auto _ : state) {
        const long before = rssKb();
        {
            List list(n);
            QScrollBar *bar = list.area.verticalScrollBar();
            for (int y = 0; y <= bar->maximum(); y += 800)
                bar->setValue(y);
            QApplication::processEvents();
            built = list.view->built();
            added = rssKb() - before;
        }
        QApplication::processEvents();
    }
    state.counters["rows_built"] = built;
    state.counters["rss_added_kb"] = double(added);
}
BENCHMARK(BM_PeopleListMemory)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ZomlyTheme::loadFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
