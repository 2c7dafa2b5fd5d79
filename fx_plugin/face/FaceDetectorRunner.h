#pragma once
// Finds faces on a worker thread, fed with a small grey copy of the picture at most every 120 ms.
#include "face/FaceDetector.h"
#include "face/MonoClock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

class FaceDetectorRunner {
public:
    struct Faces {
        std::vector<FaceBox> boxes; // largest first
        float presence = 0;
    };

    FaceDetectorRunner() = default;
    ~FaceDetectorRunner();
    FaceDetectorRunner(const FaceDetectorRunner &) = delete;
    FaceDetectorRunner &operator=(const FaceDetectorRunner &) = delete;

    // Starts the worker; throws std::system_error when the thread cannot be created.
    void Start(FaceDetectorFactory factory, MillisClock clock = SteadyMillis);
    // Video thread: takes a sampled copy when the worker wants one; never waits. True when taken.
    bool Feed(const std::uint8_t *luma, int stride, int width, int height);
    // Video thread: the current boxes and the smoothed presence.
    Faces Latest();
    // Platform thread: ends the worker, waiting for a running detection.
    void Stop();

    // For tests and diagnostics.
    bool Unavailable();
    bool Busy();

private:
    void Run(FaceDetectorFactory factory);
    void Merge(std::vector<FaceBox> found, std::int64_t now);

    std::mutex _lock;
    std::condition_variable _wake;
    bool _stop = false;
    bool _pending = false;
    bool _unavailable = false;
    std::vector<std::uint8_t> _grey;
    int _greyWidth = 0;
    int _greyHeight = 0;
    std::int64_t _lastFeed = 0;
    bool _fedOnce = false;
    std::vector<FaceBox> _boxes;
    std::int64_t _lastDetection = 0;
    float _presence = 0;
    std::int64_t _lastRead = 0;
    bool _readOnce = false;
    MillisClock _clock = SteadyMillis;
    std::thread _worker;
};

} // namespace fx
