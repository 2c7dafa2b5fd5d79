#pragma once
// WebRTC media engine over GStreamer webrtcbin: capture and devices, local and received tracks with a
// frame-processor hook, peer connections with send encodings emulated on our encoder branch, statistics.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Pending.h"

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;
typedef struct _GstPad GstPad;
typedef struct _GstSample GstSample;
typedef struct _GstVideoInfo GstVideoInfo;

namespace media {

// A decoded frame in a 32-bit RGB layout (BGRx) as a picture read in place, no copy (a write would copy it);
// the frame goes back to its pool once the last copy of the picture is gone.
QImage wrappedFrame(GstSample *sample, const GstVideoInfo &info);

// Thrown by capture and negotiation; `name` follows the usual error names ("NotFoundError", ...).
class MediaError : public std::runtime_error
{
public:
    MediaError(const QString &name, const QString &message)
        : std::runtime_error((name + ": " + message).toStdString()), name(name) {}
    QString name;
};

// Process-wide engine settings; init() is idempotent and safe to call from anywhere on the UI thread.
struct Engine
{
    // Starts the engine in the background (a first start scans the plug-ins for a second or more) and
    // returns at once; init() waits until it is ready. Every call of the engine runs init() first.
    static void start();
    static void init();
    // Host candidates on 127.0.0.1 only, no UPnP: tests and the local stand-in service.
    // Defaults to the environment variable ZOMLY_MEDIA_LOOPBACK=1.
    static void setLoopbackOnly(bool on);
    static bool loopbackOnly();
    // "VP8" (default) or "H264".
    static void setVideoCodec(const QString &codec);
    static QString videoCodec();
};

// ---- devices ----

struct DeviceInfo
{
    QString deviceId;
    QString groupId;
    QString kind; // "audioinput", "audiooutput", "videoinput"
    QString label;
    bool operator==(const DeviceInfo &) const = default;
};

class DeviceProvider : public QObject
{
    Q_OBJECT
public:
    virtual QList<DeviceInfo> devices() = 0;
    // A source element for an input; nullptr when the device is gone.
    virtual GstElement *createSource(const DeviceInfo &device) = 0;
    // Points an audio sink at an output; false when it cannot.
    virtual bool configureSink(const QString &deviceId, GstElement *sink) = 0;
Q_SIGNALS:
    void changed(); // always emitted on the UI thread
};

// The machine's devices through GstDeviceMonitor.
class SystemDeviceProvider : public DeviceProvider
{
    Q_OBJECT
public:
    SystemDeviceProvider();
    ~SystemDeviceProvider() override;
    QList<DeviceInfo> devices() override;
    GstElement *createSource(const DeviceInfo &device) override;
    bool configureSink(const QString &deviceId, GstElement *sink) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A settable device list whose inputs capture test sources (videotestsrc is-live, audiotestsrc):
// stands in for a camera and microphone where there are none.
class TestDeviceProvider : public DeviceProvider
{
    Q_OBJECT
public:
    TestDeviceProvider();
    static QList<DeviceInfo> defaultDevices(); // one camera, one microphone, one output
    void setDevices(const QList<DeviceInfo> &devices, bool notify = true);
    QList<DeviceInfo> devices() override { return m_devices; }
    GstElement *createSource(const DeviceInfo &device) override;
    bool configureSink(const QString &, GstElement *) override { return true; }
    // Colour bars that scroll: a picture a person sees at once, and that shows it moves. "portrait" is a
    // slowly panned photo of a face (720 x 1280), for the camera effects; colour bars when it is missing.
    QString videoPattern = QStringLiteral("smpte");
    static constexpr const char *portraitPath = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
    int sourcesCreated = 0;

private:
    QList<DeviceInfo> m_devices;
};

class MediaStream;
struct FrameHook;

class MediaDevices : public QObject
{
    Q_OBJECT
public:
    static MediaDevices &instance();
    // Takes ownership; the default is the system monitor, or the test provider when
    // ZOMLY_MEDIA_DEVICES=test.
    void setProvider(DeviceProvider *provider);
    DeviceProvider *provider();

    QList<DeviceInfo> enumerateDevices();
    // {"audio": false | true | {"deviceId": id, ...}, "video": false | true | {"width": {"ideal": n}, ...}}
    std::shared_ptr<MediaStream> getUserMedia(const QVariantMap &constraints);
    void selectAudioInput(const QString &deviceId);
    void selectAudioOutput(const QString &deviceId);
    QString selectedAudioInput() const { return m_input; }
    QString selectedAudioOutput() const { return m_output; }
    // An audio sink for played sound on the selected output (fakesink when no sound server answers).
    GstElement *createAudioSink();

Q_SIGNALS:
    void deviceChange();
    void outputChanged();

private:
    MediaDevices();
    std::unique_ptr<DeviceProvider> m_provider;
    QString m_input, m_output;
};

// ---- tracks ----

// One I420 frame, writable in place.
struct VideoFrame
{
    uint8_t *data[3];
    int stride[3];
    int width;
    int height;
    int64_t pts;
};

class FrameProcessor
{
public:
    virtual ~FrameProcessor() = default;
    virtual void process(VideoFrame &frame) = 0; // on the capture thread
};

class MediaTrack : public std::enable_shared_from_this<MediaTrack>
{
public:
    ~MediaTrack();
    MediaTrack(const MediaTrack &) = delete;
    MediaTrack &operator=(const MediaTrack &) = delete;

    QString id() const { return m_id; }
    QString kind() const { return m_kind; }
    QString label() const { return m_label; }
    QString deviceId() const { return m_deviceId; }
    bool remote() const { return m_remote; }
    bool enabled() const { return m_enabled; }
    // A disabled video track sends black frames, a disabled audio track silence.
    void setEnabled(bool on) { m_enabled = on; }
    void stop();
    bool ended() const { return m_ended; }

    // Buffers that passed the track so far (frames for video); peak level 0..1 of the last interval (audio).
    quint64 buffers() const { return m_buffers; }
    double audioLevel() const { return m_level; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Frame hook, local video only: runs on every frame before any consumer sees it. Detaching returns
    // only when no frame is still inside the processor.
    bool setFrameProcessor(std::shared_ptr<FrameProcessor> processor);
    void detachFrameProcessor() { setFrameProcessor(nullptr); }
    static std::shared_ptr<MediaTrack> byId(const QString &id);

    // Consumers: a bin with one sink pad fed from the track's tee. Returns the tee pad (for removal).
    GstPad *addBranch(GstElement *bin);
    void removeBranch(GstPad *teePad, GstElement *bin);
    // Replaces the capture source (audio input switch); false when the track is not local.
    bool replaceSource(GstElement *source, const QString &deviceId);

    // Internal construction.
    static std::shared_ptr<MediaTrack> createLocal(const QString &kind, GstElement *source, const DeviceInfo &device, const QVariantMap &video);
    static std::shared_ptr<MediaTrack> createRemote(const QString &kind, GstElement *pipeline, GstElement *tee, GstElement *level);
    void attachProbes(GstPad *teeSink);
    void setLevel(double v) { m_level = v; }
    // Outlives the track while a processor is attached, so a detach never misses a frame in flight.
    std::shared_ptr<FrameHook> frameHook() const { return m_hook; }

private:
    MediaTrack() = default;
    QString m_id, m_kind, m_label, m_deviceId;
    bool m_remote = false;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_ended{false};
    std::atomic<quint64> m_buffers{0};
    std::atomic<double> m_level{0.0};
    std::atomic<int> m_width{0}, m_height{0};
    GstElement *m_pipeline = nullptr; // owned reference
    GstElement *m_tee = nullptr;
    GstElement *m_source = nullptr;
    GstElement *m_afterSource = nullptr;
    std::shared_ptr<FrameHook> m_hook;
    std::mutex m_branchLock;
    unsigned long m_probes[2] = {0, 0};
    friend struct TrackProbes;
};

class MediaStream
{
public:
    explicit MediaStream(const QString &label = {});
    QString id() const { return m_id; }
    QString label() const { return m_label; }
    QList<std::shared_ptr<MediaTrack>> tracks() const { return m_tracks; }
    QList<std::shared_ptr<MediaTrack>> audioTracks() const;
    QList<std::shared_ptr<MediaTrack>> videoTracks() const;
    void addTrack(const std::shared_ptr<MediaTrack> &track);
    void removeTrack(const std::shared_ptr<MediaTrack> &track);
    void release(); // stops and drops every track

private:
    QString m_id, m_label;
    QList<std::shared_ptr<MediaTrack>> m_tracks;
};

// ---- peers ----

struct Encoding
{
    bool active = true;
    int maxBitrate = 0;          // bit/s, 0 = the encoder's default
    double maxFramerate = 0;     // 0 = unchanged
    double scaleResolutionDownBy = 1.0;
    int numTemporalLayers = 1;
    QString priority = QStringLiteral("low");
};

struct SendParameters
{
    QList<Encoding> encodings;
    QString degradationPreference = QStringLiteral("balanced"); // or "maintain-resolution", "maintain-framerate"
};

struct StatsReport
{
    QString id;
    QString type;       // "outbound-rtp", "inbound-rtp", "remote-inbound-rtp", "media-source", "track", ...
    QVariantMap values; // standard value names: "kind", "ssrc", "bytesSent", "framesEncoded", "audioLevel", ...
};

class PeerConnection;

class RtpSender
{
public:
    ~RtpSender();
    std::shared_ptr<MediaTrack> track() const { return m_track; }
    QString kind() const { return m_kind; }
    uint32_t ssrc() const { return m_ssrc; }
    SendParameters parameters() const;
    // Applied to the encoder branch while playing. Throws MediaError when the sender is closed.
    QCoro::Task<void> setParameters(const SendParameters &p);
    quint64 framesEncoded() const { return m_frames; }

private:
    friend class PeerConnection;
    RtpSender() = default;
    void apply();
    PeerConnection *m_peer = nullptr;
    std::shared_ptr<MediaTrack> m_track;
    QString m_kind;
    uint32_t m_ssrc = 0;
    SendParameters m_params;
    GstElement *m_appsrc = nullptr, *m_rate = nullptr, *m_caps = nullptr, *m_encoder = nullptr, *m_valve = nullptr;
    GstElement *m_bridge = nullptr; // appsink branch on the track
    GstPad *m_teePad = nullptr;
    std::atomic<quint64> m_frames{0};
    std::atomic<bool> m_closed{false};
};

struct TrackEvent
{
    std::shared_ptr<MediaTrack> track;
    QList<std::shared_ptr<MediaStream>> streams; // received streams carry none on this engine
};

class PeerConnection : public QObject
{
    Q_OBJECT
public:
    // {"iceServers": [{"urls": ..., "username": ..., "credential": ...}], "bundlePolicy": ..., "sdpSemantics": ...}
    explicit PeerConnection(const QVariantMap &configuration);
    ~PeerConnection() override;

    // Send-only (or other direction) transceiver for a local track; the order of calls is the m-line order.
    std::shared_ptr<RtpSender> addTransceiver(const std::shared_ptr<MediaTrack> &track, const QString &direction,
                                              const QList<Encoding> &sendEncodings = {});
    // A receive transceiver for a kind, before an offer is made or taken.
    void addRecvTransceiver(const QString &kind);

    // Each resolves after ICE gathering completed: the SDP holds every candidate.
    QCoro::Task<QString> createOffer();
    QCoro::Task<QString> createAnswer();
    QCoro::Task<void> setRemoteDescription(const QString &type, const QString &sdp);
    QString localDescription() const { return m_localSdp; }

    QCoro::Task<QList<StatsReport>> getStats();
    QString connectionState() const { return m_state; }
    void close();
    bool closed() const { return m_closed; }

    // Handlers run on the UI thread.
    std::function<void(const QString &)> onConnectionState;
    std::function<void(const TrackEvent &)> onTrack;

    QList<std::shared_ptr<RtpSender>> senders() const { return m_senders; }
    QList<std::shared_ptr<MediaTrack>> receivedTracks() const;

    // Internal, from streaming threads.
    void _padAdded(GstPad *pad);
    void _decoded(GstPad *pad, uint32_t ssrc);
    void _stateChanged();
    void _gatheringChanged();
    void _level(GstObject *src, double value);

private:
    friend class RtpSender;
    QCoro::Task<QString> describe(bool offer);
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    QList<std::shared_ptr<RtpSender>> m_senders;
    mutable std::mutex m_recvLock;
    QList<std::pair<uint32_t, std::shared_ptr<MediaTrack>>> m_received;
    QHash<const void *, std::weak_ptr<MediaTrack>> m_levels;
    QString m_state = QStringLiteral("new");
    QString m_localSdp;
    bool m_closed = false;
    QList<Pending<bool>> m_gatherWaiters;
};

// ---- rendering ----

// Shows a stream's first video track; scales to fit, keeps the aspect ratio.
class VideoRenderer : public QWidget
{
    Q_OBJECT
public:
    explicit VideoRenderer(QWidget *parent = nullptr);
    ~VideoRenderer() override;
    void initialize() {}
    void setSource(const std::shared_ptr<MediaStream> &stream);
    std::shared_ptr<MediaStream> source() const { return m_stream; }
    void release() { setSource(nullptr); }
    bool mirror = false;

    int videoWidth() const { return m_videoSize.width(); }
    int videoHeight() const { return m_videoSize.height(); }
    quint64 frames() const { return m_frames; }
    QImage lastFrame() const;
    // Runs when the picture size changes (UI thread).
    std::function<void()> onResize;
    // Every frame as it arrives, on a streaming thread (tests and frame consumers).
    std::function<void(const QImage &)> frameObserver;

    // A view that paints this renderer's picture into a box of that size (cover or contain): frames are
    // converted at the smallest size the largest view needs, never above the video's own. An empty box
    // forgets the view. Without views frames keep the video's size.
    void setViewBox(const void *view, const QSize &box, bool cover);
    // The size a frame of that video size is converted to (any thread).
    QSize convertedSize(const QSize &video) const;
    // Whether frames are converted at all: while the renderer paints itself, has views or an observer, or
    // its last frame was asked for in the last kAskedKeepsMs. Other frames are only counted, and the last
    // picture kept (any thread).
    bool wanted() const;
    static constexpr qint64 kAskedKeepsMs = 2000;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    struct ViewBox
    {
        QSize box;
        bool cover;
    };
    void frame(QImage image, QSize video);
    void detach();
    std::shared_ptr<MediaStream> m_stream;
    std::shared_ptr<MediaTrack> m_track;
    GstElement *m_bin = nullptr;
    GstPad *m_teePad = nullptr;
    mutable QMutex m_lock;
    QImage m_image;
    QSize m_imageVideoSize; // the video size of m_image, which may be converted smaller
    QSize m_videoSize;
    mutable std::mutex m_viewLock;
    QHash<const void *, ViewBox> m_views;
    std::atomic<quint64> m_frames{0};
    std::atomic<bool> m_updatePending{false};
    std::atomic<bool> m_painting{false}; // shown itself, not only read by views
    mutable std::atomic<qint64> m_askedMs{std::numeric_limits<qint64>::min() / 2}; // when lastFrame() was last called
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace media
