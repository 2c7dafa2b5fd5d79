#pragma once
// The per-track frame processor: the media engine calls Process on the track's streaming thread for every
// frame before it is encoded. It copies the frame into working planes, feeds face detection and the face
// mesh, draws the look, and lightens the smoothing in two steps when the render pass stays over budget.
#include <media/RtcVideo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "FaceBox.h"
#include "FxSharedState.h"
#include "face/FaceDetector.h"
#include "face/FaceDetectorRunner.h"

namespace fx {
// Nanoseconds of a monotonic clock.
using NanoClock = std::function<int64_t()>;
using NanoClockRef = const NanoClock &;
int64_t SteadyNanos();
} // namespace fx

namespace fx {

struct I420Planes;

// What the processor asks of the face mesh: this frame's landmarks, true when written.
class LandmarkTracker
{
public:
    virtual ~LandmarkTracker() = default;
    virtual bool Track(const I420Planes &frame, const std::optional<FaceBox> &faceBox, std::vector<float> &landmarks) = 0;
};
using LandmarkTrackerFactory = std::function<std::unique_ptr<LandmarkTracker>(NanoClockRef)>;


// The render pass as RenderFrame takes it; tests put a timed or throwing pass in its place.
using RenderPass = std::function<void(SpriteStore &, uint8_t *, int, uint8_t *, int, uint8_t *, int, int, int,
                                      const Settings &, std::span<const FaceBox>, float, float, bool, bool,
                                      std::span<const float>, float)>;

struct FxProcessorOptions
{
    NanoClock clock = SteadyNanos;
    RenderPass render;                 // RenderFrame when empty
    FaceDetectorFactory detector;      // the cascade detector when empty
    LandmarkTrackerFactory landmarks;  // the face mesh with the model beside the program when empty
};

class FxVideoProcessor : public media::RTCVideoProcessor
{
public:
    explicit FxVideoProcessor(FxSharedState *shared, FxProcessorOptions options = {});
    ~FxVideoProcessor() override;
    FxVideoProcessor(const FxVideoProcessor &) = delete;
    FxVideoProcessor &operator=(const FxVideoProcessor &) = delete;

    std::shared_ptr<media::RTCVideoFrame> Process(std::shared_ptr<media::RTCVideoFrame> frame) override;

    // From now on every frame goes out untouched without reading the shared state: for a processor that
    // must outlive its plug-in because the engine could not confirm its detach.
    void Retire() { retired_.store(true); }

    // For tests and diagnostics (video thread, or after the last frame).
    bool DetectionStarted() const { return detectionStarted_; }
    bool HasFaceMesh() const { return faceMesh_ != nullptr; }
    int Errors() const { return errors_; }
    float Average() const { return average_; }
    int OverBudget() const { return overBudget_; }
    bool SlowStep1() const { return slowStep1_; }
    bool SlowStep2() const { return slowStep2_; }
    int PlaneWidth() const { return planeWidth_; }
    int PlaneHeight() const { return planeHeight_; }
    size_t ChromaSize() const { return u_.size(); }
    const uint8_t *PlaneData() const { return y_.data(); }
    uint64_t Processed() const { return processed_; }
    uint64_t Fed() const { return fed_; }

private:
    std::shared_ptr<media::RTCVideoFrame> Render(const media::RTCVideoFrame &frame, const Settings &settings);

    FxSharedState *shared_;
    FaceDetectorRunner faceDetector_;
    std::unique_ptr<LandmarkTracker> faceMesh_;
    std::vector<float> freshLandmarks_;
    std::vector<float> heldLandmarks_;
    int64_t landmarkTime_ = 0;
    std::vector<uint8_t> y_, u_, v_;
    int64_t startTime_ = 0;
    int32_t errors_ = 0;
    float average_ = 0.f;
    int32_t overBudget_ = 0;
    bool slowStep1_ = false;
    bool slowStep2_ = false;
    bool smoothingOn_ = false;

    FxProcessorOptions options_;
    bool detectionStarted_ = false;
    int planeWidth_ = 0;
    int planeHeight_ = 0;
    uint64_t processed_ = 0;
    uint64_t fed_ = 0;
    std::atomic<bool> retired_{false};
};

} // namespace fx
