// Engine settings, devices, local capture and tracks.
#include "FrameHook.h"
#include "Media.h"
#include "SoundOut.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <cmath>
#include <cstdlib>
#include <openssl/crypto.h>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace media {

namespace {
// -1 means undecided: loopbackOnly then reads the environment once and keeps the answer. A call to
// setLoopbackOnly before that takes precedence over the variable.
std::atomic<int> g_loopback{-1};
QString g_codec = QStringLiteral("VP8");
// Written by the starter thread before it sets g_ready under the lock, so code that has been
// through Engine::init reads the final value.
bool g_pulse = false;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Guards the registry, which maps track ids to weak pointers: being listed there doesn't keep a
// track alive, and a track's destructor takes its entry out.
std::mutex g_registryLock;
QHash<QString, std::weak_ptr<MediaTrack>> &registry()
{
    static QHash<QString, std::weak_ptr<MediaTrack>> r;
    return r;
}

// Reads a size or rate constraint given as a plain number or as a map, where "ideal" is preferred
// to "exact". A map of ideal 24 gives 24, while a missing key, a zero or a negative number gives
// the fallback.
int idealOf(const QVariantMap &video, const char *key, int fallback)
{
    const QVariant v = video.value(QLatin1String(key));
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        const QVariant x = m.contains(QStringLiteral("ideal")) ? m.value(QStringLiteral("ideal")) : m.value(QStringLiteral("exact"));
        if (x.canConvert<int>() && x.toInt() > 0)
            return x.toInt();
    } else if (v.canConvert<int>() && v.toInt() > 0) {
        return v.toInt();
    }
    return fallback;
}

// Turns a missing plug-in into an exception, so the pipeline code needn't test each element. The
// element comes back with a floating reference, which the bin it is added to takes over.
GstElement *make(const char *factory)
{
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e)
        throw MediaError(QStringLiteral("NotSupportedError"), QStringLiteral("missing GStreamer element %1").arg(QLatin1String(factory)));
    return e;
}

} // namespace

// ---- engine ----

namespace {
// The engine starts on a thread of its own: the plug-in registry (a second or more on a first start), the
// sound server probe, then the WebRTC plug-ins and the process's DTLS certificate (an RSA key), which the
// first peer otherwise waits for before its first offer. Callers wait only for the first part.
std::thread g_starter;
std::mutex g_readyLock;
std::condition_variable g_readyChanged;
bool g_ready = false;

// Registered with both the C library and Qt, so it can run twice; the joinable test makes the
// second run do nothing.
void joinStarter()
{
    if (g_starter.joinable())
        g_starter.join();
}

void startEngine()
{
    // OpenSSL's own exit clean-up must run after the warm-up has finished: initialise it first, so that our
    // exit handler (registered later) runs before it and waits for the key.
    OPENSSL_init_crypto(0, nullptr);
    std::atexit(joinStarter);
    // Exit handlers registered later run before ours and may already tear OpenSSL down; the application's
    // end comes before all of them.
    qAddPostRoutine(joinStarter);
    g_starter = std::thread([] {
        gst_init(nullptr, nullptr);
        // Played sound goes to the sound server when one answers; otherwise it is dropped in time.
        if (GstElement *probe = gst_element_factory_make("pulsesink", nullptr)) {
            // Going to READY makes pulsesink connect to the server, so success here means that one
            // answered. The element must be back in NULL before its last reference is dropped.
            g_pulse = gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            gst_element_set_state(probe, GST_STATE_NULL);
            gst_object_unref(probe);
        }
        {
            // The flag changes under the lock so that a caller in init can't test it, find it
            // false and then miss the notification before it starts to wait.
            std::lock_guard lock(g_readyLock);
            g_ready = true;
        }
        g_readyChanged.notify_all();
        // Creating an element loads its plug-in, and that is the only purpose here: the elements
        // are discarded at once. Waiters were released above and don't pay for this.
        for (const char *factory : {"webrtcbin", "dtlsdec"})
            if (GstElement *e = gst_element_factory_make(factory, nullptr))
                gst_object_unref(gst_object_ref_sink(e));
    });
}
} // namespace

void Engine::start()
{
    // Returns without waiting for the thread, so it can be called early to get a head start.
    // Repeated calls, init's included, start nothing new.
    static std::once_flag once;
    std::call_once(once, startEngine);
}

void Engine::init()
{
    start();
    std::unique_lock lock(g_readyLock);
    // The predicate covers both a start that finished before this call and spurious wake-ups.
    g_readyChanged.wait(lock, [] { return g_ready; });
}

void Engine::setLoopbackOnly(bool on) { g_loopback = on ? 1 : 0; }
bool Engine::loopbackOnly()
{
    if (g_loopback < 0)
        g_loopback = qEnvironmentVariable("ZOMLY_MEDIA_LOOPBACK") == QLatin1String("1") ? 1 : 0;
    return g_loopback == 1;
}
// Matched without regard to case, and whatever isn't H264 falls back to VP8: "h264" gives H264,
// "av1" gives VP8.
void Engine::setVideoCodec(const QString &codec) { g_codec = codec.toUpper() == QLatin1String("H264") ? QStringLiteral("H264") : QStringLiteral("VP8"); }
QString Engine::videoCodec() { return g_codec; }

// ---- system devices ----

struct SystemDeviceProvider::Impl
{
    GstDeviceMonitor *monitor = nullptr;
};

namespace {
// Reads one string property of a device; empty when the device has no properties, lacks this one
// or holds it as another type.
QString deviceProp(GstDevice *dev, const char *key)
{
    QString out;
    if (GstStructure *props = gst_device_get_properties(dev)) {
        if (const gchar *v = gst_structure_get_string(props, key))
            out = QString::fromUtf8(v);
        gst_structure_free(props);
    }
    return out;
}

// The id is worked out afresh on each enumeration and compared with ids handed out earlier, so the
// order of these attempts matters: changing it would stop stored ids from matching. The display
// name is the last resort.
QString deviceIdOf(GstDevice *dev)
{
    // Pulse devices carry their sink or source name; cameras their node path.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(dev), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(dev, "internal-name", &name, nullptr);
        QString id = QString::fromUtf8(name ? name : "");
        g_free(name);
        if (!id.isEmpty())
            return id;
    }
    for (const char *k : {"object.path", "api.v4l2.path", "device.path", "node.name"}) {
        const QString v = deviceProp(dev, k);
        if (!v.isEmpty())
            return v;
    }
    gchar *dn = gst_device_get_display_name(dev);
    QString id = QString::fromUtf8(dn ? dn : "");
    g_free(dn);
    return id;
}

// The bus is looked at before the form factor, so a USB headset is grouped as "usb", not as
// "headphones". A device that matches nothing gets an empty group.
QString groupOf(GstDevice *dev)
{
    const QString bus = deviceProp(dev, "device.bus").toLower();
    if (bus == QLatin1String("bluetooth"))
        return QStringLiteral("bluetooth");
    if (bus == QLatin1String("usb"))
        return QStringLiteral("usb");
    const QString form = deviceProp(dev, "device.form_factor").toLower();
    if (form == QLatin1String("headset") || form == QLatin1String("headphone"))
        return QStringLiteral("headphones");
    if (form == QLatin1String("speaker"))
        return QStringLiteral("speaker");
    if (form == QLatin1String("internal") || form == QLatin1String("microphone"))
        return QStringLiteral("microphone");
    return {};
}

// Builds the description used for listing and for matching. A device class outside the three known
// ones leaves kind empty, which devices() uses to drop the entry.
DeviceInfo infoOf(GstDevice *dev)
{
    DeviceInfo d;
    gchar *cls = gst_device_get_device_class(dev);
    const QString c = QString::fromUtf8(cls ? cls : "");
    g_free(cls);
    d.kind = c.contains(QLatin1String("Video/Source")) ? QStringLiteral("videoinput")
           : c.contains(QLatin1String("Audio/Source")) ? QStringLiteral("audioinput")
           : c.contains(QLatin1String("Audio/Sink"))   ? QStringLiteral("audiooutput")
                                                       : QString();
    d.deviceId = deviceIdOf(dev);
    d.groupId = groupOf(dev);
    gchar *dn = gst_device_get_display_name(dev);
    d.label = QString::fromUtf8(dn ? dn : "");
    g_free(dn);
    return d;
}

// Runs on whichever thread posts the message, so the signal is queued to the application's thread.
// The QPointer is tested there, because the provider may be gone by the time the call is
// delivered.
GstBusSyncReply monitorBus(GstBus *, GstMessage *msg, gpointer data)
{
    const auto t = GST_MESSAGE_TYPE(msg);
    if (t == GST_MESSAGE_DEVICE_ADDED || t == GST_MESSAGE_DEVICE_REMOVED || t == GST_MESSAGE_DEVICE_CHANGED) {
        QPointer<DeviceProvider> p = static_cast<DeviceProvider *>(data);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [p] { if (p) Q_EMIT p->changed(); }, Qt::QueuedConnection);
    }
    // With GST_BUS_DROP the handler keeps the message, so it has to release it; queued instead,
    // messages would pile up on a bus that this class doesn't read.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}
} // namespace

SystemDeviceProvider::SystemDeviceProvider() : d(std::make_unique<Impl>())
{
    Engine::init();
    d->monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(d->monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(d->monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(d->monitor, "Audio/Sink", nullptr);
    GstBus *bus = gst_device_monitor_get_bus(d->monitor);
    // Installed before the monitor starts, so changes from the very start reach it. The handler
    // holds a bare pointer to this object.
    gst_bus_set_sync_handler(bus, monitorBus, this, nullptr);
    gst_object_unref(bus);
    gst_device_monitor_start(d->monitor);
}

SystemDeviceProvider::~SystemDeviceProvider()
{
    // The monitor stops first and the handler is cleared next, because the handler's pointer to
    // this object must not outlive it.
    gst_device_monitor_stop(d->monitor);
    GstBus *bus = gst_device_monitor_get_bus(d->monitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(d->monitor);
}

QList<DeviceInfo> SystemDeviceProvider::devices()
{
    QList<DeviceInfo> out;
    GList *list = gst_device_monitor_get_devices(d->monitor);
    for (GList *l = list; l; l = l->next) {
        DeviceInfo info = infoOf(GST_DEVICE(l->data));
        if (!info.kind.isEmpty())
            out << info;
    }
    // The list and a reference to each device belong to the caller, so both are released; infoOf
    // has copied what is kept.
    g_list_free_full(list, gst_object_unref);
    return out;
}

// Looks the device up again among those present now, by kind and id together. Returns null when it
// has been unplugged since it was listed, which getUserMedia reports as NotFoundError.
GstElement *SystemDeviceProvider::createSource(const DeviceInfo &device)
{
    GstElement *found = nullptr;
    GList *list = gst_device_monitor_get_devices(d->monitor);
    for (GList *l = list; l && !found; l = l->next) {
        GstDevice *dev = GST_DEVICE(l->data);
        const DeviceInfo info = infoOf(dev);
        if (info.kind == device.kind && info.deviceId == device.deviceId)
            found = gst_device_create_element(dev, nullptr);
    }
    g_list_free_full(list, gst_object_unref);
    return found;
}

// Points an existing sink at the named output. False means that the device isn't there or that the
// sink couldn't be switched over to it.
bool SystemDeviceProvider::configureSink(const QString &deviceId, GstElement *sink)
{
    bool ok = false;
    GList *list = gst_device_monitor_get_devices(d->monitor);
    for (GList *l = list; l && !ok; l = l->next) {
        GstDevice *dev = GST_DEVICE(l->data);
        const DeviceInfo info = infoOf(dev);
        if (info.kind == QLatin1String("audiooutput") && info.deviceId == deviceId)
            ok = gst_device_reconfigure_element(dev, sink);
    }
    g_list_free_full(list, gst_object_unref);
    return ok;
}

// ---- test devices ----

namespace {

// A portrait that pans slowly, for the effects: a real face for detection, stickers and make-up. The
// picture is converted once; each frame copies a moving window of it.
struct PortraitFeed
{
    static constexpr int width = 720, height = 1280, fps = 30;
    int bigWidth = 0, bigHeight = 0;
    std::vector<uint8_t> y, u, v;
    uint64_t frame = 0;
    gint64 start = 0;

    bool load(const QString &path)
    {
        QImage img(path);
        if (img.isNull())
            return false;
        // A fifth larger than the frame in both directions leaves room to pan.
        const QSize cover(width * 6 / 5, height * 6 / 5);
        // Scales until both sides cover 864 x 1536, then the middle is cut out. A square picture
        // of 1000 x 1000 becomes 1536 x 1536, so ox is 336 and oy is 0.
        img = img.scaled(cover, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
        bigWidth = cover.width() & ~1;
        bigHeight = cover.height() & ~1;
        const int ox = (img.width() - bigWidth) / 2, oy = (img.height() - bigHeight) / 2;
        y.resize(size_t(bigWidth) * bigHeight);
        u.resize(size_t(bigWidth / 2) * (bigHeight / 2));
        v.resize(u.size());
        for (int r = 0; r < bigHeight; ++r) {
            const uchar *row = img.constScanLine(r + oy) + 3 * ox;
            for (int c = 0; c < bigWidth; ++c) {
                const int R = row[3 * c], G = row[3 * c + 1], B = row[3 * c + 2];
                // Integer BT.601 conversion to limited range: black gives 16, and white gives
                // (56100 + 128) >> 8 = 219, plus 16 = 235. For greys the colour terms cancel out
                // and u and v are 128.
                y[size_t(r) * bigWidth + c] = uint8_t(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
                // I420 keeps one colour sample for each 2 x 2 block; the block's top left pixel
                // supplies it.
                if ((r & 1) == 0 && (c & 1) == 0) {
                    const size_t i = size_t(r / 2) * (bigWidth / 2) + c / 2;
                    u[i] = uint8_t(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
                    v[i] = uint8_t(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
                }
            }
        }
        return true;
    }

    static void needData(GstElement *src, guint, gpointer data)
    {
        auto *feed = static_cast<PortraitFeed *>(data);
        // Paced here: a live source gives one frame per frame time.
        const gint64 due = feed->start + gint64(feed->frame * 1000000 / fps);
        const gint64 now = g_get_monotonic_time();
        if (feed->start == 0)
            feed->start = now;
        else if (due > now)
            g_usleep(gulong(due - now));
        GstVideoInfo vi;
        gst_video_info_set_format(&vi, GST_VIDEO_FORMAT_I420, width, height);
        GstBuffer *buf = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&vi), nullptr);
        GstVideoFrame vf;
        if (!buf || !gst_video_frame_map(&vf, &vi, buf, GST_MAP_WRITE)) {
            if (buf)
                gst_buffer_unref(buf);
            return;
        }
        // Across and back in about 12 seconds, and a slower drift up and down.
        const double t = double(feed->frame) / fps;
        // The window's left edge swings over the 144 spare columns, starting in the middle at 72.
        // The edge is kept even so that px / 2 addresses the matching colour samples; an odd edge
        // would shift colour against brightness.
        const int px = int((feed->bigWidth - width) * (0.5 + 0.5 * std::sin(t * 0.52))) & ~1;
        const int py = int((feed->bigHeight - height) * (0.5 + 0.5 * std::sin(t * 0.31))) & ~1;
        // Copied row by row because the buffer's stride may be wider than the picture.
        for (int r = 0; r < height; ++r)
            memcpy(static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0)) + r * GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0),
                   feed->y.data() + size_t(r + py) * feed->bigWidth + px, width);
        for (int p = 1; p < 3; ++p) {
            const std::vector<uint8_t> &plane = p == 1 ? feed->u : feed->v;
            for (int r = 0; r < height / 2; ++r)
                memcpy(static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p)) + r * GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p),
                       plane.data() + size_t(r + py / 2) * (feed->bigWidth / 2) + px / 2, width / 2);
        }
        gst_video_frame_unmap(&vf);
        ++feed->frame;
        // The push takes over the buffer, so it is neither released nor touched after this.
        gst_app_src_push_buffer(GST_APP_SRC(src), buf);
    }
};

// Returns null when the picture can't be loaded or appsrc is missing; createSource then falls back
// to a generated pattern.
GstElement *portraitSource()
{
    auto *feed = new PortraitFeed;
    if (!feed->load(QString::fromUtf8(TestDeviceProvider::portraitPath))) {
        delete feed;
        return nullptr;
    }
    GstElement *src = gst_element_factory_make("appsrc", nullptr);
    if (!src) {
        delete feed;
        return nullptr;
    }
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, PortraitFeed::width,
                                        "height", G_TYPE_INT, PortraitFeed::height, "framerate", GST_TYPE_FRACTION,
                                        PortraitFeed::fps, 1, nullptr);
    // needData sets no times on its buffers, so do-timestamp has appsrc stamp them as they arrive.
    // The limit of two buffers keeps little waiting inside the source.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "max-buffers", guint64(2), nullptr);
    gst_caps_unref(caps);
    g_signal_connect(src, "need-data", G_CALLBACK(PortraitFeed::needData), feed);
    // Ties the feed's life to the element: it is deleted when the source is finalised, so the
    // need-data handler doesn't lose its data while the source exists.
    g_object_set_data_full(G_OBJECT(src), "zomly-portrait", feed, [](gpointer f) { delete static_cast<PortraitFeed *>(f); });
    return src;
}

} // namespace

TestDeviceProvider::TestDeviceProvider() : m_devices(defaultDevices())
{
    Engine::init();
    // The camera's picture for a person running the program: "portrait" for the effects.
    if (qEnvironmentVariableIsSet("ZOMLY_TEST_CAMERA"))
        videoPattern = qEnvironmentVariable("ZOMLY_TEST_CAMERA");
}

QList<DeviceInfo> TestDeviceProvider::defaultDevices()
{
    return {{QStringLiteral("test-camera"), {}, QStringLiteral("videoinput"), QStringLiteral("Test camera")},
            {QStringLiteral("test-microphone"), QStringLiteral("microphone"), QStringLiteral("audioinput"), QStringLiteral("Built-in Microphone")},
            {QStringLiteral("test-output"), {}, QStringLiteral("audiooutput"), QStringLiteral("Test output")}};
}

// With notify false the list changes silently: enumerateDevices returns the new one, but no
// deviceChange signal follows.
void TestDeviceProvider::setDevices(const QList<DeviceInfo> &devices, bool notify)
{
    m_devices = devices;
    if (notify)
        Q_EMIT changed();
}

GstElement *TestDeviceProvider::createSource(const DeviceInfo &device)
{
    GstElement *e = nullptr;
    if (device.kind == QLatin1String("videoinput") && videoPattern == QLatin1String("portrait"))
        e = portraitSource();
    if (!e && device.kind == QLatin1String("videoinput")) {
        e = gst_element_factory_make("videotestsrc", nullptr);
        if (e) {
            // "portrait" is no pattern of videotestsrc, so the fallback shows smpte instead.
            const QString pattern = videoPattern == QLatin1String("portrait") ? QStringLiteral("smpte") : videoPattern;
            gst_util_set_object_arg(G_OBJECT(e), "pattern", pattern.toUtf8().constData());
            // A moving zone plate: busy enough that the encoder spends the bit rate it is given.
            if (pattern == QLatin1String("zone-plate"))
                g_object_set(e, "kx2", 20, "ky2", 20, "kt", 1, nullptr);
            else if (pattern == QLatin1String("smpte"))
                g_object_set(e, "horizontal-speed", 4, nullptr);
        }
    } else if (!e && device.kind == QLatin1String("audioinput")) {
        e = gst_element_factory_make("audiotestsrc", nullptr);
        if (e)
            g_object_set(e, "volume", 0.3, nullptr);
    }
    if (e) {
        // Live sources deliver in real time and don't preroll, as a real camera or microphone
        // would. Both audiotestsrc and videotestsrc otherwise run as fast as the pipeline takes
        // their data.
        g_object_set(e, "is-live", TRUE, nullptr);
        ++sourcesCreated;
    }
    return e;
}

// ---- media devices ----

MediaDevices &MediaDevices::instance()
{
    // Allocated once and never deleted, so it remains valid for code that runs during exit.
    static MediaDevices *d = new MediaDevices;
    return *d;
}

MediaDevices::MediaDevices() { Engine::init(); }

// Chooses a provider on first use. One set beforehand with setProvider stays, and after
// setProvider(nullptr) the next call chooses again from the environment.
DeviceProvider *MediaDevices::provider()
{
    if (!m_provider) {
        if (qEnvironmentVariable("ZOMLY_MEDIA_DEVICES") == QLatin1String("test"))
            setProvider(new TestDeviceProvider);
        else
            setProvider(new SystemDeviceProvider);
    }
    return m_provider.get();
}

void MediaDevices::setProvider(DeviceProvider *p)
{
    // Takes ownership and destroys the previous provider, whose signal connections end with it.
    m_provider.reset(p);
    if (p)
        connect(p, &DeviceProvider::changed, this, &MediaDevices::deviceChange);
}

QList<DeviceInfo> MediaDevices::enumerateDevices() { return provider()->devices(); }

void MediaDevices::selectAudioInput(const QString &deviceId)
{
    // Stored even when no such device is present. getUserMedia uses it as the default when the
    // constraints name no microphone.
    m_input = deviceId;
    // Open microphones move to the chosen input.
    const auto devs = enumerateDevices();
    for (const DeviceInfo &d : devs) {
        if (d.kind != QLatin1String("audioinput") || d.deviceId != deviceId)
            continue;
        std::lock_guard g(g_registryLock);
        for (const auto &w : registry()) {
            auto t = w.lock();
            // Only running local microphones on another device move. Each gets a source element of
            // its own, since an element can belong to just one pipeline.
            if (t && !t->remote() && t->kind() == QLatin1String("audio") && !t->ended() && t->deviceId() != deviceId)
                if (GstElement *src = provider()->createSource(d))
                    t->replaceSource(src, deviceId);
        }
    }
}

void MediaDevices::selectAudioOutput(const QString &deviceId)
{
    // Stored before the restart, so that a sink made by createAudioSink from now on is aimed at
    // the new device.
    m_output = deviceId;
    SoundOut::instance().restart();
    Q_EMIT outputChanged();
}

// Creates a sink for played sound. If the chosen output can't be applied, the sink is still used
// as it is, so sound goes to the server's default.
GstElement *MediaDevices::createAudioSink()
{
    GstElement *sink = nullptr;
    if (g_pulse) {
        sink = gst_element_factory_make("pulsesink", nullptr);
        if (sink && !m_output.isEmpty() && m_provider)
            m_provider->configureSink(m_output, sink);
    }
    if (!sink) {
        sink = gst_element_factory_make("fakesink", nullptr);
        // With sync on, the fake sink discards each buffer at its play time, not at once, so the
        // stream keeps its normal pace without a sound server.
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    // The sink doesn't hold back a state change until its first buffer arrives, which matters for
    // a pipeline whose sound may start late.
    g_object_set(sink, "async", FALSE, nullptr);
    return sink;
}

// Opens the asked devices and returns them as one stream. It blocks while each device starts, and
// fails as a whole: when one device can't be had, the caller gets an exception and no partial
// stream.
std::shared_ptr<MediaStream> MediaDevices::getUserMedia(const QVariantMap &constraints)
{
    Engine::init();
    auto stream = std::make_shared<MediaStream>();
    const auto devs = enumerateDevices();
    // Prefers the wanted id but settles for the first device of the kind, so a remembered
    // microphone that has been unplugged doesn't cause a failure. Nothing is returned only when
    // the kind has no device.
    auto pick = [&](const QString &kind, const QString &wanted) -> std::optional<DeviceInfo> {
        std::optional<DeviceInfo> first;
        for (const DeviceInfo &d : devs) {
            if (d.kind != kind)
                continue;
            if (!wanted.isEmpty() && d.deviceId == wanted)
                return d;
            if (!first)
                first = d;
        }
        return first;
    };
    // A map asks for the device even when it is empty; otherwise only a true boolean does.
    auto want = [&](const char *key) {
        const QVariant v = constraints.value(QLatin1String(key));
        return v.typeId() == QMetaType::QVariantMap || (v.typeId() == QMetaType::Bool && v.toBool());
    };
    try {
        if (want("audio")) {
            const QVariantMap a = constraints.value(QStringLiteral("audio")).toMap();
            QString wanted = a.value(QStringLiteral("deviceId")).toString();
            if (wanted.isEmpty())
                wanted = m_input;
            auto dev = pick(QStringLiteral("audioinput"), wanted);
            if (!dev)
                throw MediaError(QStringLiteral("NotFoundError"), QStringLiteral("no microphone"));
            GstElement *src = provider()->createSource(*dev);
            if (!src)
                throw MediaError(QStringLiteral("NotFoundError"), QStringLiteral("microphone gone"));
            stream->addTrack(MediaTrack::createLocal(QStringLiteral("audio"), src, *dev, {}));
        }
        if (want("video")) {
            auto dev = pick(QStringLiteral("videoinput"), constraints.value(QStringLiteral("video")).toMap().value(QStringLiteral("deviceId")).toString());
            if (!dev)
                throw MediaError(QStringLiteral("NotFoundError"), QStringLiteral("no camera"));
            GstElement *src = provider()->createSource(*dev);
            if (!src)
                throw MediaError(QStringLiteral("NotFoundError"), QStringLiteral("camera gone"));
            stream->addTrack(MediaTrack::createLocal(QStringLiteral("video"), src, *dev, constraints.value(QStringLiteral("video")).toMap()));
        }
    } catch (...) {
        // Stops what was already opened: if the camera fails after the microphone has started, the
        // microphone is closed again.
        stream->release();
        throw;
    }
    return stream;
}

// ---- tracks ----

struct TrackProbes
{
    // Frames that reach the capture queue; those that never leave it were dropped by it.
    static GstPadProbeReturn onCaptured(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        ++static_cast<FrameHook *>(data)->captured;
        return GST_PAD_PROBE_OK;
    }

    // Sees each buffer on the tee's sink pad, before it is split among the branches, so muting and
    // frame processing apply to previews and senders alike. It runs on the streaming thread, and
    // time spent here delays the frame for all branches.
    static GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        auto *t = static_cast<MediaTrack *>(data);
        ++t->m_buffers;
        GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buf)
            return GST_PAD_PROBE_OK;
        const bool enabled = t->m_enabled;
        if (t->m_kind == QLatin1String("audio")) {
            // A muted track sends zeros instead of nothing, so the flow and timing of buffers
            // continue. Making the buffer writable may produce a copy, which has to be put back
            // into the probe's info.
            if (!enabled) {
                buf = gst_buffer_make_writable(buf);
                gst_buffer_memset(buf, 0, 0, gst_buffer_get_size(buf));
                GST_PAD_PROBE_INFO_DATA(info) = buf;
            }
            return GST_PAD_PROBE_OK;
        }
        FrameHook &h = *t->m_hook;
        // Held until the probe returns, so a processor can't be exchanged while a frame is inside
        // it. Remote tracks skip the lock, because setFrameProcessor refuses them.
        std::unique_lock hook(h.lock, std::defer_lock);
        if (enabled && !t->m_remote)
            hook.lock();
        const bool inPlace = enabled && h.inPlace;
        const bool process = enabled && h.processor;
        // The usual case, a frame that nobody alters, leaves here without being mapped or copied.
        if (enabled && !inPlace && !process)
            return GST_PAD_PROBE_OK;
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            return GST_PAD_PROBE_OK;
        GstVideoInfo vi;
        const bool ok = gst_video_info_from_caps(&vi, caps) && GST_VIDEO_INFO_FORMAT(&vi) == GST_VIDEO_FORMAT_I420;
        gst_caps_unref(caps);
        if (!ok)
            return GST_PAD_PROBE_OK;
        if (process) {
            // Read-only in, the processor's frame out: no writable copy of the camera's buffer.
            processFrame(h, buf, vi);
            GST_PAD_PROBE_INFO_DATA(info) = buf;
            // With both kinds of processor set, the in-place one works on the frame that the other
            // produced.
            if (!inPlace)
                return GST_PAD_PROBE_OK;
        }
        buf = gst_buffer_make_writable(buf);
        // Stored before the mapping is tried: making the buffer writable used up the old
        // reference, so the info must hold the new one even if the mapping fails.
        GST_PAD_PROBE_INFO_DATA(info) = buf;
        GstVideoFrame vf;
        if (!gst_video_frame_map(&vf, &vi, buf, GST_MAP_READWRITE))
            return GST_PAD_PROBE_OK;
        VideoFrame f;
        for (int i = 0; i < 3; ++i) {
            f.data[i] = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&vf, i));
            f.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, i);
        }
        f.width = GST_VIDEO_FRAME_WIDTH(&vf);
        f.height = GST_VIDEO_FRAME_HEIGHT(&vf);
        f.pts = GST_BUFFER_PTS_IS_VALID(buf) ? static_cast<int64_t>(GST_BUFFER_PTS(buf)) : -1;
        // A disabled picture is painted black: 16 is black in limited range and 128 is neutral
        // colour. Colour planes round up for odd sizes, so a height of 5 has 3 colour rows.
        if (!enabled) {
            for (int y = 0; y < f.height; ++y)
                memset(f.data[0] + y * f.stride[0], 16, f.width);
            for (int p = 1; p < 3; ++p)
                for (int y = 0; y < (f.height + 1) / 2; ++y)
                    memset(f.data[p] + y * f.stride[p], 128, (f.width + 1) / 2);
        } else {
            h.inPlace->process(f);
        }
        gst_video_frame_unmap(&vf);
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn onCaps(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *t = static_cast<MediaTrack *>(data);
        GstEvent *ev = GST_PAD_PROBE_INFO_EVENT(info);
        // Caps events precede the buffers they describe, so the track's size is known before the
        // first frame and follows later changes.
        if (ev && GST_EVENT_TYPE(ev) == GST_EVENT_CAPS) {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(ev, &caps);
            GstVideoInfo vi;
            if (caps && t->m_kind == QLatin1String("video") && gst_video_info_from_caps(&vi, caps)) {
                t->m_width = GST_VIDEO_INFO_WIDTH(&vi);
                t->m_height = GST_VIDEO_INFO_HEIGHT(&vi);
            }
        }
        return GST_PAD_PROBE_OK;
    }

    // Called on the thread that posts. Level messages refresh the track's loudness, and an error
    // on a local pipeline marks the track as ended, which createLocal checks right after the
    // start.
    static GstBusSyncReply bus(GstBus *, GstMessage *msg, gpointer data)
    {
        auto *t = static_cast<MediaTrack *>(data);
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT) {
            const GstStructure *s = gst_message_get_structure(msg);
            if (s && gst_structure_has_name(s, "level"))
                t->m_level = levelOf(s);
        } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR && !t->m_remote) {
            t->m_ended = true;
        }
        gst_message_unref(msg);
        return GST_BUS_DROP;
    }

    static double levelOf(const GstStructure *s)
    {
        // Peak of the loudest channel, from dB to linear amplitude as audioLevel reports it.
        const GValue *peaks = gst_structure_get_value(s, "peak");
        if (!peaks)
            return 0.0;
        // Decibels become linear by 10^(dB / 20): 0 dB gives 1.0 and -20 dB gives 0.1. The clamp
        // keeps peaks above full scale at 1.0.
        double best = 0.0;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (G_VALUE_TYPE(peaks) == g_value_array_get_type()) {
            // The level element delivers its peaks in a GValueArray, a type that GLib has
            // deprecated, hence the warning guards around this block.
            auto *arr = static_cast<GValueArray *>(g_value_get_boxed(peaks));
            for (guint i = 0; arr && i < arr->n_values; ++i)
                best = std::max(best, std::pow(10.0, g_value_get_double(g_value_array_get_nth(arr, i)) / 20.0));
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        return std::clamp(best, 0.0, 1.0);
    }
};

double levelOfStructure(const GstStructure *s) { return TrackProbes::levelOf(s); }

void MediaTrack::attachProbes(GstPad *teeSink)
{
    // The probes hold a bare pointer to the track. Their ids are kept so that a remote track can
    // remove them from a pipeline that goes on running.
    m_probes[0] = gst_pad_add_probe(teeSink, GST_PAD_PROBE_TYPE_BUFFER, TrackProbes::onBuffer, this, nullptr);
    m_probes[1] = gst_pad_add_probe(teeSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, TrackProbes::onCaps, this, nullptr);
}

// Builds and starts a pipeline for one device, ending in a tee that addBranch extends. The source
// becomes the pipeline's own. The call returns a track that has started or throws MediaError.
std::shared_ptr<MediaTrack> MediaTrack::createLocal(const QString &kind, GstElement *source, const DeviceInfo &device, const QVariantMap &video)
{
    std::shared_ptr<MediaTrack> t(new MediaTrack);
    t->m_hook = std::make_shared<FrameHook>();
    t->m_id = newId();
    t->m_kind = kind;
    t->m_label = device.label;
    t->m_deviceId = device.deviceId;
    t->m_pipeline = gst_pipeline_new(nullptr);
    t->m_source = source;
    GstElement *p = t->m_pipeline;
    try {
        GstElement *caps = make("capsfilter");
        // The tee has no reader of its own: a live source runs without a sink, and the previews and senders
        // are its only branches.
        GstElement *tee = make("tee");
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        if (kind == QLatin1String("video")) {
            GstElement *conv = make("videoconvert");
            GstElement *scale = make("videoscale");
            GstElement *hq = make("queue");
            // Leaky mode 2 drops the oldest frame when the queue is full, so a slow processor
            // costs frames, not growing delay. The queue also puts everything after it on a thread
            // of its own, away from the camera's.
            g_object_set(hq, "leaky", 2, "max-size-buffers", 2u, nullptr);
            t->m_hook->captureQueue = hq;
            if (GstPad *in = gst_element_get_static_pad(hq, "sink")) {
                // The hook outlives the pipeline, which the track stops before it goes.
                gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, TrackProbes::onCaptured, t->m_hook.get(), nullptr);
                gst_object_unref(in);
            }
            // Without a usable frameRate constraint this is 30.
            const int fps = idealOf(video, "frameRate", 30);
            // The asked frame rate when the source offers it, else the source's own: the encoder branch
            // drops frames down to its rate. No rate converter here: it holds and copies every frame, which
            // keeps the source's buffer pool from taking frames back (a fresh frame is faulted in each time).
            GstCaps *c = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
            // The second structure has no frame rate and comes after the first, so it serves only
            // when the source can't deliver the asked rate.
            gst_caps_append_structure(c, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
            // A test source has no size of its own: give it the asked one. Cameras keep theirs.
            if (GST_IS_ELEMENT(source) && QString::fromUtf8(G_OBJECT_TYPE_NAME(source)).contains(QLatin1String("TestSrc")))
                gst_caps_set_simple(c, "width", G_TYPE_INT, idealOf(video, "width", 720), "height", G_TYPE_INT, idealOf(video, "height", 1280), nullptr);
            g_object_set(caps, "caps", c, nullptr);
            gst_caps_unref(c);
            gst_bin_add_many(GST_BIN(p), source, conv, scale, caps, hq, tee, nullptr);
            if (!gst_element_link_many(source, conv, scale, caps, hq, tee, nullptr))
                throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("camera does not link"));
            // The fixed point to which replaceSource links a new source; the converter adapts
            // whatever raw format that one delivers.
            t->m_afterSource = conv;
        } else {
            GstElement *conv = make("audioconvert");
            GstElement *res = make("audioresample");
            GstElement *level = make("level");
            // Reports a level every 100 ms as a bus message, which the handler installed below
            // stores in the track.
            g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
            // Every branch gets 48 kHz mono whatever the microphone delivers, so changing the
            // source doesn't change the format downstream.
            GstCaps *c = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 1, nullptr);
            g_object_set(caps, "caps", c, nullptr);
            gst_caps_unref(c);
            gst_bin_add_many(GST_BIN(p), source, conv, res, caps, level, tee, nullptr);
            if (!gst_element_link_many(source, conv, res, caps, level, tee, nullptr))
                throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("microphone does not link"));
            t->m_afterSource = conv;
        }
        t->m_tee = tee;
        GstPad *teeSink = gst_element_get_static_pad(tee, "sink");
        // Probes and bus handler are in place before the pipeline plays; otherwise the first caps
        // event or an early error could go unseen.
        t->attachProbes(teeSink);
        gst_object_unref(teeSink);
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(p));
        gst_bus_set_sync_handler(bus, TrackProbes::bus, t.get(), nullptr);
        gst_object_unref(bus);
        // The state change may finish later, so its outcome is awaited for up to five seconds. A
        // live source answers "no preroll", which isn't a failure. An error that arrives only as a
        // message shows in m_ended.
        if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE
            || gst_element_get_state(p, nullptr, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_FAILURE || t->m_ended)
            throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("the device did not start"));
    } catch (...) {
        // Only stops the pipeline; the track's destructor releases it as the exception leaves.
        gst_element_set_state(p, GST_STATE_NULL);
        throw;
    }
    // Registered last, so byId and selectAudioInput don't find a track that failed to start.
    std::lock_guard g(g_registryLock);
    registry().insert(t->m_id, t);
    return t;
}

// Wraps a tee inside a peer's pipeline. The track holds a reference to the pipeline but doesn't
// control its state, and m_source isn't set, so replaceSource has nothing to exchange.
std::shared_ptr<MediaTrack> MediaTrack::createRemote(const QString &kind, GstElement *pipeline, GstElement *tee, GstElement *)
{
    std::shared_ptr<MediaTrack> t(new MediaTrack);
    t->m_hook = std::make_shared<FrameHook>();
    t->m_id = newId();
    t->m_kind = kind;
    t->m_remote = true;
    t->m_pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    t->m_tee = tee;
    GstPad *teeSink = gst_element_get_static_pad(tee, "sink");
    t->attachProbes(teeSink);
    gst_object_unref(teeSink);
    std::lock_guard g(g_registryLock);
    registry().insert(t->m_id, t);
    return t;
}

MediaTrack::~MediaTrack()
{
    {
        // In a scope of its own, so the registry isn't locked while the pipeline shuts down, which
        // can take time.
        std::lock_guard g(g_registryLock);
        registry().remove(m_id);
    }
    if (!m_remote && m_pipeline) {
        // Reaching NULL ends the streaming threads, after which no probe can call into this
        // object; only then is the bus handler cleared.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    } else if (m_remote && m_tee) {
        // The peer's pipeline may still run: our probes must not outlive us.
        GstPad *teeSink = gst_element_get_static_pad(m_tee, "sink");
        for (gulong id : m_probes)
            if (id)
                gst_pad_remove_probe(teeSink, id);
        gst_object_unref(teeSink);
    }
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

// Ends the track for good. A local device is closed at once, while the pipeline object stays until
// the destructor. A remote track is only marked, since its pipeline belongs to the peer.
void MediaTrack::stop()
{
    m_ended = true;
    if (!m_remote && m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

quint64 CaptureDrops(const MediaTrack &track)
{
    const std::shared_ptr<FrameHook> hook = track.frameHook();
    if (!hook || !hook->captureQueue)
        return 0;
    // In first, out last: a frame that moves on meanwhile is then still counted as kept.
    const quint64 in = hook->captured.load();
    guint queued = 0;
    g_object_get(hook->captureQueue, "current-level-buffers", &queued, nullptr);
    const quint64 out = track.buffers();
    // What went in, less what came out and what still waits: 100 in, 95 out and 2 queued make 3
    // dropped. The comparison comes first because the unsigned difference would otherwise wrap
    // round to a huge number.
    return in > out + queued ? in - out - queued : 0;
}

// Null for an unknown id and for a track already being destroyed. The returned pointer keeps the
// track alive for the caller.
std::shared_ptr<MediaTrack> MediaTrack::byId(const QString &id)
{
    std::lock_guard g(g_registryLock);
    return registry().value(id).lock();
}

bool MediaTrack::setFrameProcessor(std::shared_ptr<FrameProcessor> processor)
{
    if (m_remote || m_kind != QLatin1String("video"))
        return false;
    // The probe holds this lock while a frame is inside the processor.
    std::lock_guard g(m_hook->lock);
    // Takes effect from the next frame; a null pointer removes the processor.
    m_hook->inPlace = std::move(processor);
    return true;
}

// Adds a bin with a pad named "sink" to the running pipeline. The returned tee pad carries a
// reference that the caller keeps and later gives to removeBranch with the same bin.
GstPad *MediaTrack::addBranch(GstElement *bin)
{
    std::lock_guard g(m_branchLock);
    gst_bin_add(GST_BIN(m_pipeline), bin);
    // Running before it is linked: a frame the tee pushes into a branch that is still stopped comes back
    // as "flushing", which stops the tee's upstream for good (the camera, or a received picture, freezes).
    gst_element_sync_state_with_parent(bin);
    GstPad *teePad = gst_element_request_pad_simple(m_tee, "src_%u");
    GstPad *sink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(teePad, sink);
    gst_object_unref(sink);
    trace(this, "branch on %s track after %llu buffers", qPrintable(m_kind), static_cast<unsigned long long>(m_buffers.load()));
    return teePad;
}

void MediaTrack::removeBranch(GstPad *teePad, GstElement *bin)
{
    std::lock_guard g(m_branchLock);
    if (teePad) {
        // Giving the pad back first cuts the branch off from the tee, so no frame is pushed into
        // it while it stops. A null pad skips this step.
        gst_element_release_request_pad(m_tee, teePad);
        gst_object_unref(teePad);
    }
    // Locked first: a state change of the pipeline meanwhile (a received track's decoder committing its
    // state on a streaming thread) would set the branch playing again just before it is disposed.
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    // Drops the pipeline's reference, which destroys the bin unless the caller holds one of its
    // own.
    gst_bin_remove(GST_BIN(m_pipeline), bin);
}

bool MediaTrack::replaceSource(GstElement *source, const QString &deviceId)
{
    if (m_remote || !m_source || !m_afterSource) {
        // The source was handed over for good, so it is released here as well: sinking its
        // floating reference first makes the release proper.
        gst_object_unref(gst_object_ref_sink(source));
        return false;
    }
    std::lock_guard g(m_branchLock);
    // The old source is stopped before it is unlinked and removed, because an element must be in
    // NULL when it is disposed of. Only the head of the pipeline changes, so the tee and its
    // branches stay linked.
    gst_element_set_state(m_source, GST_STATE_NULL);
    gst_element_unlink(m_source, m_afterSource);
    gst_bin_remove(GST_BIN(m_pipeline), m_source);
    m_source = source;
    gst_bin_add(GST_BIN(m_pipeline), source);
    gst_element_link(source, m_afterSource);
    // Started after linking, so its first buffers have somewhere to go; an unlinked source would
    // stop with an error.
    gst_element_sync_state_with_parent(source);
    m_deviceId = deviceId;
    return true;
}

// ---- streams ----

MediaStream::MediaStream(const QString &label) : m_id(newId()), m_label(label.isEmpty() ? m_id : label) {}

// Returns a new list in the order in which tracks were added; changing it doesn't alter the
// stream.
QList<std::shared_ptr<MediaTrack>> MediaStream::audioTracks() const
{
    QList<std::shared_ptr<MediaTrack>> out;
    for (const auto &t : m_tracks)
        if (t->kind() == QLatin1String("audio"))
            out << t;
    return out;
}

QList<std::shared_ptr<MediaTrack>> MediaStream::videoTracks() const
{
    QList<std::shared_ptr<MediaTrack>> out;
    for (const auto &t : m_tracks)
        if (t->kind() == QLatin1String("video"))
            out << t;
    return out;
}

void MediaStream::addTrack(const std::shared_ptr<MediaTrack> &track)
{
    // Null and a track already present are ignored, so a track appears at most once.
    if (track && !m_tracks.contains(track))
        m_tracks << track;
}

void MediaStream::removeTrack(const std::shared_ptr<MediaTrack> &track) { m_tracks.removeAll(track); }

// Stops local tracks even if other holders still refer to them, so the devices close now and not
// with the last reference. Remote tracks just leave the list.
void MediaStream::release()
{
    for (const auto &t : m_tracks)
        if (!t->remote())
            t->stop();
    m_tracks.clear();
}

} // namespace media
