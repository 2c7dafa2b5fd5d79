// Face detection on the grey image the runner hands over (1280 x 720 sampled to 320 x 180), one thread.
#include "face/CascadeFaceDetector.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// The portrait in a grey 720p frame (scaled, turned and mirrored as asked), then sampled every 4th pixel
// as FaceDetectorRunner::Feed does.
cv::Mat PortraitGrey320(double scale = 1, double degrees = 0, bool mirror = false)
{
    // An unreadable picture gives an empty matrix, not an exception; the result is then a flat
    // grey image with no face in it.
    cv::Mat grey = cv::imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", cv::IMREAD_GRAYSCALE);
    cv::Mat frame(720, 1280, CV_8UC1, cv::Scalar(90));
    if (!grey.empty()) {
        if (mirror)
            cv::flip(grey, grey, 1);
        cv::Mat fitted;
        // At scale 1 the portrait fills the frame's 720 rows; at 0.5 it takes 360.
        const double f = 720.0 / grey.rows * scale;
        cv::resize(grey, fitted, cv::Size(), f, f, cv::INTER_AREA);
        // The turn is about the centre and keeps the picture's size, so corners are cut off and
        // the bare ones are filled with the frame's own grey, 90.
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(fitted.cols / 2.f, fitted.rows / 2.f), degrees, 1);
        cv::warpAffine(fitted, fitted, turn, fitted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(90));
        // Centred and resting on the bottom edge: 360 rows start at y = 360. The rectangle must
        // lie inside the frame, so a scale above 1 would make OpenCV throw.
        fitted.copyTo(frame(cv::Rect((1280 - fitted.cols) / 2, 720 - fitted.rows, fitted.cols, fitted.rows)));
    }
    cv::Mat small(180, 320, CV_8UC1);
    // Plain picking without averaging: pixel (319, 179) comes from (1276, 716).
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            small.at<uint8_t>(y, x) = frame.at<uint8_t>(y * 4, x * 4);
    return small;
}

void BM_CascadeDetect(benchmark::State &state, const char *path)
{
    // OpenCV would otherwise spread the detection over several threads, and the time would depend
    // on the machine's cores.
    cv::setNumThreads(1);
    auto detector = fx::CreateCascadeFaceDetector(path);
    if (!detector) {
        state.SkipWithError("cascade missing");
        return;
    }
    // Hits: variants with exactly one face found, of 18 (three sizes, three turns, mirrored or not).
    std::vector<cv::Mat> variants;
    for (double scale : {1.0, 0.75, 0.5})
        for (double degrees : {0.0, -12.0, 12.0})
            for (bool mirror : {false, true})
                variants.push_back(PortraitGrey320(scale, degrees, mirror));
    int hits = 0;
    // Hits are counted before the timed loop, once per variant, so they don't depend on the number
    // of iterations. No result, no face or two faces all count as a miss.
    for (const cv::Mat &v : variants) {
        auto found = detector->Detect(v.data, v.cols, v.rows);
        hits += found && found->size() == 1;
    }
    size_t k = 0;
    for (auto _ : state) {
        // The variants are taken in turn, so the reported time is an average over them; iteration
        // 19 starts again at the first.
        const cv::Mat &grey = variants[k++ % variants.size()];
        auto found = detector->Detect(grey.data, grey.cols, grey.rows);
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits_of_18"] = hits;
}

// The path is a temporary string inside the call expression, so its characters stay valid until
// the benchmark function returns.
BENCHMARK_CAPTURE(BM_CascadeDetect, default_cascade, fx::DefaultFaceCascadePath().c_str())->Unit(benchmark::kMillisecond);
// The cascades from here on are named by absolute path; where no detector can be made from one,
// only that benchmark reports an error and the others still run.
BENCHMARK_CAPTURE(BM_CascadeDetect, lbp_improved, "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CascadeDetect, haar_default, "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CascadeDetect, haar_alt, "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CascadeDetect, haar_alt2, "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml")->Unit(benchmark::kMillisecond);

} // namespace

