#pragma once
// The frame-processor interface of the media engine as a native plug-in sees it: I420 frames, the
// processor the engine calls on a local video track's streaming thread, and the shared instance that
// attaches a processor to a track by id. Plain C++: a plug-in includes it without Qt or GStreamer.
#include <cstdint>
#include <memory>
#include <string>

typedef struct _GstBuffer GstBuffer;

namespace media {

class RTCVideoFrame
{
public:
    ~RTCVideoFrame();
    RTCVideoFrame(const RTCVideoFrame &) = delete;
    RTCVideoFrame &operator=(const RTCVideoFrame &) = delete;

    // A new frame holding a copy of three planes given with their row strides. On a track's streaming
    // thread the buffer comes from that track's pool. Null for a size below 1 x 1; throws std::bad_alloc
    // when no buffer can be had.
    static std::shared_ptr<RTCVideoFrame> Create(int width, int height, const uint8_t *y, int strideY,
                                                 const uint8_t *u, int strideU, const uint8_t *v, int strideV);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const uint8_t *DataY() const { return m_data[0]; }
    const uint8_t *DataU() const { return m_data[1]; }
    const uint8_t *DataV() const { return m_data[2]; }
    int StrideY() const { return m_stride[0]; }
    int StrideU() const { return m_stride[1]; }
    int StrideV() const { return m_stride[2]; }

    // Picture copies made by Create in this process: the only copy a processed frame costs.
    static uint64_t Copies();

    // Engine side. Wraps a mapped buffer without copying it (read-only); null when it cannot be mapped.
    static std::shared_ptr<RTCVideoFrame> Wrap(GstBuffer *buffer, const void *videoInfo);
    GstBuffer *buffer() const { return m_buffer; }

private:
    RTCVideoFrame() = default;
    struct Mapping;
    std::unique_ptr<Mapping> m_map;
    GstBuffer *m_buffer = nullptr; // borrowed from the mapping, which holds the reference
    const uint8_t *m_data[3] = {nullptr, nullptr, nullptr};
    int m_stride[3] = {0, 0, 0};
    int m_width = 0;
    int m_height = 0;
};

class RTCVideoProcessor
{
public:
    // Streaming thread of the track: the frame to send, which may be the incoming one itself.
    virtual std::shared_ptr<RTCVideoFrame> Process(std::shared_ptr<RTCVideoFrame> frame) = 0;
    virtual ~RTCVideoProcessor() = default;
};

// The engine's process-wide instance, as plug-ins reach it.
class WebRtcSharedInstance
{
public:
    virtual ~WebRtcSharedInstance() = default;
    // Local video tracks only: true when the processor now receives every frame of the track.
    virtual bool AttachVideoProcessor(const std::string &trackId, RTCVideoProcessor *processor) = 0;
    // Returns once no frame is inside the processor and none will enter it again.
    virtual void DetachVideoProcessor(const std::string &trackId, RTCVideoProcessor *processor) = 0;
};

} // namespace media

// The accessor plug-ins look up by name among the loaded libraries.
extern "C" media::WebRtcSharedInstance *ZomlyWebRtcSharedInstance();
