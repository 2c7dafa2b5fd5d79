// Frames for native processors: wrapped without a copy on the way in, one copy into a pooled buffer on
// the way out, and the shared instance that binds a processor to a local video track by id.
#include "FrameHook.h"

#include <QHash>
#include <atomic>
#include <cstring>
#include <map>
#include <new>

namespace media {

namespace {

// Counts the frames Create has filled; wrapped frames add nothing.
std::atomic<uint64_t> g_copies{0};

// The pool of the track whose frame this thread is processing, for Create.
thread_local FramePool *t_pool = nullptr;

// Restores the earlier pool rather than null, so nested scopes work, and does so also when the
// processor throws.
struct PoolScope
{
    explicit PoolScope(FramePool *pool) : previous(t_pool) { t_pool = pool; }
    ~PoolScope() { t_pool = previous; }
    FramePool *previous;
};

// Create may be called before anything else has initialised GStreamer, and from several threads at
// once.
void ensureGst()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init_check(nullptr, nullptr, nullptr); });
}

// A buffer outside any pool, for Create when no pool can serve it. The video meta records the
// plane offsets and strides, which a later mapping reads. Returns null if the size is refused or
// the allocation fails.
GstBuffer *freshBuffer(int width, int height)
{
    GstVideoInfo vi;
    if (!gst_video_info_set_format(&vi, GST_VIDEO_FORMAT_I420, width, height))
        return nullptr;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&vi), nullptr);
    if (buffer)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420, width, height, 3,
                                       vi.offset, vi.stride);
    return buffer;
}

} // namespace

// ---- pool ----

FramePool::~FramePool()
{
    // Buffers still in use hold their own reference to the pool, so they outlive this and are
    // freed when released.
    if (m_pool) {
        gst_buffer_pool_set_active(m_pool, FALSE);
        gst_object_unref(m_pool);
    }
}

// Keeps one active pool for one picture size; another size replaces it. The caller owns the
// returned reference. On failure it returns null, and a pool that could not be set up is not
// stored, so the next call tries again.
GstBuffer *FramePool::acquire(int width, int height)
{
    if (!m_pool || width != m_width || height != m_height) {
        if (m_pool) {
            gst_buffer_pool_set_active(m_pool, FALSE);
            gst_object_unref(m_pool);
            m_pool = nullptr;
        }
        GstVideoInfo vi;
        if (!gst_video_info_set_format(&vi, GST_VIDEO_FORMAT_I420, width, height))
            return nullptr;
        GstCaps *caps = gst_video_info_to_caps(&vi);
        GstBufferPool *pool = gst_video_buffer_pool_new();
        GstStructure *config = gst_buffer_pool_get_config(pool);
        // At least 2 buffers and, with 0, no upper limit: a processor that holds on to frames
        // makes the pool grow instead of blocking the acquire.
        gst_buffer_pool_config_set_params(config, caps, GST_VIDEO_INFO_SIZE(&vi), 2, 0);
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        gst_caps_unref(caps);
        // set_config takes ownership of the config, so it is not freed on either path.
        if (!gst_buffer_pool_set_config(pool, config) || !gst_buffer_pool_set_active(pool, TRUE)) {
            gst_object_unref(pool);
            return nullptr;
        }
        m_pool = pool;
        m_width = width;
        m_height = height;
    }
    GstBuffer *buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(m_pool, &buffer, nullptr) != GST_FLOW_OK)
        return nullptr;
    return buffer;
}

// ---- frames ----

struct RTCVideoFrame::Mapping
{
    // The plane pointers in m_data point into this mapping and are valid only while it exists.
    // Unmapping also drops the buffer reference that mapping took.
    GstVideoFrame frame;
    ~Mapping() { gst_video_frame_unmap(&frame); }
};

// Defined after Mapping is complete, so that destroying the frame can run the unmapping.
RTCVideoFrame::~RTCVideoFrame() = default;

uint64_t RTCVideoFrame::Copies() { return g_copies.load(); }

std::shared_ptr<RTCVideoFrame> RTCVideoFrame::Wrap(GstBuffer *buffer, const void *videoInfo)
{
    auto map = std::make_unique<Mapping>();
    // The mapping holds its own reference to the buffer; no copy is made.
    GstVideoInfo info = *static_cast<const GstVideoInfo *>(videoInfo);
    if (!gst_video_frame_map(&map->frame, &info, buffer, GST_MAP_READ))
        return nullptr;
    std::shared_ptr<RTCVideoFrame> f(new RTCVideoFrame);
    for (int i = 0; i < 3; ++i) {
        f->m_data[i] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&map->frame, i));
        f->m_stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&map->frame, i);
    }
    f->m_width = GST_VIDEO_FRAME_WIDTH(&map->frame);
    f->m_height = GST_VIDEO_FRAME_HEIGHT(&map->frame);
    // A borrowed pointer: the reference held by the mapping keeps it valid.
    f->m_buffer = buffer;
    f->m_map = std::move(map);
    return f;
}

// Copies three I420 planes into a buffer of its own, so the caller's memory is free again on
// return. A size below 1 or a null plane gives null, whereas a failure to get or map memory
// throws.
std::shared_ptr<RTCVideoFrame> RTCVideoFrame::Create(int width, int height, const uint8_t *y, int strideY,
                                                     const uint8_t *u, int strideU, const uint8_t *v, int strideV)
{
    if (width < 1 || height < 1 || !y || !u || !v)
        return nullptr;
    ensureGst();
    // The pool is set only on the thread running processFrame, during Process; a call from another
    // thread gets a fresh buffer.
    GstBuffer *buffer = t_pool ? t_pool->acquire(width, height) : nullptr;
    if (!buffer)
        buffer = freshBuffer(width, height);
    if (!buffer)
        throw std::bad_alloc();
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, width, height);
    auto map = std::make_unique<Mapping>();
    const bool mapped = gst_video_frame_map(&map->frame, &info, buffer, GST_MAP_READWRITE);
    gst_buffer_unref(buffer); // the mapping keeps it
    if (!mapped)
        throw std::bad_alloc();
    const uint8_t *src[3] = {y, u, v};
    const int srcStride[3] = {strideY, strideU, strideV};
    // Chroma is half size rounded up, so odd sizes keep their last column and row: 5x3 copies 3
    // rows of 5 luma bytes and, per chroma plane, 2 rows of 3.
    const int rowBytes[3] = {width, (width + 1) / 2, (width + 1) / 2};
    const int rows[3] = {height, (height + 1) / 2, (height + 1) / 2};
    std::shared_ptr<RTCVideoFrame> f(new RTCVideoFrame);
    for (int p = 0; p < 3; ++p) {
        auto *dst = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&map->frame, p));
        const int dstStride = GST_VIDEO_FRAME_PLANE_STRIDE(&map->frame, p);
        // Row by row, because source and destination strides may differ. The signed offset also
        // admits a negative source stride, for a picture stored bottom up.
        for (int r = 0; r < rows[p]; ++r)
            std::memcpy(dst + static_cast<size_t>(r) * dstStride, src[p] + static_cast<ptrdiff_t>(r) * srcStride[p],
                        rowBytes[p]);
        f->m_data[p] = dst;
        f->m_stride[p] = dstStride;
    }
    f->m_width = width;
    f->m_height = height;
    f->m_buffer = map->frame.buffer;
    f->m_map = std::move(map);
    ++g_copies;
    return f;
}

// ---- the probe's side ----

void processFrame(FrameHook &hook, GstBuffer *&buffer, const GstVideoInfo &info)
{
    // Each early return below leaves `buffer` untouched, so the original frame goes on.
    // hook.processor must be set, and hook.lock is not taken here, though DetachVideoProcessor
    // relies on it to wait for a running frame.
    std::shared_ptr<RTCVideoFrame> in = RTCVideoFrame::Wrap(buffer, &info);
    if (!in)
        return;
    std::shared_ptr<RTCVideoFrame> out;
    {
        PoolScope scope(&hook.pool);
        try {
            // Moved, so the input's mapping ends as soon as the processor lets go of the frame.
            out = hook.processor->Process(std::move(in));
        } catch (...) {
            // A processor's fault never unwinds into the streaming thread: the frame goes on as it came.
            return;
        }
    }
    // Compared by buffer: a released input frame's address may be reused by the frame Create returns.
    if (!out || out->buffer() == buffer || out->width() != GST_VIDEO_INFO_WIDTH(&info)
        || out->height() != GST_VIDEO_INFO_HEIGHT(&info))
        return;
    // Taken before the frame is released, whose mapping may hold the last reference; without it
    // the buffer could return to its pool.
    GstBuffer *next = gst_buffer_ref(out->buffer());
    out.reset(); // unmaps; the processor may still hold the frame, in which case its buffer stays shared
    // Writable only while ours is the sole reference; the flags and timestamps set below need
    // that.
    if (!gst_buffer_is_writable(next)) {
        // Metadata only: the picture's memory is shared, not copied.
        GstBuffer *shallow = gst_buffer_copy(next);
        gst_buffer_unref(next);
        next = shallow;
    }
    // A buffer from Create carries no timing of the stream, so the input's flags and timestamps
    // are carried over; the pixels are not.
    gst_buffer_copy_into(next, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, -1);
    // The caller's reference to the old buffer is released and ours to the new one takes its
    // place.
    gst_buffer_unref(buffer);
    buffer = next;
}

// ---- the shared instance ----

namespace {

// Maps track ids to the hooks processors were attached to. m_lock guards only the map, and a
// hook's own lock guards its processor; the two are never held together, so a slow frame in one
// hook does not block calls for other tracks.
class EngineInstance : public WebRtcSharedInstance
{
public:
    bool AttachVideoProcessor(const std::string &trackId, RTCVideoProcessor *processor) override
    {
        if (!processor)
            return false;
        // Only a local video track that has a hook qualifies. Attaching again replaces the
        // previous processor.
        std::shared_ptr<MediaTrack> track = MediaTrack::byId(QString::fromStdString(trackId));
        if (!track || track->remote() || track->kind() != QLatin1String("video") || !track->frameHook())
            return false;
        std::shared_ptr<FrameHook> hook = track->frameHook();
        {
            std::lock_guard g(hook->lock);
            hook->processor = processor;
        }
        std::lock_guard g(m_lock);
        // The shared pointer keeps the hook reachable for a detach even after the track can no
        // longer be found by id.
        m_hooks[trackId] = hook;
        return true;
    }

    void DetachVideoProcessor(const std::string &trackId, RTCVideoProcessor *processor) override
    {
        std::shared_ptr<FrameHook> hook;
        {
            std::lock_guard g(m_lock);
            auto it = m_hooks.find(trackId);
            if (it != m_hooks.end())
                hook = it->second;
        }
        if (!hook) {
            if (std::shared_ptr<MediaTrack> track = MediaTrack::byId(QString::fromStdString(trackId)))
                hook = track->frameHook();
        }
        if (!hook)
            return;
        bool cleared = false;
        {
            // Waits for a frame still inside the processor.
            std::lock_guard g(hook->lock);
            // A processor that has since been replaced clears nothing, so its late detach leaves
            // the newer one in place.
            if (hook->processor == processor) {
                hook->processor = nullptr;
                cleared = true;
            }
        }
        if (cleared) {
            std::lock_guard g(m_lock);
            auto it = m_hooks.find(trackId);
            // The lock was released in between, so the id may by now belong to another hook, whose
            // entry must stay.
            if (it != m_hooks.end() && it->second == hook)
                m_hooks.erase(it);
        }
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<FrameHook>> m_hooks;
};

} // namespace

} // namespace media

extern "C" __attribute__((visibility("default"))) media::WebRtcSharedInstance *ZomlyWebRtcSharedInstance()
{
    // Created on the first call and never deleted, so the pointer callers keep stays valid until
    // the process ends.
    static media::EngineInstance *instance = new media::EngineInstance;
    return instance;
}
