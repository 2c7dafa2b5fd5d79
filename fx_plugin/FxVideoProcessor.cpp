/*
 * Runs a track's frames through face detection, face mesh and drawing, on its own copy of the
 * planes so that the input can go out untouched when the look is off or a step fails. Process
 * decides whether to draw and catches failures; Render does the work. Landmarks outlive the frame
 * that produced them and fade out when no new ones come. The render pass is timed, and the running
 * average sets the slow flags that later passes receive.
 */
#include "FxVideoProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

#include "RenderFrame.h"
#include "face/CascadeFaceDetector.h"
#include "face/FaceMeshRunner.h"

namespace fx {

namespace {

// Frames in a row over budget before the smoothing is lightened one step.
constexpr int32_t kSlowThreshold = 45;

// Row by row because the strides may differ; the source offset is signed, so a negative source
// stride works as well.
void CopyRows(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int rowBytes, int rows)
{
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * dstStride, src + static_cast<ptrdiff_t>(r) * srcStride, rowBytes);
}

// Fits FaceMeshRunner to the LandmarkTracker interface and ties its Start and Stop to the object's
// lifetime. The runner's clock counts milliseconds, hence the division of the nanosecond clock.
class MeshRunnerTracker : public LandmarkTracker
{
public:
    explicit MeshRunnerTracker(NanoClockRef clock)
    {
        NanoClock copy = clock;
        runner_.Start(FaceMeshRunner::DefaultFaceMeshModelFactory(), [copy] { return copy() / 1000000; });
    }
    ~MeshRunnerTracker() override { runner_.Stop(); }
    bool Track(const I420Planes &frame, const std::optional<FaceBox> &faceBox, std::vector<float> &landmarks) override
    {
        return runner_.Track(frame, faceBox, landmarks);
    }

private:
    FaceMeshRunner runner_;
};

} // namespace

int64_t SteadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FxVideoProcessor::FxVideoProcessor(FxSharedState *shared, FxProcessorOptions options)
    : shared_(shared), options_(std::move(options))
{
    if (!options_.clock)
        options_.clock = SteadyNanos;
    if (!options_.render)
        options_.render = RenderFrame;
    FaceDetectorFactory detector = options_.detector;
    if (!detector)
        detector = [] { return CreateCascadeFaceDetector(); };
    NanoClock clock = options_.clock;
    try {
        faceDetector_.Start(std::move(detector), [clock] { return clock() / 1000000; });
        detectionStarted_ = true;
    } catch (const std::system_error &) {
        // No detection thread: the track is still processed, with stickers and make-up that need a face
        // simply not finding one.
    }
    startTime_ = options_.clock();
}

FxVideoProcessor::~FxVideoProcessor()
{
    y_.clear();
    u_.clear();
    v_.clear();
    freshLandmarks_.clear();
    heldLandmarks_.clear();
    faceMesh_.reset();
    faceDetector_.Stop();
}

std::shared_ptr<media::RTCVideoFrame> FxVideoProcessor::Process(std::shared_ptr<media::RTCVideoFrame> frame)
{
    // Tested before anything touches shared_, since a retired processor may outlive the object
    // that pointer leads to.
    if (retired_.load())
        return frame;
    // Held for the whole call, so a PublishSettings in the middle of a frame neither changes nor
    // frees the record being drawn.
    const std::shared_ptr<const Settings> settings = shared_->CurrentSettings();
    if (!frame || !settings || !settings->IsActive() || errors_ > 3 || shared_->compare.load())
        return frame;

    const bool smoothing = settings->smooth > 0.f;
    // Turning smoothing on or off starts again at full quality; otherwise steps taken under an
    // earlier look would stay in force for good, as nothing else clears them.
    if (smoothing != smoothingOn_) {
        smoothingOn_ = smoothing;
        slowStep1_ = false;
        slowStep2_ = false;
        overBudget_ = 0;
    }

    try {
        std::shared_ptr<media::RTCVideoFrame> out = Render(*frame, *settings);
        if (!out)
            return frame;
        frame.reset();
        return out;
    } catch (...) {
        // Drawing happens in the working planes, so the original is still whole and can go out
        // instead. The count is never reset: after the fourth exception, frames pass through
        // unprocessed for the rest of this object's life.
        ++errors_;
        return frame;
    }
}

std::shared_ptr<media::RTCVideoFrame> FxVideoProcessor::Render(const media::RTCVideoFrame &frame,
                                                               const Settings &settings)
{
    const int w = frame.width();
    const int h = frame.height();
    if (w < 4 || h < 4)
        return nullptr;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;

    // Resized, not rebuilt: the memory stays while the size does.
    y_.resize(static_cast<size_t>(w) * h);
    u_.resize(static_cast<size_t>(cw) * ch);
    v_.resize(static_cast<size_t>(cw) * ch);
    planeWidth_ = w;
    planeHeight_ = h;
    CopyRows(y_.data(), w, frame.DataY(), frame.StrideY(), w, h);
    CopyRows(u_.data(), cw, frame.DataU(), frame.StrideU(), cw, ch);
    CopyRows(v_.data(), cw, frame.DataV(), frame.StrideV(), cw, ch);

    std::vector<FaceBox> boxes;
    float presence = 0.f;
    if (settings.NeedsFace()) {
        faceDetector_.Feed(y_.data(), w, w, h);
        ++fed_;
        FaceDetectorRunner::Faces faces = faceDetector_.Latest();
        boxes = std::move(faces.boxes);
        presence = faces.presence;
    }

    std::span<const float> landmarks;
    float fade = 0.f;
    if (settings.AnyMakeup() && shared_->sprites.HasMakeup()) {
        // Created on the first frame that needs it, so a track that never shows make-up has no
        // tracker.
        if (!faceMesh_)
            faceMesh_ = options_.landmarks ? options_.landmarks(options_.clock)
                                           : std::make_unique<MeshRunnerTracker>(options_.clock);
        const int64_t t0 = options_.clock();
        std::optional<FaceBox> box;
        if (!boxes.empty() && presence > 0.f)
            box = boxes.front();
        const I420Planes planes{y_.data(), w, u_.data(), cw, v_.data(), cw, w, h};
        if (faceMesh_ && faceMesh_->Track(planes, box, freshLandmarks_)) {
            // Kept apart from freshLandmarks_ so that a Track call returning false leaves the last
            // good set in place.
            heldLandmarks_ = freshLandmarks_;
            landmarkTime_ = t0;
        }
        if (!heldLandmarks_.empty()) {
            // Age in milliseconds since the last successful Track. Full weight lasts up to 350 ms,
            // then falls linearly to none at 650 ms: an age of 500 gives 1 - 150 / 300 = 0.5.
            const float age = static_cast<float>(t0 - landmarkTime_) / 1000000.f;
            fade = std::clamp(1.f - (age - 350.f) / 300.f, 0.f, 1.f);
            if (fade > 0.f) {
                landmarks = heldLandmarks_;
            } else {
                heldLandmarks_.clear();
                fade = 0.f;
            }
        }
    }

    // Timing starts here, so only the render pass counts against the budget, not the plane copies,
    // detection or face mesh.
    const int64_t t1 = options_.clock();
    const float seconds = static_cast<float>(t1 - startTime_) / 1000000000.f;
    options_.render(shared_->sprites, y_.data(), w, u_.data(), cw, v_.data(), cw, w, h, settings, boxes, presence,
                    seconds, slowStep1_, slowStep2_, landmarks, fade);
    const float g = static_cast<float>(options_.clock() - t1) / 1000000.f;

    const float b = settings.budget;
    // The first frame seeds the average; after that each frame weighs a tenth, so a single slow
    // one moves it little.
    average_ = average_ == 0.f ? g : 0.9f * average_ + 0.1f * g;
    if (average_ > b)
        ++overBudget_;
    else
        overBudget_ = std::max(overBudget_ - 1, 0);
    // Frames within budget count down again, so brief spikes cancel out. The average restarts
    // below the budget to give the lighter setting a chance: with a budget of 10 and passes still
    // taking 20, it goes 7, 8.3, 9.47, 10.52 and starts counting again on the third frame.
    if (overBudget_ >= kSlowThreshold) {
        overBudget_ = 0;
        average_ = 0.7f * b;
        if (settings.smooth > 0.f) {
            // One step at a time, and only the first one notifies. Once both are taken, further
            // overruns change nothing more.
            if (!slowStep1_) {
                slowStep1_ = true;
                shared_->NotifySlow("smooth");
            } else if (!slowStep2_) {
                slowStep2_ = true;
            }
        }
    }

    ++processed_;
    return media::RTCVideoFrame::Create(w, h, y_.data(), w, u_.data(), cw, v_.data(), cw);
}

} // namespace fx
