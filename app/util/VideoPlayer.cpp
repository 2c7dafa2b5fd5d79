/*
 * Plays a file or network video through a GStreamer playbin and reports its state as a VideoValue.
 * Streaming threads leave the newest picture and the video size in a mutex-guarded Shared and
 * queue calls to the UI thread, where bus messages drive initialisation, looping, buffering and
 * errors. Operations return tasks backed by Op results, which those messages or a timer finish.
 * initialize() has to succeed before play, pause and seek are accepted; looping, volume and speed
 * may be set earlier and take effect then. release() ends everything and fails whatever still
 * waits.
 */
#include "util/VideoPlayer.h"

#include "media/Media.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

// The longest a seekTo() caller waits: when the pipeline has not reported the seek done by then,
// the timer finishes it.
constexpr int kSeekWaitMs = 400;
// How long loaded media may go without a known duration before it is initialised with a duration
// of 0.
constexpr int kNoDurationMs = 1500;
constexpr int kPositionMs = 100;
// A view zoomed far in scales the picture up itself: converting at that size would cost more than it shows.
constexpr int kMostUpscale = 2;

// Bits of playbin's "flags" property. Native video keeps playbin from adding its own converters,
// since the sink bin built below converts. The text bit is left out, so no subtitles are drawn.
enum PlayFlags { kVideo = 1 << 0, kAudio = 1 << 1, kSoftVolume = 1 << 4, kNativeVideo = 1 << 6 };

// What the streaming threads hand to the player. The player lets go of `owner` before it stops the pipeline,
// so nothing is posted to it once it is gone.
struct Shared
{
    QMutex lock;
    // Read and cleared only under the lock: a streaming thread that sees it set can post to it
    // before _stop() gets to clear it.
    QObject *owner = nullptr;
    QImage latest;
    QSize video; // the decoded picture's size
    // True while a frame call is queued, so a slow UI thread has one such call waiting rather than
    // one for each picture.
    std::atomic<bool> framePending{false};
};

// The converted frame as a picture, read in place; the buffer goes back to its pool with the last copy.
QImage wrapped(GstSample *sample)
{
    GstVideoInfo vi;
    if (!gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)) || GST_VIDEO_INFO_FORMAT(&vi) != GST_VIDEO_FORMAT_BGRx)
        return {};
    return media::wrappedFrame(sample, vi);
}

// A playbin whose pictures are converted and scaled once, on the streaming thread, to the size the view paints
// them at, and handed to the UI thread as pictures. Converting first and scaling the converted picture takes
// about a fifth less time than one element doing both (whose general path works line by line).
class GstVideoPlayer : public VideoPlayer
{
public:
    // No pipeline is made here; that waits for initialize(), so an unused player costs no decoder.
    GstVideoPlayer(Kind kind, const QString &source) : VideoPlayer(kind, source), m_shared(std::make_shared<Shared>())
    {
        m_shared->owner = this;
        m_seekTimer.setSingleShot(true);
        connect(&m_seekTimer, &QTimer::timeout, this, [this] { _seekDone(); });
        m_positionTimer.setInterval(kPositionMs);
        connect(&m_positionTimer, &QTimer::timeout, this, [this] { _position(); });
    }

    ~GstVideoPlayer() override { _stop(); }

    QCoro::Task<void> initialize() override
    {
        if (m_released)
            return wait(_refused());
        if (value().initialized)
            return completed();
        auto op = pending();
        // Each caller gets its own result. Calls made while the media loads join the list, and
        // _ready() or _fail() settles them together. It is appended before building so that a
        // failed build reaches this caller too.
        m_inits.append(op);
        if (!m_pipeline && !_build())
            _fail(QStringLiteral("no player"));
        return wait(op);
    }

    QCoro::Task<void> setLooping(bool looping) override
    {
        if (m_released)
            return wait(_refused());
        const bool changed = looping != value().looping;
        // Stored before the seek, because _seek() reads it to choose the segment flag. Before
        // initialisation it is only stored, and _ready() makes the seek.
        change([&](VideoValue &v) { v.looping = looping; });
        // The segment the pipeline plays decides how its end is told: a looping one ends in a segment-done.
        if (changed && value().initialized)
            _seek(_now(), GST_SEEK_FLAG_ACCURATE);
        return completed();
    }

    QCoro::Task<void> setVolume(double volume) override
    {
        if (m_released)
            return wait(_refused());
        // Out-of-range values are pulled in, so 1.5 is stored as 1.0. Without a pipeline the value
        // is kept and _build() passes it on.
        const double clamped = std::clamp(volume, 0.0, 1.0);
        if (m_pipeline)
            g_object_set(m_pipeline, "volume", clamped, nullptr);
        change([&](VideoValue &v) { v.volume = clamped; });
        return completed();
    }

    QCoro::Task<void> setPlaybackSpeed(double speed) override
    {
        if (m_released)
            return wait(_refused());
        // Written as a negation so that NaN is refused along with zero and negative speeds.
        if (!(speed > 0))
            return wait(_refused(QStringLiteral("invalid speed")));
        const bool changed = speed != value().speed;
        change([&](VideoValue &v) { v.speed = speed; });
        if (changed && value().initialized)
            _seek(_now(), GST_SEEK_FLAG_ACCURATE);
        return completed();
    }

    QCoro::Task<void> play() override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        // Remembers the wish to play: while buffering, the state is left alone here and the
        // buffering message starts playback once it reaches 100 percent.
        m_wantPlay = true;
        // After the end the pipeline rests at the last picture, so playing again has to go back to
        // the start first.
        if (m_ended) {
            m_ended = false;
            _seek(0, GST_SEEK_FLAG_KEY_UNIT);
        }
        if (!m_buffering)
            gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        m_positionTimer.start();
        return completed();
    }

    QCoro::Task<void> pause() override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        // Cleared so that a buffering message arriving later does not start playback again.
        m_wantPlay = false;
        // Paused, the pipeline decodes nothing.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_positionTimer.stop();
        // The timer no longer polls, so the position is read once more to report where playback
        // stopped.
        _position();
        return completed();
    }

    QCoro::Task<void> seekTo(qint64 ms) override
    {
        if (m_released || !value().initialized)
            return wait(_refused());
        // A newer seek replaces the one still waiting, which counts as done.
        if (m_seek)
            done(m_seek);
        // Settled by _seekDone(), from the pipeline's async-done message or from the timer,
        // whichever comes first.
        m_seek = pending();
        auto op = m_seek;
        // Otherwise a play() after this seek would still take the video as ended and jump to 0.
        m_ended = false;
        _seek(std::max<qint64>(ms, 0), GST_SEEK_FLAG_ACCURATE);
        m_seekTimer.start(kSeekWaitMs);
        return wait(op);
    }

    void release() override
    {
        if (m_released)
            return;
        // Set first: later calls are refused, queued messages are ignored, and a second release()
        // does not schedule another deletion.
        m_released = true;
        m_seekTimer.stop();
        m_positionTimer.stop();
        _stop();
        // Callers still waiting get an exception instead of hanging on a pipeline that is gone.
        for (const auto &op : std::exchange(m_inits, {}))
            failed(op, QStringLiteral("player released"));
        if (m_seek)
            failed(std::exchange(m_seek, nullptr), QStringLiteral("player released"));
        // Deferred, because release() may be called from a handler of one of this object's own
        // signals.
        deleteLater();
    }

    QImage frame() const override
    {
        QMutexLocker g(&m_shared->lock);
        return m_shared->latest;
    }

    void setShownSize(const QSize &size) override
    {
        QSize s = size;
        const QSize video = value().size;
        // Width and height are bounded separately. For a 640x360 video the bound is 1280x720, so a
        // 1920x1080 view gets 1280x720 pictures and a 1920x600 view gets 1280x600.
        if (!s.isEmpty() && !video.isEmpty())
            s = s.boundedTo(video * kMostUpscale);
        // Without a filter the size is not remembered either, so the same size asked for again
        // after the build is still applied.
        if (s == m_shown || !m_filter)
            return;
        m_shown = s;
        // An empty size leaves width and height open and the video keeps its own. With a size,
        // square pixels are demanded too; otherwise the scaler could keep the proportions by
        // negotiating another pixel shape.
        GstCaps *caps = s.isEmpty() ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr)
                                    : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                                          s.width(), "height", G_TYPE_INT, s.height(), "pixel-aspect-ratio",
                                                          GST_TYPE_FRACTION, 1, 1, nullptr);
        // The converter takes the new size at its next frame.
        g_object_set(m_filter, "caps", caps, nullptr);
        // The property holds its own reference, so this one is given back.
        gst_caps_unref(caps);
    }

private:
    // Builds playbin with a sink bin of convert, scale, filter and appsink, then starts loading.
    // False means an element could not be made, and nothing is kept.
    bool _build()
    {
        media::Engine::init();
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement *scale = gst_element_factory_make("videoscale", nullptr);
        m_filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        if (!m_pipeline || !convert || !scale || !m_filter || !sink) {
            // New elements carry a floating reference; sinking it first makes the unref that
            // follows free them properly.
            for (GstElement *e : {m_pipeline, convert, scale, m_filter, sink})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            m_pipeline = m_filter = nullptr;
            return false;
        }
        // The player owns this reference and gives it up in _stop(). The filter belongs to the
        // bin, so m_filter is a borrowed pointer valid only as long as the pipeline.
        gst_object_ref_sink(m_pipeline);
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        g_object_set(m_filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Late pictures are dropped upstream rather than converted to be thrown away.
        g_object_set(sink, "sync", TRUE, "qos", TRUE, "max-buffers", 1u, "enable-last-sample", FALSE, nullptr);
        GstElement *bin = gst_bin_new(nullptr);
        gst_bin_add_many(GST_BIN(bin), convert, scale, m_filter, sink, nullptr);
        gst_element_link_many(convert, scale, m_filter, sink, nullptr);
        // The bin needs a sink pad of its own for playbin to link to; the ghost pad forwards to
        // the converter's input, where the probe sees the size before any scaling.
        GstPad *in = gst_element_get_static_pad(convert, "sink");
        // Each callback owns a heap copy of the shared pointer, freed by its destroy function, so
        // Shared outlives the player for as long as a streaming thread may use it.
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstVideoPlayer::_caps, new std::shared_ptr<Shared>(m_shared),
                          [](gpointer d) { delete static_cast<std::shared_ptr<Shared> *>(d); });
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
        gst_object_unref(in);
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink *s, gpointer d) { return _sample(gst_app_sink_pull_sample(s), d); };
        // The preroll picture arrives while paused, so a first frame can be shown before playback
        // starts.
        cb.new_preroll = [](GstAppSink *s, gpointer d) { return _sample(gst_app_sink_pull_preroll(s), d); };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, new std::shared_ptr<Shared>(m_shared),
                                   [](gpointer d) { delete static_cast<std::shared_ptr<Shared> *>(d); });

        // A path goes through fromLocalFile so that characters such as spaces or '#' are encoded
        // rather than read as URL syntax.
        const QUrl url = kind() == Kind::file ? QUrl::fromLocalFile(source()) : QUrl(source());
        g_object_set(m_pipeline, "uri", url.toEncoded().constData(), "video-sink", bin, "audio-sink",
                     media::MediaDevices::instance().createAudioSink(), "flags", kVideo | kAudio | kSoftVolume | kNativeVideo,
                     "volume", value().volume, nullptr);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        // A sync handler runs in whichever thread posts the message, hence the hand-over to the UI
        // thread in _bus().
        gst_bus_set_sync_handler(bus, &GstVideoPlayer::_bus, new std::shared_ptr<Shared>(m_shared),
                                 [](gpointer d) { delete static_cast<std::shared_ptr<Shared> *>(d); });
        gst_object_unref(bus);
        // PAUSED loads the media up to its first picture without playing; the async-done message
        // then leads to _ready(). An immediate failure is reported from the event loop, after this
        // call has returned.
        if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            QTimer::singleShot(0, this, [this] { _fail(QStringLiteral("invalid media")); });
        return true;
    }

    // Called by release() and again by the destructor; the second time there is no pipeline left
    // and it returns early.
    void _stop()
    {
        {
            // The lock is held only for this line. Stopping the pipeline waits for its streaming
            // threads, and one of them inside _sample() may need the same lock, so holding it
            // across the state change could deadlock.
            QMutexLocker g(&m_shared->lock);
            m_shared->owner = nullptr;
        }
        if (!m_pipeline)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = m_filter = nullptr;
        // Cleared only after the pipeline has stopped, since a streaming thread could store
        // another picture until then.
        QMutexLocker g(&m_shared->lock);
        m_shared->latest = QImage();
    }

    // Streaming thread: the decoded picture's size, from the converter's input.
    static GstPadProbeReturn _caps(GstPad *, GstPadProbeInfo *info, gpointer d)
    {
        GstEvent *e = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(e) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps *caps = nullptr;
        gst_event_parse_caps(e, &caps);
        GstVideoInfo vi;
        if (caps && gst_video_info_from_caps(&vi, caps)) {
            Shared &s = **static_cast<std::shared_ptr<Shared> *>(d);
            QMutexLocker g(&s.lock);
            s.video = QSize(GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi));
        }
        return GST_PAD_PROBE_OK;
    }

    // Streaming thread: keeps the picture and tells the player once until it has looked.
    static GstFlowReturn _sample(GstSample *sample, gpointer d)
    {
        // The pull gives null when the sink has ended or stopped; that is no error for the stream.
        if (!sample)
            return GST_FLOW_OK;
        const std::shared_ptr<Shared> &s = *static_cast<std::shared_ptr<Shared> *>(d);
        QImage img = wrapped(sample);
        gst_sample_unref(sample);
        if (img.isNull())
            return GST_FLOW_OK;
        // Held while posting, so the owner cannot be cleared between the test and the call.
        QMutexLocker g(&s->lock);
        s->latest = std::move(img);
        // If three pictures arrive before the UI thread looks, one call is queued and `latest`
        // holds the third.
        if (s->owner && !s->framePending.exchange(true)) {
            QMetaObject::invokeMethod(s->owner, [owner = s->owner, s] {
                // Reset before the frame is handled, so a picture arriving meanwhile queues a new
                // call instead of going unnoticed.
                s->framePending = false;
                static_cast<GstVideoPlayer *>(owner)->_frameCame();
            }, Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }

    // Streaming threads: what the player acts on goes to the UI thread; the rest is dropped here.
    static GstBusSyncReply _bus(GstBus *, GstMessage *m, gpointer d)
    {
        const std::shared_ptr<Shared> &s = *static_cast<std::shared_ptr<Shared> *>(d);
        switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_SEGMENT_DONE:
        case GST_MESSAGE_ASYNC_DONE:
        case GST_MESSAGE_DURATION_CHANGED:
        case GST_MESSAGE_BUFFERING:
        case GST_MESSAGE_STATE_CHANGED:
            break;
        default:
            return GST_BUS_DROP; // the bus frees what is dropped
        }
        // Freed with the call, also when the player is gone before the call runs.
        std::shared_ptr<GstMessage> kept(gst_message_ref(m), gst_message_unref);
        QMutexLocker g(&s->lock);
        if (s->owner)
            QMetaObject::invokeMethod(s->owner, [owner = s->owner, kept] { static_cast<GstVideoPlayer *>(owner)->_message(kept.get()); },
                                      Qt::QueuedConnection);
        // Each message has been queued or is not wanted, so none is left to pile up on a bus that
        // nothing reads.
        return GST_BUS_DROP;
    }

    void _frameCame()
    {
        // The size is copied out and the lock released before the change is announced: a listener
        // that calls frame() takes the same non-recursive mutex and would block for good.
        QSize video;
        {
            QMutexLocker g(&m_shared->lock);
            video = m_shared->video;
        }
        if (video != value().size && !video.isEmpty())
            change([&](VideoValue &v) { v.size = video; });
        countFrame();
    }

    void _message(GstMessage *m)
    {
        // Messages queued before release() can still be delivered until the object is deleted.
        if (m_released || !m_pipeline)
            return;
        switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_ERROR: {
            GError *err = nullptr;
            gst_message_parse_error(m, &err, nullptr);
            const QString text = err && err->message ? QString::fromUtf8(err->message) : QString();
            if (err)
                g_error_free(err);
            _fail(text.isEmpty() ? QStringLiteral("playback failed") : text);
            break;
        }
        case GST_MESSAGE_SEGMENT_DONE:
            // Round again without a flush: the sinks play on into the next segment as into more of the same
            // stream. A flushing seek from the end, while playing, now and then left the pipeline waiting for
            // good on its first picture.
            if (value().looping) {
                _seek(0, GST_SEEK_FLAG_KEY_UNIT, false);
                break;
            }
            // Looping was switched off after this segment began, so its end counts as the end of
            // the video.
            [[fallthrough]];
        case GST_MESSAGE_EOS:
            // A looping video can also end this way when the segment flag was not in force; it
            // then restarts with a flushing seek.
            if (value().looping) {
                _seek(0, GST_SEEK_FLAG_KEY_UNIT);
            } else {
                m_ended = true;
                // Cleared so that a late buffering message does not set the ended video playing.
                m_wantPlay = false;
                gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
                m_positionTimer.stop();
            }
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Only the pipeline's own message means that all its sinks have a picture; child
            // elements may post theirs earlier.
            if (GST_MESSAGE_SRC(m) != GST_OBJECT(m_pipeline))
                break;
            // This message follows the first load and later flushing seeks alike, so the steps
            // below must bear being repeated.
            m_loaded = true;
            _ready(false);
            if (!value().initialized)
                QTimer::singleShot(kNoDurationMs, this, [this] { _ready(true); });
            _position();
            _seekDone();
            break;
        case GST_MESSAGE_DURATION_CHANGED: {
            gint64 d = 0;
            // GStreamer counts in nanoseconds: 12500000000 becomes 12500 ms. An unknown duration
            // leaves the old value.
            if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &d) && d > 0)
                change([&](VideoValue &v) { v.duration = d / GST_MSECOND; });
            break;
        }
        case GST_MESSAGE_BUFFERING: {
            // A stream plays on once enough of it is in.
            gint percent = 100;
            gst_message_parse_buffering(m, &percent);
            // The pause below leaves m_wantPlay set, so playback resumes by itself at 100 percent.
            // If the user has paused, only the flag is updated.
            m_buffering = percent < 100;
            if (m_wantPlay)
                gst_element_set_state(m_pipeline, m_buffering ? GST_STATE_PAUSED : GST_STATE_PLAYING);
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
            if (GST_MESSAGE_SRC(m) == GST_OBJECT(m_pipeline)) {
                GstState old, now, next;
                gst_message_parse_state_changed(m, &old, &now, &next);
                // `playing` follows the state the pipeline reached, not the one asked for, so it
                // turns false during a buffering pause.
                change([&](VideoValue &v) { v.playing = now == GST_STATE_PLAYING; });
            }
            break;
        default:
            break;
        }
    }

    qint64 _now() const
    {
        gint64 pos = 0;
        if (m_pipeline && gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &pos) && pos >= 0)
            return pos / GST_MSECOND;
        // The query can fail while the pipeline loads or seeks; the last known position then
        // stands in, rather than a jump to 0.
        return value().position;
    }

    void _position()
    {
        if (!m_pipeline)
            return;
        const qint64 ms = _now();
        change([&](VideoValue &v) { v.position = ms; });
    }

    // Speed and looping travel with the seek, which is why changing either one seeks to the
    // current position.
    void _seek(qint64 ms, GstSeekFlags how, bool flush = true)
    {
        if (!m_pipeline)
            return;
        int flags = how;
        if (flush)
            flags |= GST_SEEK_FLAG_FLUSH;
        if (value().looping)
            flags |= GST_SEEK_FLAG_SEGMENT;
        // The end stays as it was. With ms 2000 and speed 1.5, playback continues from 2000000000
        // ns at one and a half times the rate.
        gst_element_seek(m_pipeline, value().speed, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET, ms * GST_MSECOND,
                         GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        // Without a flush, what is queued still plays first: the position follows the sinks.
        if (flush)
            change([&](VideoValue &v) { v.position = ms; });
    }

    // Gives an operation that has already failed, so that awaiting it throws at once and refusals
    // reach callers the same way as later failures.
    std::shared_ptr<Op> _refused(const QString &why = QStringLiteral("player not ready"))
    {
        auto op = pending();
        failed(op, why);
        return op;
    }

    // Initialised once the media is loaded and its duration known; `anyway` also without a duration.
    void _ready(bool anyway)
    {
        // Both async-done and the delayed call get here; whichever initialises first makes the
        // other do nothing.
        if (value().initialized || !m_loaded || m_released)
            return;
        gint64 d = 0;
        const qint64 duration = gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &d) && d > 0 ? d / GST_MSECOND : 0;
        if (duration == 0 && !anyway)
            return;
        QSize video;
        {
            QMutexLocker g(&m_shared->lock);
            video = m_shared->video;
        }
        change([&](VideoValue &v) {
            v.initialized = true;
            v.duration = duration;
            if (!video.isEmpty())
                v.size = video;
        });
        // A speed or looping set before loading has not reached the pipeline yet; this seek
        // applies it from the start.
        if (value().speed != 1.0 || value().looping)
            _seek(0, GST_SEEK_FLAG_ACCURATE);
        for (const auto &op : std::exchange(m_inits, {}))
            done(op);
    }

    // Also used for errors during playback, when no initialisation waits and only the error value
    // changes.
    void _fail(const QString &why)
    {
        change([&](VideoValue &v) { v.error = why; });
        for (const auto &op : std::exchange(m_inits, {}))
            failed(op, why);
    }

    void _seekDone()
    {
        m_seekTimer.stop();
        // Emptied as it is finished, so a timer and a message that both arrive settle the seek
        // once.
        if (m_seek)
            done(std::exchange(m_seek, nullptr));
    }

    std::shared_ptr<Shared> m_shared;
    GstElement *m_pipeline = nullptr;
    GstElement *m_filter = nullptr;
    QTimer m_seekTimer;
    QTimer m_positionTimer;
    QList<std::shared_ptr<Op>> m_inits;
    std::shared_ptr<Op> m_seek;
    QSize m_shown;
    // Set at the first async-done; a duration alone does not make the player ready.
    bool m_loaded = false;
    bool m_wantPlay = false;
    bool m_buffering = false;
    bool m_ended = false;
};

} // namespace

VideoPlayer::VideoPlayer(Kind kind, QString source, QObject *parent)
    : QObject(parent), m_kind(kind), m_source(std::move(source))
{
}

VideoPlayer *VideoPlayer::file(const QString &path)
{
    // An installed factory takes the place of the GStreamer player, here and in network().
    if (factory)
        return factory(Kind::file, path);
    return new GstVideoPlayer(Kind::file, path);
}

VideoPlayer *VideoPlayer::network(const QString &url)
{
    if (factory)
        return factory(Kind::network, url);
    return new GstVideoPlayer(Kind::network, url);
}

std::shared_ptr<VideoPlayer::Op> VideoPlayer::pending() { return std::make_shared<Op>(); }

void VideoPlayer::done(const std::shared_ptr<Op> &op)
{
    if (op)
        op->finish();
}

void VideoPlayer::failed(const std::shared_ptr<Op> &op, const QString &why)
{
    // An operation settled earlier keeps its outcome; storing an error in it now would change what
    // a waiter not yet resumed gets.
    if (!op || op->done)
        return;
    // Stored before finish(), because waiters read the error when they resume.
    op->error = std::make_exception_ptr(VideoError(why));
    op->finish();
}

// Holds the operation by value, so it lives until the waiter has resumed even after the player
// drops its own pointer.
QCoro::Task<void> VideoPlayer::wait(std::shared_ptr<Op> op)
{
    Op::Awaiter waiting{op};
    co_await waiting;
}

QCoro::Task<void> VideoPlayer::completed()
{
    co_return;
}

void VideoPlayer::setValue(const VideoValue &v)
{
    // Equal values are not announced, so a position poll that finds the same millisecond causes no
    // signal.
    if (v == m_value)
        return;
    m_value = v;
    emit changed();
}

void VideoPlayer::countFrame()
{
    // Counted before the signal, so listeners already see the new number.
    ++m_frames;
    emit frameChanged();
}
