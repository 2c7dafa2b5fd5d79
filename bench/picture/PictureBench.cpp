// Decoding pictures of the cache: a still picture must cost what a plain decode costs; an animation one
// frame read per tick.
#include "component/PicturePlayer.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

QByteArray stillJpeg()
{
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QLinearGradient(0, 0, 400, 400));
    // At the last step, i = 39, the hue is 351, still under the 360 where fromHsv stops being
    // valid, and the square at x = 390 is cut off by the right edge.
    for (int i = 0; i < 40; ++i)
        p.fillRect(i * 10, i * 7 % 400, 30, 30, QColor::fromHsv(i * 9, 200, 220));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

void BM_DecodeStillPlain(benchmark::State &state)
{
    const QByteArray bytes = stillJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage::fromData(bytes));
}
BENCHMARK(BM_DecodeStillPlain);

// Decodes the same bytes as the plain run, so the difference between the two times is what
// CachedImage::decode adds.
void BM_DecodeStillCachedImage(benchmark::State &state)
{
    const QByteArray bytes = stillJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(CachedImage::decode(bytes, QStringLiteral("still")));
}
BENCHMARK(BM_DecodeStillCachedImage);

void BM_AnimatedFrame(benchmark::State &state)
{
    QFile f(QStringLiteral(ZOMLY_SOURCE_DIR "/tests/util/fixtures/anim.webp"));
    f.open(QIODevice::ReadOnly);
    const Picture picture = CachedImage::decode(f.readAll(), QStringLiteral("anim"));
    QWidget view;
    PicturePlayer player(&view);
    player.show(picture);
    for (auto _ : state) {
        // When advance() returns false the picture is shown again, so the loop can run for any
        // number of iterations; that restart counts in the measured time.
        if (!player.advance())
            player.show(picture);
        benchmark::DoNotOptimize(player.frame());
    }
}
BENCHMARK(BM_AnimatedFrame);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform when built; a value already set
    // outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
