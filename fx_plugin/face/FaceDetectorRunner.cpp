/*
 * Passes shrunken grey pictures from the video thread to a detector on a worker thread and hands
 * back smoothed face boxes. Feed fills a single picture slot and wakes Run, which detects outside
 * the lock, turns pixel rectangles into fractions of the picture and lets Merge blend them with
 * the current boxes. Latest copies those boxes together with a presence value that ramps over
 * time. One mutex guards the shared state, and Start must come before Feed because it creates the
 * worker that empties the slot.
 */
#include "face/FaceDetectorRunner.h"

#include <algorithm>

namespace fx {

FaceDetectorRunner::~FaceDetectorRunner()
{
    Stop();
}

void FaceDetectorRunner::Start(FaceDetectorFactory factory, MillisClock clock)
{
    std::lock_guard guard(_lock);
    _stop = _pending = _unavailable = false;
    _grey.clear();
    _greyWidth = _greyHeight = 0;
    _lastFeed = _lastDetection = _lastRead = 0;
    _fedOnce = _readOnce = false;
    _boxes.clear();
    _presence = 0;
    _clock = clock ? std::move(clock) : MillisClock(SteadyMillis);
    _worker = std::thread(&FaceDetectorRunner::Run, this, std::move(factory));
}

bool FaceDetectorRunner::Feed(const std::uint8_t *luma, int stride, int width, int height)
{
    if (!luma || width <= 0 || height <= 0 || stride < width)
        return false;
    const std::int64_t now = _clock();
    // When the lock is held elsewhere the picture is dropped, so the video thread is not delayed.
    std::unique_lock guard(_lock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    if (_pending || _unavailable || _stop || (_fedOnce && now - _lastFeed < 120))
        return false;
    // A 1280 x 720 picture gives step 4 and 320 x 180 samples. A width of 1000 gives step 3 and
    // 333 samples, rounded down to the even 332.
    const int step = std::max(width / 320, 1);
    const int gw = (width / step) & ~1;
    const int gh = (height / step) & ~1;
    if (gw < 16 || gh < 16)
        return false;
    _grey.resize(static_cast<std::size_t>(gw) * gh);
    for (int y = 0; y < gh; ++y) {
        const std::uint8_t *row = luma + static_cast<std::ptrdiff_t>(y) * step * stride;
        std::uint8_t *out = _grey.data() + static_cast<std::size_t>(y) * gw;
        for (int x = 0; x < gw; ++x)
            out[x] = row[x * step];
    }
    _greyWidth = gw;
    _greyHeight = gh;
    // Stays set until the detection has finished, not just until the worker has its copy, so Feed
    // refuses new pictures meanwhile.
    _pending = true;
    _lastFeed = now;
    _fedOnce = true;
    guard.unlock();
    _wake.notify_one();
    return true;
}

FaceDetectorRunner::Faces FaceDetectorRunner::Latest()
{
    std::lock_guard guard(_lock);
    const std::int64_t now = _clock();
    // Run leaves the boxes in place when a detection finds nothing. A face missed for less than
    // 600 ms still counts as present, and its last box stays available while presence fades.
    const float target = (!_boxes.empty() && now - _lastDetection < 600) ? 1.f : 0.f;
    // A full change takes 250 ms however often this is read: reads 50 ms apart move presence by
    // 0.2. The first read has no earlier time to measure from and moves nothing.
    const float rate = _readOnce ? static_cast<float>(now - _lastRead) / 250.f : 0.f;
    _lastRead = now;
    _readOnce = true;
    if (_presence < target)
        _presence = std::min(_presence + rate, target);
    else if (_presence > target)
        _presence = std::max(_presence - rate, target);
    return {_boxes, _presence};
}

void FaceDetectorRunner::Stop()
{
    {
        std::lock_guard guard(_lock);
        // Set under the lock so the worker cannot test its wait condition, miss the change and
        // then sleep through the notification.
        _stop = true;
    }
    _wake.notify_all();
    if (_worker.joinable())
        _worker.join();
    std::lock_guard guard(_lock);
    std::vector<std::uint8_t>().swap(_grey);
    std::vector<FaceBox>().swap(_boxes);
}

bool FaceDetectorRunner::Unavailable()
{
    std::lock_guard guard(_lock);
    return _unavailable;
}

bool FaceDetectorRunner::Busy()
{
    std::lock_guard guard(_lock);
    return _pending;
}

void FaceDetectorRunner::Run(FaceDetectorFactory factory)
{
    std::unique_ptr<FaceDetector> detector;
    try {
        if (factory)
            detector = factory();
    } catch (...) {
        detector.reset();
    }
    if (!detector) {
        std::lock_guard guard(_lock);
        _unavailable = true;
        return;
    }
    std::vector<std::uint8_t> grey;
    for (;;) {
        int gw = 0, gh = 0;
        {
            std::unique_lock guard(_lock);
            _wake.wait(guard, [this] { return _stop || _pending; });
            if (_stop)
                return;
            grey = _grey;
            gw = _greyWidth;
            gh = _greyHeight;
        }
        std::optional<std::vector<PixelRect>> rects;
        try {
            rects = detector->Detect(grey.data(), gw, gh);
        } catch (...) {
            rects.reset();
        }
        std::vector<FaceBox> found;
        if (rects) {
            for (const PixelRect &r : *rects)
                found.push_back({static_cast<float>(r.x) / gw, static_cast<float>(r.y) / gh,
                                 static_cast<float>(r.width) / gw, static_cast<float>(r.height) / gh});
            std::stable_sort(found.begin(), found.end(),
                             [](const FaceBox &a, const FaceBox &b) { return a.w * a.h > b.w * b.h; });
        }
        std::lock_guard guard(_lock);
        _pending = false;
        if (!found.empty())
            Merge(std::move(found), _clock());
    }
}

// Each new box follows the nearest current box (within its own width) 0.6 of the way; lock held.
void FaceDetectorRunner::Merge(std::vector<FaceBox> found, std::int64_t now)
{
    std::vector<FaceBox> merged;
    merged.reserve(found.size());
    for (const FaceBox &n : found) {
        const float ncx = n.x + n.w / 2, ncy = n.y + n.h / 2;
        const FaceBox *best = nullptr;
        float bestDist = 0;
        for (const FaceBox &o : _boxes) {
            const float dx = o.x + o.w / 2 - ncx, dy = o.y + o.h / 2 - ncy;
            const float d = dx * dx + dy * dy;
            if (!best || d < bestDist) {
                best = &o;
                bestDist = d;
            }
        }
        // Both sides are squared. For equal sizes and y, width 0.2, old x 0.40 and new x 0.50,
        // 0.01 is below 0.04, so the boxes match and x becomes 0.46.
        if (best && bestDist < n.w * n.w) {
            merged.push_back({best->x + (n.x - best->x) * 0.6f, best->y + (n.y - best->y) * 0.6f,
                              best->w + (n.w - best->w) * 0.6f, best->h + (n.h - best->h) * 0.6f});
        } else {
            merged.push_back(n);
        }
    }
    // Old boxes that no new box matched disappear here.
    _boxes = std::move(merged);
    _lastDetection = now;
}

} // namespace fx
