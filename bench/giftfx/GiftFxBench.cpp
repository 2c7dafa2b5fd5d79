// Gift effects: decoding and drawing a 600 px animated WebP frame by frame (goal: 120 frames a second on one
// core), and the memory of 200 effects played one after another through the cache and the overlay (goal: flat).
#include "component/GiftFx/GiftFx.h"
#include "component/GiftFx/GiftFxView.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/LiveEvent.h"
#include "support/WebpAnim.h"

#include "../Rss.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

const QByteArray &effect600()
{
    static const QByteArray bytes = test::encodeAnimation(test::demoEffect(600, 48, QColor(0xFF7A1A)), 70);
    return bytes;
}

// One frame decoded and drawn where the view draws it, over a 1280 x 720 screen.
void BM_DecodeAndDraw600(benchmark::State &state)
{
    QImage screen(1280, 720, QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<GiftFrames> frames = GiftFrames::open(effect600());
    qint64 count = 0;
    for (auto _ : state) {
        std::optional<GiftFrame> f = frames->next();
        if (!f) {
            frames = GiftFrames::open(effect600());
            f = frames->next();
        }
        QPainter p(&screen);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(GiftFxView::pictureRect(f->image.size(), screen.rect()), f->image);
        benchmark::DoNotOptimize(screen.constBits());
        ++count;
    }
    state.counters["frames/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndDraw600)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 plays of effects from the cache (more than its memory holds), each to its end: the memory after the
// first 20 against after all 200.
void BM_TwoHundredPlays(benchmark::State &state)
{
    const QString folder = GiftFx::_folder().value_or(QString());
    QJsonArray gifts;
    for (int i = 0; i < 8; ++i) {
        const QString url = QStringLiteral("https://cdn.zomly.test/bench/%1.webp").arg(i);
        QFile f(folder + "/" + GiftFx::_fileName(url));
        f.open(QIODevice::WriteOnly);
        f.write(test::encodeAnimation(test::demoEffect(360, 6, QColor::fromHsv(i * 40, 200, 255), 5), 70));
        f.close();
        gifts.append(QJsonObject{{"id", i}, {"animationUrl", url}});
    }
    GiftCatalog::store(gifts, "pt");
    QWidget screen;
    screen.resize(1280, 720);
    screen.show();
    long warm = 0, end = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            auto fetch = GiftFx::_fetch(QStringLiteral("https://cdn.zomly.test/bench/%1.webp").arg(i));
            QCoro::waitFor(std::move(fetch));
        }
        for (int n = 0; n < 200; ++n) {
            LiveEvent line;
            line.type = "gift";
            line.gift = QJsonObject{{"id", n % 8}};
            QCoro::waitFor(GiftFx::play(&screen, line));
            QCoreApplication::processEvents();
            if (n == 19)
                warm = rssKb();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        end = rssKb();
    }
    state.counters["rss_after_20_kb"] = double(warm);
    state.counters["rss_after_200_kb"] = double(end);
    state.counters["growth_kb"] = double(end - warm);
}
BENCHMARK(BM_TwoHundredPlays)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zomly-giftfx-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
