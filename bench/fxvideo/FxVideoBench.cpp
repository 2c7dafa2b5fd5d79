// A live's picture as viewers see it: each new 1280x720 frame scaled and coloured once into a 1920x1080
// view. Goal: at most 4 ms a frame on one core.
#include "component/FxVideo.h"

#include <QApplication>
#include <QPainter>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

QImage frame(int shade)
{
    QImage img(1280, 720, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < 8; ++i)
        p.fillRect(i * 160, 0, 160, 720, QColor::fromHsv((i * 45 + shade) % 360, 200, 220));
    return img;
}

void BM_FilterFrameIntoView(benchmark::State &state, const char *filter, const char *fit)
{
    // Two frames in turn, so that nothing is served from a cache.
    const QImage frames[] = {frame(0), frame(20)};
    const QSize view(1920, 1080);
    const QRect whole = FxVideo::placed(QSizeF(1280, 720), QRectF(QPointF(), QSizeF(view)), QString::fromLatin1(fit)).toRect();
    const QRect visible = whole.intersected(QRect(QPoint(), view)).translated(-whole.topLeft());
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FxVideo::filtered(frames[i++ & 1], whole.size(), visible, QString::fromLatin1(filter)));
}
BENCHMARK_CAPTURE(BM_FilterFrameIntoView, warm_cover, "warm", "cover")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterFrameIntoView, bw_contain, "bw", "contain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterFrameIntoView, none_cover, "none", "cover")->Unit(benchmark::kMillisecond);

// The whole paint of a new frame in a 1920x1080 view, through the widget.
void BM_PaintNewFrame(benchmark::State &state)
{
    const QImage frames[] = {frame(0), frame(20)};
    FxVideo video(nullptr, QStringLiteral("cover"), false);
    LiveFxState fx;
    fx.filter = QStringLiteral("warm");
    video.setFx(fx);
    video.resize(1920, 1080);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        video.setPicture(frames[i++ & 1]);
        video.render(&target);
    }
}
BENCHMARK(BM_PaintNewFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // One core: the image conversions would otherwise spread over the pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
