#pragma once
// Tracks the 478 face landmarks frame by frame; the model runs on a worker of its own and the video
// thread waits at most 45 ms for each answer.
#include "face/FaceMesh.h"
#include "face/FaceMeshModel.h"
#include "face/MonoClock.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fx {

class FaceMeshRunner {
public:
    FaceMeshRunner() = default;
    ~FaceMeshRunner();
    FaceMeshRunner(const FaceMeshRunner &) = delete;
    FaceMeshRunner &operator=(const FaceMeshRunner &) = delete;

    // Throws std::system_error when the worker cannot be started.
    void Start(FaceMeshModelFactory factory = DefaultFaceMeshModelFactory(), MillisClock clock = SteadyMillis);
    // Throws std::system_error (resource deadlock) when called from the worker itself.
    void Stop();

    // Video thread. faceBox: the detector's largest box when a face is present. True when landmarks
    // hold 956 values for this frame.
    bool Track(const I420Planes &frame, const std::optional<FaceBox> &faceBox, std::vector<float> &landmarks);
    // One job: 1 landmarks and nextRoi written, 0 no usable face, -1 no answer.
    int Evaluate(const I420Planes &frame, const FaceRoi &roi, std::vector<float> &landmarks, FaceRoi &nextRoi);

    bool Failed();
    int Misses();
    FaceRoi Roi() const { return _roi; }

    static FaceMeshModelFactory DefaultFaceMeshModelFactory();

private:
    void Run(FaceMeshModelFactory factory);

    std::mutex _lock;
    std::condition_variable _jobSignal;
    std::condition_variable _doneSignal;
    bool _stopping = false;
    bool _failed = false;
    bool _jobPending = false;
    bool _resultDone = false;
    bool _resultOk = false;
    bool _ready = false;
    int _jobNumber = 0;
    int _resultJob = 0;
    std::vector<float> _input;
    std::vector<float> _output;
    int _misses = 0;
    // Video thread only.
    FaceRoi _roi;
    std::int64_t _lastSuccess = 0;
    std::vector<float> _previous;
    MillisClock _clock = SteadyMillis;
    std::thread _worker;
};

} // namespace fx
