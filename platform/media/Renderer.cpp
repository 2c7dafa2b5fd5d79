// Video renderer: an appsink branch on the shown track, painted into a Qt widget.
#include "Media.h"

#include <QMetaObject>
#include <QPainter>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace media {

namespace {
struct SinkCtx
{
    VideoRenderer *renderer;
    std::shared_ptr<std::atomic<bool>> alive;
};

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
} // namespace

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
    GstElement *q = gst_element_factory_make("queue", nullptr);
    g_object_set(q, "leaky", 2, "max-size-buffers", 2u, nullptr);
    GstElement *conv = gst_element_factory_make("videoconvert", nullptr);
    GstElement *cf = gst_element_factory_make("capsfilter", nullptr);
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(cf, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(bin), q, conv, cf, sink, nullptr);
    gst_element_link_many(q, conv, cf, sink, nullptr);
    GstPad *qs = gst_element_get_static_pad(q, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", qs));
    gst_object_unref(qs);
    GstAppSinkCallbacks cb{};
    cb.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        auto *ctx = static_cast<SinkCtx *>(data);
        GstSample *sample = gst_app_sink_pull_sample(s);
        if (!sample)
            return GST_FLOW_OK;
        GstVideoInfo vi;
        auto *held = new HeldSample{sample, {}};
        if (!gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)) || !gst_buffer_map(gst_sample_get_buffer(sample), &held->map, GST_MAP_READ)) {
            gst_sample_unref(sample);
            delete held;
            return GST_FLOW_OK;
        }
        // The picture reads the decoded frame in place (read-only: a write would copy it); the frame goes
        // back to its pool once the last copy of the picture is gone.
        QImage img(static_cast<const uchar *>(held->map.data), GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi),
                   GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0), QImage::Format_RGB32, releaseSample, held);
        if (*ctx->alive)
            ctx->renderer->frame(std::move(img));
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, new SinkCtx{this, m_alive}, [](gpointer d) { delete static_cast<SinkCtx *>(d); });
    m_bin = bin;
    m_teePad = m_track->addBranch(bin);
}

void VideoRenderer::detach()
{
    if (m_track && m_bin)
        m_track->removeBranch(m_teePad, m_bin); // joins the branch's thread: no frame arrives afterwards
    m_bin = nullptr;
    m_teePad = nullptr;
    m_track.reset();
    m_stream.reset();
}

void VideoRenderer::frame(QImage image)
{
    ++m_frames;
    if (frameObserver)
        frameObserver(image);
    bool resized = false;
    {
        QMutexLocker g(&m_lock);
        resized = image.size() != m_image.size();
        m_image = std::move(image);
    }
    if (resized || !m_updatePending.exchange(true)) {
        auto alive = m_alive;
        QMetaObject::invokeMethod(this, [this, alive, resized] {
            if (!*alive)
                return;
            m_updatePending = false;
            QSize size;
            {
                QMutexLocker g(&m_lock);
                size = m_image.size();
            }
            if (size != m_videoSize) {
                m_videoSize = size;
                if (onResize)
                    onResize();
            }
            (void)resized;
            update();
        }, Qt::QueuedConnection);
    }
}

QImage VideoRenderer::lastFrame() const
{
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
