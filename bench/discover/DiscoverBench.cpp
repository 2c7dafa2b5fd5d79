// The live grid: scrolling 200 cards with pictures, one painted frame of the visible part per step, and the
// picture bytes the cards hold (bounded by the 640 px size, whatever the service sends).
#include "activity/discoverLives/LivesTab.h"
#include "util/FileCache.h"

#include <QApplication>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

QList<QJsonObject> lives(int n, int picture)
{
    QList<QJsonObject> out;
    for (int i = 0; i < n; ++i) {
        const QString url = QStringLiteral("https://pictures.zomly.test/p%1.jpg").arg(i);
        // The service's picture, larger than asked for: the cards keep at most 640 px of it.
        QImage image(picture, picture, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
        MemoryImages::put(FileCache::cachedImage(url, LiveCard::kPicturePixels).url(), image);
        out.append(QJsonObject{{"id", i},
                               {"title", QStringLiteral("Live número %1 com um título de duas linhas").arg(i)},
                               {"viewers", 1000 + i},
                               {"streamer", QJsonObject{{"nickname", QStringLiteral("Pessoa %1").arg(i)}, {"pictureUrl", url}}}});
    }
    return out;
}

void BM_ScrollGridOf200(benchmark::State &state)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(720, 800);
    auto *grid = new LiveGrid({});
    grid->setLives(lives(200, int(state.range(0))));
    area.setWidget(grid);
    area.show();
    QApplication::processEvents();
    QScrollBar *bar = area.verticalScrollBar();
    QImage frame(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 37) % (bar->maximum() + 1));
        QPainter p(&frame);
        area.viewport()->render(&p);
    }
    qint64 bytes = 0;
    for (LiveCard *c : grid->cards())
        bytes += c->picture().sizeInBytes();
    state.counters["pictureBytesPerCard"] = double(bytes) / grid->cards().size();
    state.counters["cards"] = double(grid->cards().size());
}
BENCHMARK(BM_ScrollGridOf200)->Arg(640)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
