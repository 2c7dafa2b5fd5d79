#pragma once
// The frame hook of one local video track, shared by the track's probe and the engine's shared instance.
#include "Media.h"
#include "RtcVideo.h"

#include <gst/video/video.h>
#include <atomic>
#include <mutex>

namespace media {

// Output buffers of the processed frames, reused while the size stays. Streaming thread only.
class FramePool
{
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;
    // A buffer with a video meta for an I420 picture of this size; null when none can be had.
    GstBuffer *acquire(int width, int height);

private:
    GstBufferPool *m_pool = nullptr;
    int m_width = 0, m_height = 0;
};

struct FrameHook
{
    // Held by the probe while a frame is inside a processor: attach and detach wait for it.
    std::mutex lock;
    std::shared_ptr<FrameProcessor> inPlace;
    RTCVideoProcessor *processor = nullptr;
    FramePool pool;
    // Frames that reached the capture queue of a local video track, and that queue (owned by the
    // track's pipeline).
    std::atomic<quint64> captured{0};
    GstElement *captureQueue = nullptr;
};

// Video frames the capture queue let go because what follows it (a frame processor, the encoder
// branches) fell behind; 0 for other tracks.
quint64 CaptureDrops(const MediaTrack &track);

// Runs the attached processor on one buffer: the probe's buffer stays when the processor returns the
// frame it was given, else the returned frame's buffer takes its place with its timestamps and flags.
// Called with the hook's lock held.
void processFrame(FrameHook &hook, GstBuffer *&buffer, const GstVideoInfo &info);

} // namespace media
