/*
 * Finds faces in a packed grey picture with OpenCV's cascade classifier. The factory loads the
 * cascade file and moves the classifier into a detector object, which owns it from then on. OpenCV
 * exceptions stop here: a failed load gives a null pointer and a failed detection gives no value,
 * while a picture without faces gives an empty list.
 */
#include "face/CascadeFaceDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <filesystem>

namespace fx {
namespace {

class CascadeFaceDetector final : public FaceDetector {
public:
    explicit CascadeFaceDetector(cv::CascadeClassifier &&classifier) : _classifier(std::move(classifier)) {}

    std::optional<std::vector<PixelRect>> Detect(const std::uint8_t *grey, int width, int height) override
    {
        if (!grey || width <= 0 || height <= 0)
            return std::nullopt;
        try {
            // The Mat wraps the caller's bytes without copying them. Its constructor takes a
            // non-const pointer, hence the cast, and assumes rows without padding.
            const cv::Mat image(height, width, CV_8UC1, const_cast<std::uint8_t *>(grey));
            std::vector<cv::Rect> found;
            // Faces below an eighth of the short side are too small to carry make-up or stickers.
            const int smallest = std::max(20, std::min(width, height) / 8);
            // A 320 x 180 picture gives 180 / 8 = 22, so the search starts at 22 x 22 pixels.
            _classifier.detectMultiScale(image, found, 1.1, 3, 0, cv::Size(smallest, smallest));
            std::vector<PixelRect> rects;
            rects.reserve(found.size());
            for (const cv::Rect &r : found)
                rects.push_back({r.x, r.y, r.width, r.height});
            return rects;
        } catch (const cv::Exception &) {
            return std::nullopt;
        }
    }

private:
    cv::CascadeClassifier _classifier;
};

} // namespace

std::string DefaultFaceCascadePath()
{
    return "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml";
}

std::unique_ptr<FaceDetector> CreateCascadeFaceDetector(const std::string &cascadePath)
{
    // OpenCV logs a missing file itself; the plug-in stays quiet.
    std::error_code error;
    if (!std::filesystem::is_regular_file(cascadePath, error))
        return nullptr;
    try {
        cv::CascadeClassifier classifier;
        if (!classifier.load(cascadePath) || classifier.empty())
            return nullptr;
        return std::make_unique<CascadeFaceDetector>(std::move(classifier));
    } catch (const cv::Exception &) {
        return nullptr;
    }
}

} // namespace fx
