/*
 * Follows one face from frame to frame with a landmark model that runs on a worker thread. Track
 * picks the region, from the last success or else from the detector's box, and calls Evaluate,
 * which crops into a shared buffer, posts a numbered job, waits briefly and maps the answer back
 * to the frame. Run copies the buffer, evaluates it without the lock and publishes the result. One
 * mutex guards the buffers and flags. Start must come first, since Evaluate gives no answer
 * without the buffer it allocates.
 */
#include "face/FaceMeshRunner.h"

#include "face/FaceLandmarks.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <system_error>

namespace fx {

FaceMeshModelFactory FaceMeshRunner::DefaultFaceMeshModelFactory()
{
    return [] { return LoadOnnxFaceMeshModel(DefaultFaceMeshModelPath()); };
}

FaceMeshRunner::~FaceMeshRunner()
{
    if (_worker.joinable() && _worker.get_id() != std::this_thread::get_id())
        Stop();
}

void FaceMeshRunner::Start(FaceMeshModelFactory factory, MillisClock clock)
{
    {
        std::lock_guard guard(_lock);
        _stopping = _failed = _jobPending = _resultDone = _resultOk = _ready = false;
        _jobNumber = _resultJob = _misses = 0;
        _input.assign(kMeshInputSize, 0.f);
        _output.assign(kMeshPointValues + 1, 0.f);
    }
    // These fields are used without the lock, so Start must not overlap a Track call.
    _roi = {};
    _lastSuccess = 0;
    _previous.clear();
    _clock = clock ? std::move(clock) : MillisClock(SteadyMillis);
    _worker = std::thread(&FaceMeshRunner::Run, this, std::move(factory));
}

void FaceMeshRunner::Stop()
{
    if (_worker.joinable() && _worker.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    {
        std::lock_guard guard(_lock);
        _stopping = true;
    }
    _jobSignal.notify_all();
    _doneSignal.notify_all();
    if (_worker.joinable())
        _worker.join();
    std::lock_guard guard(_lock);
    std::vector<float>().swap(_input);
    std::vector<float>().swap(_output);
}

bool FaceMeshRunner::Failed()
{
    std::lock_guard guard(_lock);
    return _failed;
}

int FaceMeshRunner::Misses()
{
    std::lock_guard guard(_lock);
    return _misses;
}

void FaceMeshRunner::Run(FaceMeshModelFactory factory)
{
    // OpenCV's pool is process-wide: keep the model on this thread so it never competes with the
    // video thread and the render bands.
    cv::setNumThreads(1);
    std::unique_ptr<FaceMeshModel> model;
    try {
        if (factory)
            model = factory();
    } catch (...) {
        model.reset();
    }
    if (!model) {
        {
            std::lock_guard guard(_lock);
            _failed = true;
        }
        _doneSignal.notify_all();
        return;
    }
    std::vector<float> input, points, result(kMeshPointValues + 1, 0.f);
    for (;;) {
        int job = 0;
        {
            std::unique_lock guard(_lock);
            _jobSignal.wait(guard, [this] { return _stopping || _jobPending; });
            if (_stopping)
                return;
            // Clearing the flag together with the copy frees the slot. Jobs posted during the
            // evaluation overwrite each other there, and the newest is picked up next.
            _jobPending = false;
            input = _input;
            job = _jobNumber;
        }
        bool good = false;
        float score = 0;
        try {
            good = model->Evaluate(input, points, score) && points.size() >= static_cast<std::size_t>(kMeshPointValues);
        } catch (...) {
            good = false;
        }
        if (good) {
            // The score follows the 1,434 point values, so one vector carries the whole answer.
            std::copy(points.begin(), points.begin() + kMeshPointValues, result.begin());
            result[kMeshPointValues] = score;
        }
        {
            std::lock_guard guard(_lock);
            if (good)
                _output = result;
            _resultOk = good;
            _resultJob = job;
            _resultDone = true;
            _ready = true;
        }
        _doneSignal.notify_all();
    }
}

int FaceMeshRunner::Evaluate(const I420Planes &frame, const FaceRoi &roi, std::vector<float> &landmarks, FaceRoi &nextRoi)
{
    std::unique_lock guard(_lock);
    if (_failed || _stopping || _input.size() < static_cast<std::size_t>(kMeshInputSize))
        return -1;
    CropFaceTensor(frame, roi, _input.data());
    // The number tells a late answer from the current one: if job 7 timed out and its answer
    // arrives during job 8, the wait goes on.
    const int job = ++_jobNumber;
    _jobPending = true;
    _resultDone = false;
    _jobSignal.notify_one();
    // Until the worker has finished a first evaluation, loading included, jobs are posted but not
    // waited for. The video thread does not stall during the warm-up, and no misses are counted.
    if (!_ready)
        return -1;
    // Waiting releases the lock, which lets the worker fetch the input.
    const bool answered = _doneSignal.wait_for(guard, std::chrono::milliseconds(45), [&] {
        return _failed || _stopping || (_resultDone && _resultJob == job);
    });
    if (!answered || _failed || _stopping) {
        // The 21st miss in a row gives up until the next Start. An answer in time resets the
        // count, even when the evaluation failed.
        if (++_misses > 20)
            _failed = true;
        return -1;
    }
    _misses = 0;
    if (!_resultOk)
        return -1;
    return MapLandmarks(_output.data(), _output[kMeshPointValues], roi, frame.width, frame.height, landmarks, nextRoi) ? 1 : 0;
}

bool FaceMeshRunner::Track(const I420Planes &frame, const std::optional<FaceBox> &faceBox, std::vector<float> &landmarks)
{
    if (frame.width <= 0 || frame.height <= 0 || !frame.y || !frame.u || !frame.v)
        return false;
    const std::int64_t now = _clock();
    FaceRoi next;
    int result = -1;
    if (_roi.valid() && now - _lastSuccess < 600) {
        result = Evaluate(frame, _roi, landmarks, next);
    } else {
        if (!faceBox || !(faceBox->w > 0) || !(faceBox->h > 0))
            return false;
        // A face found anew must not be smoothed towards the points of the earlier track.
        _previous.clear();
        const FaceRoi start = RoiFromFaceBox(*faceBox, frame.width, frame.height);
        result = Evaluate(frame, start, landmarks, next);
        if (result == 1) {
            // The box gives only an upright, rough region. A second pass on the same frame uses
            // the region fitted and tilted to the first landmarks.
            const FaceRoi fitted = next;
            result = Evaluate(frame, fitted, landmarks, next);
        }
    }
    if (result == 1) {
        if (!_previous.empty())
            SmoothLandmarks(_previous, landmarks, static_cast<float>(frame.width) / static_cast<float>(frame.height));
        _previous = landmarks;
        _roi = next;
        _lastSuccess = now;
        return true;
    }
    // An answer without a usable face drops the region, so the next call starts from the
    // detector's box. With no answer (-1) the region stays and is tried again until 600 ms after
    // the last success.
    if (result == 0)
        _roi = {};
    return false;
}

} // namespace fx
