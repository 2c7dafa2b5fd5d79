// The live grid: scrolling 200 cards with pictures, one painted frame of the visible part per step, and the
// picture bytes the cards hold (bounded by the 640 px size, whatever the service sends).
#include "activity/discoverLives/LivesTab.h"
#include "util/FileCache.h"

#include <QApplication>
#include <QHash>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

// 200 lives of a few streamers (their pictures in the memory cache, as after a first screen of them).
QList<QJsonObject> lives(int n, int picture)
{
    constexpr int kStreamers = 3;
    for (int i = 0; i < kStreamers; ++i) {
        // The service's picture, larger than asked for: the cards keep at most 640 px of it.
        QImage image(picture, picture, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 97 % 360, 160, 200));
        const QString url = QStringLiteral("https://pictures.zomly.test/p%1.jpg").arg(i);
        MemoryImages::put(FileCache::cachedImage(url, LiveCard::kPicturePixels).url(), image);
    }
    QList<QJsonObject> out;
    for (int i = 0; i < n; ++i) {
        const QString url = QStringLiteral("https://pictures.zomly.test/p%1.jpg").arg(i % kStreamers);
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
    QHash<qint64, qint64> held; // the pictures' bytes, shared copies once
    int pictured = 0;
    for (LiveCard *c : grid->cards()) {
        held.insert(c->picture().cacheKey() >> 32, c->picture().sizeInBytes());
        pictured += c->hasPicture();
    }
    qint64 bytes = 0;
    for (qint64 b : held)
        bytes += b;
    state.counters["cardsWithPicture"] = pictured;
    state.counters["pictureBytesHeld"] = double(bytes);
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
