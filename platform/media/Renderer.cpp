// Video renderer: an appsink branch on the shown track, painted into a Qt widget.
#include "Media.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace media {

namespace {

// Fixed-point YCbCr to RGB factors for one colour matrix and range.
struct YuvTables
{
    int yOffset = 16, y = 0, rv = 0, gu = 0, gv = 0, bu = 0;
    GstVideoColorMatrix matrix = GST_VIDEO_COLOR_MATRIX_UNKNOWN;
    GstVideoColorRange range = GST_VIDEO_COLOR_RANGE_UNKNOWN;
    bool ready = false;
    static constexpr int shift = 14;

    void prepare(const GstVideoColorimetry &c)
    {
        if (ready && c.matrix == matrix && c.range == range)
            return;
        matrix = c.matrix;
        range = c.range;
        ready = true;
        double kr = 0.299, kb = 0.114;
        gst_video_color_matrix_get_Kr_Kb(c.matrix, &kr, &kb);
        const double kg = 1 - kr - kb;
        const bool full = c.range == GST_VIDEO_COLOR_RANGE_0_255;
        const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
        constexpr double one = 1 << shift;
        yOffset = full ? 0 : 16;
        y = int(std::lround(ys * one));
        rv = int(std::lround(2 * (1 - kr) * cs * one));
        gu = int(std::lround(-2 * kb * (1 - kb) / kg * cs * one));
        gv = int(std::lround(-2 * kr * (1 - kr) / kg * cs * one));
        bu = int(std::lround(2 * (1 - kb) * cs * one));
    }
};

struct Factors
{
    int yOffset, y, rv, gu, gv, bu;
};

// One row of gathered samples to pixels. Built twice, the wider build taken where the processor has it:
// eight pixels at a time in the same 32-bit arithmetic, so the same pixels.
__attribute__((target_clones("avx2", "default"))) void rowToRgb(const uint8_t *yRow, const uint8_t *uRow, const uint8_t *vRow,
                                                                 uint32_t *o, size_t n, Factors f)
{
    constexpr int half = 1 << (YuvTables::shift - 1);
    for (size_t i = 0; i < n; ++i) {
        const int l = (yRow[i] - f.yOffset) * f.y + half, u = uRow[i] - 128, v = vRow[i] - 128;
        const int r = std::clamp((l + f.rv * v) >> YuvTables::shift, 0, 255);
        const int g = std::clamp((l + f.gu * u + f.gv * v) >> YuvTables::shift, 0, 255);
        const int b = std::clamp((l + f.bu * u) >> YuvTables::shift, 0, 255);
        o[i] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

// A 4:2:0 frame scaled by nearest pixel and converted in one pass, reading only the pixels shown: the
// pixel positions are those the views scale with. A row's samples are gathered first, so that the
// arithmetic runs over contiguous arrays.
bool scaled420(YuvTables &t, const GstVideoFrame &f, QImage &out)
{
    t.prepare(GST_VIDEO_INFO_COLORIMETRY(&f.info));
    const int fw = GST_VIDEO_FRAME_WIDTH(&f), fh = GST_VIDEO_FRAME_HEIGHT(&f), w = out.width(), h = out.height();
    const auto *yp = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&f, GST_VIDEO_COMP_Y));
    const auto *up = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&f, GST_VIDEO_COMP_U));
    const auto *vp = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&f, GST_VIDEO_COMP_V));
    const int ys = GST_VIDEO_FRAME_COMP_STRIDE(&f, GST_VIDEO_COMP_Y), us = GST_VIDEO_FRAME_COMP_STRIDE(&f, GST_VIDEO_COMP_U),
              vs = GST_VIDEO_FRAME_COMP_STRIDE(&f, GST_VIDEO_COMP_V);
    const int upx = GST_VIDEO_FRAME_COMP_PSTRIDE(&f, GST_VIDEO_COMP_U), vpx = GST_VIDEO_FRAME_COMP_PSTRIDE(&f, GST_VIDEO_COMP_V);
    if (!yp || !up || !vp || w < 1 || h < 1)
        return false;
    const size_t n = size_t(w);
    std::vector<int> xs(n), xu(n), xv(n);
    for (size_t i = 0; i < n; ++i) {
        const int sx = int(std::min<qint64>(fw - 1, (2 * qint64(i) + 1) * fw / (2 * qint64(w))));
        xs[i] = sx;
        xu[i] = (sx >> 1) * upx;
        xv[i] = (sx >> 1) * vpx;
    }
    std::vector<uint8_t> yRow(n), uRow(n), vRow(n);
    const Factors k{t.yOffset, t.y, t.rv, t.gu, t.gv, t.bu};
    // Rows through bits() once: every scanLine() of a writable picture is a detach check.
    uchar *bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    for (int j = 0; j < h; ++j) {
        const int sy = int(std::min<qint64>(fh - 1, (2 * qint64(j) + 1) * fh / (2 * qint64(h))));
        const uint8_t *yr = yp + qint64(sy) * ys, *ur = up + qint64(sy >> 1) * us, *vr = vp + qint64(sy >> 1) * vs;
        for (size_t i = 0; i < n; ++i) {
            yRow[i] = yr[xs[i]];
            uRow[i] = ur[xu[i]];
            vRow[i] = vr[xv[i]];
        }
        rowToRgb(yRow.data(), uRow.data(), vRow.data(), reinterpret_cast<uint32_t *>(bits + j * bpl), n, k);
    }
    return true;
}

bool is420(GstVideoFormat f)
{
    return f == GST_VIDEO_FORMAT_I420 || f == GST_VIDEO_FORMAT_YV12 || f == GST_VIDEO_FORMAT_NV12 || f == GST_VIDEO_FORMAT_NV21;
}

// Scales and converts a frame into the picture's pixels in one pass; kept while the sizes stay the same.
struct Converter
{
    GstVideoConverter *converter = nullptr;
    GstVideoInfo in{};
    QSize out;
    YuvTables tables;
    ~Converter() { reset(); }
    void reset()
    {
        if (converter)
            gst_video_converter_free(converter);
        converter = nullptr;
    }
    GstVideoConverter *get(const GstVideoInfo &info, const QSize &size, const GstVideoInfo &outInfo)
    {
        if (converter && size == out && gst_video_info_is_equal(&info, &in))
            return converter;
        reset();
        // Nearest pixel, as the views scale: a moving picture gains little from smooth filtering, and the
        // conversion is most of what a received picture costs after its decoding.
        GstStructure *options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
            GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u,
            nullptr);
        converter = gst_video_converter_new(const_cast<GstVideoInfo *>(&info), const_cast<GstVideoInfo *>(&outInfo), options);
        in = info;
        out = size;
        return converter;
    }
};

// The pictures frames were converted into. One that nobody else holds any more (the renderer and its views
// let go of it) is written again: a fresh picture per frame costs an allocation and, at these sizes, the
// page faults of its first writing.
struct Pictures
{
    std::array<QImage, 3> kept;
    size_t next = 0;
    QImage *take(const QSize &size)
    {
        QImage *spare = nullptr;
        for (QImage &k : kept) {
            if (k.size() == size && k.isDetached()) {
                // Whoever let go of it last read it on another thread.
                std::atomic_thread_fence(std::memory_order_acquire);
                return &k;
            }
            if (!spare && (k.isNull() || k.size() != size))
                spare = &k;
        }
        if (!spare)
            spare = &kept[next++ % kept.size()];
        *spare = QImage(size, QImage::Format_RGB32);
        return spare->isNull() ? nullptr : spare;
    }
};

struct SinkCtx
{
    VideoRenderer *renderer;
    std::shared_ptr<std::atomic<bool>> alive;
    Converter converter;
    Pictures pictures;
};

qint64 monotonicMs() { return g_get_monotonic_time() / 1000; }

struct HeldSample
{
    GstSample *sample;
    GstMapInfo map;
};

void releaseSample(void *p)
{
    auto *h = static_cast<HeldSample *>(p);
    gst_buffer_unmap(gst_sample_get_buffer(h->sample), &h->map);
    gst_sample_unref(h->sample);
    delete h;
}

// The frame converted to a picture of `size`, written into one of the kept pictures.
QImage converted(Converter &c, Pictures &pictures, GstSample *sample, const GstVideoInfo &vi, const QSize &size)
{
    QImage *kept = pictures.take(size);
    if (!kept)
        return {};
    QImage &img = *kept;
    const QSize video(GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi));
    if (size != video && is420(GST_VIDEO_INFO_FORMAT(&vi))) {
        GstVideoFrame in;
        if (!gst_video_frame_map(&in, const_cast<GstVideoInfo *>(&vi), gst_sample_get_buffer(sample), GST_MAP_READ))
            return {};
        const bool ok = scaled420(c.tables, in, img);
        gst_video_frame_unmap(&in);
        return ok ? img : QImage();
    }
    GstVideoInfo oi;
    if (!gst_video_info_set_format(&oi, GST_VIDEO_FORMAT_BGRx, guint(size.width()), guint(size.height())))
        return {};
    // The converter refuses a change of rate or pixel shape.
    GST_VIDEO_INFO_FPS_N(&oi) = GST_VIDEO_INFO_FPS_N(&vi);
    GST_VIDEO_INFO_FPS_D(&oi) = GST_VIDEO_INFO_FPS_D(&vi);
    GST_VIDEO_INFO_PAR_N(&oi) = GST_VIDEO_INFO_PAR_N(&vi);
    GST_VIDEO_INFO_PAR_D(&oi) = GST_VIDEO_INFO_PAR_D(&vi);
    GST_VIDEO_INFO_INTERLACE_MODE(&oi) = GST_VIDEO_INFO_INTERLACE_MODE(&vi);
    oi.stride[0] = int(img.bytesPerLine());
    oi.size = gsize(img.sizeInBytes());
    GstVideoConverter *conv = c.get(vi, size, oi);
    if (!conv)
        return {};
    GstBuffer *outBuffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), img.bits(), gsize(img.sizeInBytes()), 0,
                                                       gsize(img.sizeInBytes()), nullptr, nullptr);
    GstVideoFrame inFrame, outFrame;
    bool ok = false;
    if (gst_video_frame_map(&inFrame, const_cast<GstVideoInfo *>(&vi), gst_sample_get_buffer(sample), GST_MAP_READ)) {
        if (gst_video_frame_map(&outFrame, &oi, outBuffer, GST_MAP_WRITE)) {
            gst_video_converter_frame(conv, &inFrame, &outFrame);
            gst_video_frame_unmap(&outFrame);
            ok = true;
        }
        gst_video_frame_unmap(&inFrame);
    }
    gst_buffer_unref(outBuffer);
    return ok ? img : QImage();
}
} // namespace

// The decoded frame itself as a picture, read in place (read-only: a write would copy it); the frame goes
// back to its pool once the last copy of the picture is gone.
QImage wrappedFrame(GstSample *sample, const GstVideoInfo &vi)
{
    auto *held = new HeldSample{gst_sample_ref(sample), {}};
    if (!gst_buffer_map(gst_sample_get_buffer(sample), &held->map, GST_MAP_READ)) {
        gst_sample_unref(held->sample);
        delete held;
        return {};
    }
    return QImage(static_cast<const uchar *>(held->map.data) + GST_VIDEO_INFO_PLANE_OFFSET(&vi, 0),
                  GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi), GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0),
                  QImage::Format_RGB32, releaseSample, held);
}

VideoRenderer::VideoRenderer(QWidget *parent) : QWidget(parent), m_alive(std::make_shared<std::atomic<bool>>(true))
{
    Engine::init();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoRenderer::~VideoRenderer()
{
    *m_alive = false;
    detach();
}

void VideoRenderer::setSource(const std::shared_ptr<MediaStream> &stream)
{
    detach();
    m_stream = stream;
    if (!stream || stream->videoTracks().isEmpty()) {
        update();
        return;
    }
    m_track = stream->videoTracks().first();
    GstElement *bin = gst_bin_new(nullptr);
    // A received track's frames are converted on its decoder's thread, a hand-off less per frame: the
    // conversion is a small part of a decoding, the sink drops rather than waits, and the sound has threads
    // of its own. A capture's thread also feeds its encoders, so its frames are handed to a queue that drops
    // them when the conversion falls behind.
    GstElement *q = nullptr;
    if (!m_track->remote()) {
        q = gst_element_factory_make("queue", nullptr);
        g_object_set(q, "leaky", 2, "max-size-buffers", 2u, nullptr);
    }
    GstElement *conv = gst_element_factory_make("videoconvert", nullptr);
    GstElement *cf = gst_element_factory_make("capsfilter", nullptr);
    // Formats the frame conversion reads; a track in one of them passes the videoconvert untouched, so
    // that a frame is converted once, at the size it is shown.
    GstCaps *caps = gst_caps_from_string("video/x-raw,format={I420,YV12,NV12,NV21,YUY2,UYVY,BGRx,BGRA,RGBx,RGBA}");
    g_object_set(cf, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(bin), conv, cf, sink, nullptr);
    gst_element_link_many(conv, cf, sink, nullptr);
    if (q) {
        gst_bin_add(GST_BIN(bin), q);
        gst_element_link(q, conv);
    }
    GstPad *qs = gst_element_get_static_pad(q ? q : conv, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", qs));
    gst_object_unref(qs);
    GstAppSinkCallbacks cb{};
    cb.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        auto *ctx = static_cast<SinkCtx *>(data);
        GstSample *sample = gst_app_sink_pull_sample(s);
        if (!sample)
            return GST_FLOW_OK;
        GstVideoInfo vi;
        if (!*ctx->alive || !gst_video_info_from_caps(&vi, gst_sample_get_caps(sample))) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        const QSize video(GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi));
        if (!ctx->renderer->wanted()) {
            // Nobody shows it (a hidden or covered seat whose sound plays on): counted, not converted; the
            // last picture stays for a view that comes back, the spare ones go.
            gst_sample_unref(sample);
            ctx->pictures = {};
            if (*ctx->alive)
                ctx->renderer->frame(QImage(), video);
            return GST_FLOW_OK;
        }
        const QSize size = ctx->renderer->convertedSize(video);
        QImage img = size == video && GST_VIDEO_INFO_FORMAT(&vi) == GST_VIDEO_FORMAT_BGRx
                         ? wrappedFrame(sample, vi)
                         : converted(ctx->converter, ctx->pictures, sample, vi, size);
        gst_sample_unref(sample);
        if (!img.isNull() && *ctx->alive)
            ctx->renderer->frame(std::move(img), video);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, new SinkCtx{this, m_alive}, [](gpointer d) { delete static_cast<SinkCtx *>(d); });
    m_bin = bin;
    m_teePad = m_track->addBranch(bin);
}

void VideoRenderer::detach()
{
    if (m_track && m_bin)
        m_track->removeBranch(m_teePad, m_bin); // stops the branch and waits out a frame in it: none arrives afterwards
    m_bin = nullptr;
    m_teePad = nullptr;
    m_track.reset();
    m_stream.reset();
}

void VideoRenderer::frame(QImage image, QSize video)
{
    ++m_frames;
    if (frameObserver && !image.isNull())
        frameObserver(image);
    bool resized = false;
    {
        QMutexLocker g(&m_lock);
        resized = video != m_imageVideoSize;
        // A frame that was not converted keeps the last picture, unless the video changed size under it.
        if (!image.isNull() || resized)
            m_image = std::move(image);
        m_imageVideoSize = video;
    }
    // The UI thread hears of a new size, and of frames only while this widget paints them itself: views
    // over it read the last frame on their own clock.
    if (resized || (m_painting && !m_updatePending.exchange(true))) {
        auto alive = m_alive;
        QMetaObject::invokeMethod(this, [this, alive] {
            if (!*alive)
                return;
            m_updatePending = false;
            QSize size;
            {
                QMutexLocker g(&m_lock);
                size = m_imageVideoSize;
            }
            if (size != m_videoSize) {
                m_videoSize = size;
                if (onResize)
                    onResize();
            }
            update();
        }, Qt::QueuedConnection);
    }
}

void VideoRenderer::setViewBox(const void *view, const QSize &box, bool cover)
{
    std::lock_guard g(m_viewLock);
    if (box.isEmpty())
        m_views.remove(view);
    else
        m_views.insert(view, ViewBox{box, cover});
}

QSize VideoRenderer::convertedSize(const QSize &video) const
{
    if (video.isEmpty())
        return video;
    double k = 0;
    {
        std::lock_guard g(m_viewLock);
        if (m_views.isEmpty())
            return video;
        for (const ViewBox &v : m_views) {
            const double kw = double(v.box.width()) / video.width(), kh = double(v.box.height()) / video.height();
            k = std::max(k, v.cover ? std::max(kw, kh) : std::min(kw, kh));
        }
    }
    if (!(k > 0) || k >= 1)
        return video;
    // Rounded up, so that a view never scales the picture up by a pixel.
    const int w = std::clamp(int(std::ceil(video.width() * k - 1e-6)), 1, video.width());
    const int h = std::clamp(int(std::ceil(video.height() * k - 1e-6)), 1, video.height());
    return {w, h};
}

void VideoRenderer::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (isVisible())
        setViewBox(this, size(), false);
}

void VideoRenderer::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    m_painting = true;
    setViewBox(this, size(), false);
    update();
}

void VideoRenderer::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    m_painting = false;
    setViewBox(this, {}, false);
}

bool VideoRenderer::wanted() const
{
    if (m_painting || frameObserver || monotonicMs() - m_askedMs < kAskedKeepsMs)
        return true;
    std::lock_guard g(m_viewLock);
    return !m_views.isEmpty();
}

QImage VideoRenderer::lastFrame() const
{
    m_askedMs = monotonicMs();
    QMutexLocker g(&m_lock);
    return m_image;
}

void VideoRenderer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QImage img = lastFrame();
    if (img.isNull() || !m_track)
        return;
    QSize s = img.size().scaled(size(), Qt::KeepAspectRatio);
    QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    if (mirror)
        img = img.mirrored(true, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, img);
}

} // namespace media
