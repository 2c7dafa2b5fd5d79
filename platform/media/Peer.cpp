// Peer connections over webrtcbin: transceivers, complete offers and answers, statistics, received tracks.
#include "Media.h"
#include "Pending.h"
#include "SoundOut.h"
#include "Trace.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

namespace media {

// Takes the structure of a "level" message and gives the single number that peerBus passes on to
// _level().
double levelOfStructure(const GstStructure *s);

namespace {

// Throws rather than returning null, so addTransceiver() can put every result straight into its
// chain. The element comes back with a floating reference, which gst_bin_add() takes over.
GstElement *make(const char *factory)
{
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e)
        throw MediaError(QStringLiteral("NotSupportedError"), QStringLiteral("missing GStreamer element %1").arg(QLatin1String(factory)));
    return e;
}

// Queued, so f runs from the event loop of ctx's thread and not inside the caller, even when both
// are on the same thread. Most callers are GStreamer callbacks on streaming threads. Qt discards
// the call if ctx is destroyed first.
void post(QObject *ctx, std::function<void()> f)
{
    QMetaObject::invokeMethod(ctx, std::move(f), Qt::QueuedConnection);
}

QString stateName(GstWebRTCPeerConnectionState s)
{
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return QStringLiteral("new");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return QStringLiteral("connecting");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

// "bytes-sent" -> "bytesSent"
QString camel(const char *name)
{
    QString out;
    bool up = false;
    for (const char *c = name; *c; ++c) {
        // The dash is dropped and only remembered until the next character, so "round-trip-time"
        // becomes "roundTripTime" and a dash at the end leaves no trace.
        if (*c == '-') {
            up = true;
            continue;
        }
        out += up ? QChar(*c).toUpper() : QChar(*c);
        up = false;
    }
    return out;
}

// A type that is not handled here gives an invalid QVariant, and parseStats() leaves such a field
// out of the report.
QVariant toVariant(const GValue *v)
{
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_INT: return g_value_get_int(v);
    case G_TYPE_UINT: return g_value_get_uint(v);
    case G_TYPE_INT64: return qlonglong(g_value_get_int64(v));
    case G_TYPE_UINT64: return qulonglong(g_value_get_uint64(v));
    case G_TYPE_DOUBLE: return g_value_get_double(v);
    case G_TYPE_FLOAT: return double(g_value_get_float(v));
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(v));
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(v));
    default: break;
    }
    // Enums travel as their nick, not their number: the type of a statistics entry arrives this
    // way and getStats() compares it with text such as "outbound-rtp". The nick belongs to the
    // enum class, so it is copied into a QString before the class reference is dropped.
    if (G_VALUE_HOLDS_ENUM(v)) {
        GEnumClass *cls = static_cast<GEnumClass *>(g_type_class_ref(G_VALUE_TYPE(v)));
        GEnumValue *ev = g_enum_get_value(cls, g_value_get_enum(v));
        QVariant out = ev ? QVariant(QString::fromUtf8(ev->value_nick)) : QVariant();
        g_type_class_unref(cls);
        return out;
    }
    return {};
}

// The reply is a structure of structures: each outer field is one report, with the field's name as
// its id and the inner fields as its values. A null reply gives an empty list.
QList<StatsReport> parseStats(const GstStructure *reply)
{
    QList<StatsReport> out;
    if (!reply)
        return out;
    const int n = gst_structure_n_fields(reply);
    for (int i = 0; i < n; ++i) {
        const char *field = gst_structure_nth_field_name(reply, i);
        const GValue *v = gst_structure_get_value(reply, field);
        if (!v || !GST_VALUE_HOLDS_STRUCTURE(v))
            continue;
        const GstStructure *s = gst_value_get_structure(v);
        StatsReport r;
        r.id = QString::fromUtf8(field);
        const int m = gst_structure_n_fields(s);
        for (int j = 0; j < m; ++j) {
            const char *name = gst_structure_nth_field_name(s, j);
            const QVariant x = toVariant(gst_structure_get_value(s, name));
            if (x.isValid())
                r.values.insert(camel(name), x);
        }
        // Read back from the converted values, so "type" stays among them as well; an entry
        // without one gets an empty type.
        r.type = r.values.value(QStringLiteral("type")).toString();
        out << r;
    }
    return out;
}

// User name and credential end up before the "@" of a TURN URI, where a raw ":" or "@" would split
// it in the wrong place: "a:b@c" becomes "a%3Ab%40c".
QString encodePart(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// The service's ICE list: STUN as the stun server, TURN entries added one by one.
void applyIceServers(GstElement *webrtc, const QVariantList &servers)
{
    // The element holds a single STUN server, so the first usable stun entry of the whole list
    // wins and later ones are passed over.
    bool stunSet = false;
    for (const QVariant &entry : servers) {
        const QVariantMap m = entry.toMap();
        QStringList urls;
        // An entry may carry "urls" or the older "url", and either one may be a single string or a
        // list. An entry with neither adds nothing.
        const QVariant u = m.value(QStringLiteral("urls"), m.value(QStringLiteral("url")));
        if (u.typeId() == QMetaType::QVariantList || u.typeId() == QMetaType::QStringList)
            urls = u.toStringList();
        else if (!u.toString().isEmpty())
            urls << u.toString();
        const QString user = m.value(QStringLiteral("username")).toString();
        const QString cred = m.value(QStringLiteral("credential")).toString();
        for (const QString &url : urls) {
            // Skips text without a scheme, both where there is no colon and where the colon comes
            // first.
            const int colon = url.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QString scheme = url.left(colon).toLower();
            QString rest = url.mid(colon + 1);
            if (rest.startsWith(QLatin1String("//")))
                rest = rest.mid(2);
            if (scheme == QLatin1String("stun") && !stunSet) {
                g_object_set(webrtc, "stun-server", ("stun://" + rest).toUtf8().constData(), nullptr);
                stunSet = true;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                const QString uri = scheme + "://" + encodePart(user) + ":" + encodePart(cred) + "@" + rest;
                gboolean ok = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", uri.toUtf8().constData(), &ok);
            }
        }
    }
}

// These callbacks arrive on whichever thread changes the property or adds the pad. The data
// pointer is the peer itself, and close() uses that same pointer to disconnect them.
void onConnectionStateNotify(GstElement *, GParamSpec *, gpointer data) { static_cast<PeerConnection *>(data)->_stateChanged(); }
void onGatheringNotify(GstElement *, GParamSpec *, gpointer data) { static_cast<PeerConnection *>(data)->_gatheringChanged(); }
void onPadAdded(GstElement *, GstPad *pad, gpointer data) { static_cast<PeerConnection *>(data)->_padAdded(pad); }
void onIceStateNotify(GstElement *webrtc, GParamSpec *, gpointer data)
{
    GstWebRTCICEConnectionState s;
    g_object_get(webrtc, "ice-connection-state", &s, nullptr);
    trace(data, "ice %d", int(s));
}

// Tracing probes: the first buffer past a pad; every key frame out of an encoder or depayloader, and
// every key frame request that reaches it.
GstPadProbeReturn traceFirst(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
    gchar *name = gst_object_get_path_string(GST_OBJECT(pad));
    // A buffer without the delta flag can be decoded on its own, which is what marks a key frame
    // here and in traceKeys().
    trace(data, "first buffer %s%s", name, b && !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT) ? " (key)" : "");
    g_free(name);
    // Taking the probe off after one buffer keeps this to a single trace line per pad.
    return GST_PAD_PROBE_REMOVE;
}
GstPadProbeReturn traceKeys(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    // One probe serves both directions: key frame requests travel upstream as events through the
    // same pad that the frames leave by, so the probe's type has to be checked before its data is
    // read.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM) {
        GstEvent *e = GST_PAD_PROBE_INFO_EVENT(info);
        if (e && gst_video_event_is_force_key_unit(e)) {
            gchar *name = gst_object_get_path_string(GST_OBJECT(pad));
            trace(data, "key unit asked at %s", name);
            g_free(name);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
    if (b && !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT)) {
        gchar *name = gst_object_get_path_string(GST_OBJECT(pad));
        trace(data, "key frame %s", name);
        g_free(name);
    }
    return GST_PAD_PROBE_OK;
}
void traceKeysOn(GstElement *e, const void *peer)
{
    // No probe is installed unless tracing is on, so buffers pass without an extra call in normal
    // use.
    if (!tracing())
        return;
    GstPad *pad = gst_element_get_static_pad(e, "src");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_UPSTREAM), traceKeys, const_cast<void *>(peer), nullptr);
    gst_object_unref(pad);
}
void traceFirstOn(GstPad *pad, const void *peer)
{
    if (tracing())
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, traceFirst, const_cast<void *>(peer), nullptr);
}
// Connected to decodebin's "deep-element-added", which also reports elements inside nested bins.
// It picks out the depayloaders, since their output shows the key frames as they come in from the
// network.
void onDecoderChild(GstBin *, GstBin *, GstElement *e, gpointer data)
{
    GstElementFactory *f = gst_element_get_factory(e);
    const gchar *name = f ? GST_OBJECT_NAME(f) : nullptr;
    if (name && (!strcmp(name, "rtpvp8depay") || !strcmp(name, "rtph264depay")))
        traceKeysOn(e, data);
}

// A sync handler runs on the thread that posts the message. It drops every message, so nothing
// piles up on a bus that has no reader, and a handler that returns GST_BUS_DROP must release the
// message itself.
GstBusSyncReply peerBus(GstBus *, GstMessage *msg, gpointer data)
{
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT) {
        const GstStructure *s = gst_message_get_structure(msg);
        if (s && gst_structure_has_name(s, "level"))
            static_cast<PeerConnection *>(data)->_level(GST_MESSAGE_SRC(msg), levelOfStructure(s));
    }
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

// Carries the ssrc from the pad of webrtcbin to the pad that decodebin adds later, whose raw audio
// or video caps no longer name it. The signal connection made in _padAdded() owns it.
struct DecodeCtx
{
    PeerConnection *peer;
    uint32_t ssrc;
};

void onDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *c = static_cast<DecodeCtx *>(data);
    c->peer->_decoded(pad, c->ssrc);
}

// The webrtcbin promise reply, handed to the UI thread.
struct PromiseCtx
{
    // The coroutine takes a copy of this before the promise is handed out and awaits the copy;
    // both stand for the same result.
    Pending<bool> done;
    GstElement *webrtc;
    bool offer;
    bool setLocal;
};

} // namespace

// ---- peer ----

PeerConnection::PeerConnection(const QVariantMap &config)
{
    Engine::init();
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc)
        throw MediaError(QStringLiteral("NotSupportedError"), QStringLiteral("webrtcbin is missing"));
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    const QString bundle = config.value(QStringLiteral("bundlePolicy")).toString();
    // Set by name, so the text maps to the property's enum. A missing or unknown policy falls to
    // "none".
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy",
                            bundle == QLatin1String("max-bundle") ? "max-bundle"
                            : bundle == QLatin1String("balanced") ? "balanced"
                            : bundle == QLatin1String("max-compat") ? "max-compat" : "none");
    // The jitter buffers add no delay of their own. The u suffix matters: the value goes through a
    // variable argument list and must have the property's unsigned type.
    g_object_set(m_webrtc, "latency", 0u, nullptr);
    const QVariant servers = config.value(QStringLiteral("iceServers"));
    // A missing iceServers entry is an invalid variant and simply means no servers; a value of
    // another type than a list is refused.
    if (servers.isValid() && servers.typeId() != QMetaType::QVariantList)
        throw MediaError(QStringLiteral("TypeError"), QStringLiteral("iceServers is not a list"));
    applyIceServers(m_webrtc, servers.toList());

    // The two properties below depend on the ICE implementation in use, so each is looked up
    // before it is touched. Both objects read here come back with a reference that has to be
    // dropped.
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            NiceAgent *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                // Without UPnP the agent asks no gateway for port mappings, so gathering does not
                // have to wait for an answer to that.
                g_object_set(agent, "upnp", FALSE, nullptr);
                // A peer that went away must end in failure: keepalives are checks that expect an answer.
                g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
                // libnice looks through the machine's interfaces only while it has been given no
                // local address. Adding the loopback address therefore limits the host candidates
                // to it.
                if (Engine::loopbackOnly()) {
                    NiceAddress addr;
                    nice_address_init(&addr);
                    nice_address_set_from_string(&addr, "127.0.0.1");
                    nice_agent_add_local_address(agent, &addr);
                }
                g_object_unref(agent);
            }
        }
        gst_object_unref(ice);
    }
    // Handlers and bus are in place before the pipeline starts, so no state change, pad or message
    // slips by unseen.
    g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(onConnectionStateNotify), this);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(onGatheringNotify), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), this);
    if (tracing())
        g_signal_connect(m_webrtc, "notify::ice-connection-state", G_CALLBACK(onIceStateNotify), this);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    // The bus gets a plain pointer to this peer, so close() has to take the handler off before the
    // object goes away.
    gst_bus_set_sync_handler(bus, peerBus, this, nullptr);
    gst_object_unref(bus);
    // A constructor that throws gets no destructor call, so close() is run by hand to take off the
    // handlers that point to this object.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        close();
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("the peer did not start"));
    }
}

// close() stops the pipeline but leaves the object in place. Only here is its reference dropped,
// so m_webrtc stays a valid pointer on a peer that is closed but not yet destroyed.
PeerConnection::~PeerConnection()
{
    close();
    gst_object_unref(m_pipeline);
}

// Runs its body once; later calls, including the destructor's, return at the flag. The new state
// is stored without calling onConnectionState, and lambdas that _stateChanged() queued earlier see
// m_closed and return, so "closed" is not overwritten.
void PeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Disconnected before the pipeline is stopped, so the changes that stopping causes do not come
    // back in through _stateChanged() or _gatheringChanged().
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    // Callers may hold a sender longer than the peer lives. With this flag apply() does nothing
    // and setParameters() throws, so neither touches elements of the stopped pipeline.
    for (const auto &s : m_senders)
        s->m_closed = true;
    // Bridges first: the capture side stops feeding before our pipeline goes away.
    for (const auto &s : m_senders) {
        if (s->m_track && s->m_bridge) {
            s->m_track->removeBranch(s->m_teePad, s->m_bridge);
            // Both are cleared so that ~RtpSender() does not remove the same branch a second time.
            s->m_bridge = nullptr;
            s->m_teePad = nullptr;
        }
    }
    // Going to NULL ends the streaming threads, so the level messages have stopped by the time the
    // bus handler is taken off.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        // _decoded() adds to this list from a decoder's thread, so each access to it takes the
        // lock.
        std::lock_guard g(m_recvLock);
        for (auto &r : m_received)
            r.second->stop();
    }
    m_state = QStringLiteral("closed");
    // The gathering signal is already disconnected, so nothing else would wake a describe() that
    // waits here. It gets the exception at its co_await.
    for (auto &w : m_gatherWaiters)
        w.fail(std::make_exception_ptr(MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"))));
    m_gatherWaiters.clear();
}

namespace {
// Keeps a frame's reference and its mapping together. Both must last as long as the memory wrapped
// around the mapped bytes, and are released together by that memory's destroy callback.
struct HeldFrame
{
    GstBuffer *buffer;
    GstMapInfo map;
};

// A new buffer over the same bytes that holds the capture's buffer itself rather than sharing its memory:
// the capture's buffer pool takes the buffer back once we are done, where shared memory would make the
// pool drop it and allocate (and fault in) a fresh frame every time.
GstBuffer *bridged(GstBuffer *in)
{
    auto *held = new HeldFrame{gst_buffer_ref(in), {}};
    // A frame in several memories would have to be merged before it could be mapped as one block,
    // and a failed mapping leaves nothing to wrap. Such a frame goes on as an ordinary copy
    // instead.
    if (gst_buffer_n_memory(in) != 1 || !gst_buffer_map(in, &held->map, GST_MAP_READ)) {
        gst_buffer_unref(in);
        delete held;
        return gst_buffer_copy(in);
    }
    GstBuffer *out = gst_buffer_new();
    // Marked read-only because other branches of the tee may read the same bytes: an element that
    // wants to write must make its own copy. The callback runs when the last user lets go of the
    // memory, which can be on the encoder's thread.
    gst_buffer_append_memory(out, gst_memory_new_wrapped(GST_MEMORY_FLAG_READONLY, held->map.data, held->map.size, 0, held->map.size, held,
                                                         [](gpointer p) {
                                                             auto *h = static_cast<HeldFrame *>(p);
                                                             gst_buffer_unmap(h->buffer, &h->map);
                                                             gst_buffer_unref(h->buffer);
                                                             delete h;
                                                         }));
    // Copies flags, timestamps and attached metadata, but not the memory, which was appended
    // above.
    gst_buffer_copy_into(out, in, GST_BUFFER_COPY_METADATA, 0, -1);
    return out;
}

// Called by the appsink for each frame on the capture's thread, so it only wraps and pushes the
// frame; encoding happens behind the appsrc.
GstFlowReturn bridgeSample(GstAppSink *sink, gpointer data)
{
    auto *appsrc = static_cast<GstAppSrc *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstCaps *cur = gst_app_src_get_caps(appsrc);
    // Caps are set only when they differ, so a steady stream does not renegotiate, while a new
    // picture size reaches the encoder ahead of the first frame that has it.
    if (caps && (!cur || !gst_caps_is_equal(cur, caps)))
        gst_app_src_set_caps(appsrc, caps);
    if (cur)
        gst_caps_unref(cur);
    // Our pipeline has its own clock base: the source stamps on arrival.
    GstBuffer *buf = bridged(gst_sample_get_buffer(sample));
    // With no timestamp on the buffer, the appsrc's do-timestamp fills in the running time of this
    // pipeline.
    GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
    // The push takes over the reference to buf, so only the sample is released here.
    gst_app_src_push_buffer(appsrc, buf);
    gst_sample_unref(sample);
    // The result of the push is not passed on: a sender that is shutting down must not stop the
    // flow of a capture that feeds other branches too.
    return GST_FLOW_OK;
}

// Runs on the encoder's streaming thread while getStats() reads the count from another, hence the
// atomic.
GstPadProbeReturn countEncoded(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++*static_cast<std::atomic<quint64> *>(data);
    return GST_PAD_PROBE_OK;
}
} // namespace

// Builds two halves that meet in bridgeSample(). In this peer's pipeline: appsrc, valve, encoder,
// payloader, caps filter, webrtcbin. On the track's tee: a small bin with an appsink. The tee
// branch is added last, so frames start to flow only once the whole sending side stands.
std::shared_ptr<RtpSender> PeerConnection::addTransceiver(const std::shared_ptr<MediaTrack> &track, const QString &direction, const QList<Encoding> &encodings)
{
    if (m_closed || !track)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("peer closed or no track"));
    std::shared_ptr<RtpSender> s(new RtpSender);
    s->m_peer = this;
    s->m_track = track;
    s->m_kind = track->kind();
    // The upper bound is exclusive, so the value lies between 1 and 0x7ffffffe. Zero is kept out
    // because the statistics code reads it as "no ssrc".
    s->m_ssrc = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    s->m_params.encodings = encodings;
    const bool video = s->m_kind == QLatin1String("video");
    const bool h264 = Engine::videoCodec() == QLatin1String("H264");

    // The capture hands its frames straight to the source's own queue, whose thread runs the encoder: one
    // hand-off per frame. When the encoder falls behind, the oldest frames go.
    GstElement *src = make("appsrc");
    // A max-bytes of 0 turns the byte limit off and leaves three frames as the only bound on the
    // queue. The 64-bit casts are needed because a variable argument list does not convert the
    // numbers.
    g_object_set(src, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, "max-bytes", guint64(0), "max-buffers",
                 guint64(3), nullptr);
    gst_util_set_object_arg(G_OBJECT(src), "leaky-type", "downstream");
    // Placed ahead of the encoder, so an inactive encoding costs no encoding work either. apply()
    // opens and closes it.
    GstElement *valve = make("valve");
    GstElement *pay = nullptr, *enc = nullptr, *rtpCaps = make("capsfilter");
    QList<GstElement *> chain{src, valve};
    GstCaps *codecCaps = nullptr;
    if (video) {
        GstElement *rate = make("videorate");
        // Frames are only dropped to meet the rate, not repeated, and the time before the first
        // frame is not filled up.
        g_object_set(rate, "drop-only", TRUE, "skip-to-first", TRUE, nullptr);
        GstElement *scale = make("videoscale");
        GstElement *caps = make("capsfilter");
        if (h264) {
            enc = make("x264enc");
            gst_util_set_object_arg(G_OBJECT(enc), "tune", "zerolatency");
            gst_util_set_object_arg(G_OBJECT(enc), "speed-preset", "ultrafast");
            // This bitrate is in kbit/s, while vp8enc below takes bit/s: 1500 here and 1500000
            // there are the same rate. apply() makes the same distinction.
            g_object_set(enc, "key-int-max", 60u, "bitrate", 1500u, "threads", 1u, nullptr);
            GstElement *prof = make("capsfilter");
            GstCaps *pc = gst_caps_from_string("video/x-h264,profile=constrained-baseline");
            g_object_set(prof, "caps", pc, nullptr);
            gst_caps_unref(pc);
            pay = make("rtph264pay");
            // An interval of -1 sends the parameter sets with every IDR frame, so a receiver that
            // joins late can start at the next one. The payload type has to agree with the one in
            // codecCaps, or the caps filter at the end of the chain would not accept the stream.
            g_object_set(pay, "config-interval", -1, "pt", 102u, nullptr);
            gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");
            codecCaps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=102,packetization-mode=(string)1,profile-level-id=(string)42e01f");
            // x264 writes constrained baseline as 42c0xx and its level follows the picture size; the stream
            // keeps the offer's canonical 42e01f, the same profile, so that a size change is no new format.
            GstElement *plid = make("capssetter");
            GstCaps *pc2 = gst_caps_from_string("application/x-rtp,profile-level-id=(string)42e01f");
            g_object_set(plid, "caps", pc2, nullptr);
            gst_caps_unref(pc2);
            chain << rate << scale << caps << enc << prof << pay << plid;
        } else {
            enc = make("vp8enc");
            // A deadline of 1 asks for the fastest encoding, as live video needs. It is a 64-bit
            // property, hence the cast.
            g_object_set(enc, "deadline", gint64(1), "threads", 1, "target-bitrate", 1500000, "keyframe-max-dist", 60, "error-resilient", 1, "cpu-used", 8, nullptr);
            gst_util_set_object_arg(G_OBJECT(enc), "end-usage", "cbr");
            pay = make("rtpvp8pay");
            g_object_set(pay, "pt", 96u, nullptr);
            gst_util_set_object_arg(G_OBJECT(pay), "picture-id-mode", "15-bit");
            codecCaps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96");
            chain << rate << scale << caps << enc << pay;
        }
        // Set for video only; apply() returns for audio before it uses either of them.
        s->m_rate = rate;
        s->m_caps = caps;
        GstPad *encSrc = gst_element_get_static_pad(enc, "src");
        // Counts at the encoder's output, so frames dropped by the queue, the valve or the rate
        // limit are not included.
        gst_pad_add_probe(encSrc, GST_PAD_PROBE_TYPE_BUFFER, countEncoded, &s->m_frames, nullptr);
        gst_object_unref(encSrc);
        traceKeysOn(enc, this);
    } else {
        GstElement *conv = make("audioconvert");
        GstElement *res = make("audioresample");
        enc = make("opusenc");
        g_object_set(enc, "bitrate", 32000, nullptr);
        pay = make("rtpopuspay");
        g_object_set(pay, "pt", 111u, nullptr);
        codecCaps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
        chain << conv << res << enc << pay;
    }
    g_object_set(pay, "ssrc", s->m_ssrc, nullptr);
    // The offer's a=ssrc must name the stream we send: the other side routes by it.
    gst_caps_set_simple(codecCaps, "ssrc", G_TYPE_UINT, s->m_ssrc, nullptr);
    // As the last element before webrtcbin, this filter fixes codec, payload type and ssrc on the
    // pad from which the offer is made.
    g_object_set(rtpCaps, "caps", codecCaps, nullptr);
    chain << rtpCaps;
    // Elements must be in the same bin before they can be linked, so all are added first.
    for (GstElement *e : chain)
        gst_bin_add(GST_BIN(m_pipeline), e);
    for (int i = 0; i + 1 < chain.size(); ++i)
        if (!gst_element_link(chain[i], chain[i + 1])) {
            gst_caps_unref(codecCaps);
            throw MediaError(QStringLiteral("OperationError"), QStringLiteral("encoder branch does not link"));
        }
    // Requesting a sink pad also makes webrtcbin create the transceiver that is read from the pad
    // below.
    GstPad *sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    GstPad *srcPad = gst_element_get_static_pad(rtpCaps, "src");
    gst_pad_link(srcPad, sinkPad);
    gst_object_unref(srcPad);
    // webrtcbin 1.22: the transceiver of a requested pad takes the direction; an added one would not be reused.
    GstWebRTCRTPTransceiver *trans = nullptr;
    g_object_get(sinkPad, "transceiver", &trans, nullptr);
    if (trans) {
        // Any direction other than "sendrecv" is treated as send only.
        GstWebRTCRTPTransceiverDirection dir = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
        if (direction == QLatin1String("sendrecv"))
            dir = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        g_object_set(trans, "direction", dir, "codec-preferences", codecCaps, nullptr);
        gst_object_unref(trans);
    }
    gst_object_unref(sinkPad);
    gst_caps_unref(codecCaps);
    // Stored only once the chain is linked. apply() takes a null m_encoder as "not built yet" and
    // does nothing.
    s->m_appsrc = src;
    s->m_encoder = enc;
    s->m_valve = valve;
    // The pipeline has been playing since the constructor, while new elements start out stopped,
    // so each one must be brought up to its parent's state.
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);

    // The capture side feeds us through an appsink on the track's tee, on the capture's thread: taking a
    // frame over costs it a reference and a push, never a wait.
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *sink = make("appsink");
    // Without sync a frame is passed on as it arrives instead of waiting for its clock time.
    // Without async, adding the sink does not make the running capture pipeline wait for a first
    // frame.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_bin_add(GST_BIN(bin), sink);
    GstPad *appSink = gst_element_get_static_pad(sink, "sink");
    if (video)
        traceFirstOn(appSink, this); // the capture's first frame for this sender
    // The tee can only link to a pad of the bin itself, so the appsink's pad is shown through a
    // ghost pad.
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", appSink));
    gst_object_unref(appSink);
    GstAppSinkCallbacks cb{};
    cb.new_sample = bridgeSample;
    // The callbacks structure is copied, so a local one will do. The appsrc is passed as a plain
    // pointer, which is why close() removes the branch before it stops the pipeline.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, src, nullptr);
    s->m_bridge = bin;
    // Applied before the branch is connected, so the first frame already meets the requested bit
    // rate, frame rate and size. It needs the element pointers stored above.
    s->apply();
    s->m_teePad = track->addBranch(bin);
    m_senders << s;
    return s;
}

// Only announces that media is wanted; no receiving elements are made yet. They follow in
// _padAdded() once webrtcbin has a stream. Any kind other than "audio" asks for video.
void PeerConnection::addRecvTransceiver(const QString &kind)
{
    GstCaps *caps = kind == QLatin1String("audio")
        ? gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111")
        : gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96");
    GstWebRTCRTPTransceiver *t = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
    if (t)
        gst_object_unref(t);
    gst_caps_unref(caps);
}

namespace {
// Owns both the context and the promise and releases them on each path. The reply holds the
// description under "offer" or "answer", depending on the request, or an error whose text goes
// into the exception.
void onDescribed(GstPromise *promise, gpointer data)
{
    auto *c = static_cast<PromiseCtx *>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *desc = nullptr;
    GError *err = nullptr;
    if (reply) {
        gst_structure_get(reply, c->offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        if (gst_structure_has_field(reply, "error"))
            gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    }
    if (!desc) {
        const QString why = err ? QString::fromUtf8(err->message) : QStringLiteral("no description");
        c->done.failLater(std::make_exception_ptr(MediaError(QStringLiteral("OperationError"), why)));
    } else {
        // Setting the local description is what starts candidate gathering, which describe() goes
        // on to wait for.
        g_signal_emit_by_name(c->webrtc, "set-local-description", desc, nullptr);
        gst_webrtc_session_description_free(desc);
        c->done.resolveLater(true);
    }
    if (err)
        g_error_free(err);
    gst_promise_unref(promise);
    delete c;
}

// Unlike onDescribed() it expects no description in the reply, so the presence of an error alone
// decides the outcome.
void onRemoteSet(GstPromise *promise, gpointer data)
{
    auto *c = static_cast<PromiseCtx *>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GError *err = nullptr;
    if (reply && gst_structure_has_field(reply, "error"))
        gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    if (err) {
        c->done.failLater(std::make_exception_ptr(MediaError(QStringLiteral("OperationError"), QString::fromUtf8(err->message))));
        g_error_free(err);
    } else {
        c->done.resolveLater(true);
    }
    gst_promise_unref(promise);
    delete c;
}
} // namespace

namespace {
// webrtcbin's max-bundle offers every section after the first as bundle-only with port 0, which a peer
// without bundle-only support takes as rejected. The same bundle with a port on each section means the
// same to a bundle-aware peer and keeps the others working.
QString offered(QString sdp)
{
    // Without this attribute a port of 0 marks a section as really rejected, so such an SDP must
    // stay as it is.
    if (!sdp.contains(QLatin1String("a=bundle-only")))
        return sdp;
    static const QRegularExpression port0(QStringLiteral("^(m=\\w+) 0 "), QRegularExpression::MultilineOption);
    // "m=video 0 UDP" becomes "m=video 9 UDP". Port 9 is the usual placeholder where ICE supplies
    // the real address. The pattern is anchored to line starts, so other zeros stay.
    sdp.replace(port0, QStringLiteral("\\1 9 "));
    sdp.remove(QStringLiteral("a=bundle-only\r\n"));
    return sdp;
}
} // namespace

// Waits twice: for webrtcbin to create the description, then for gathering to finish. The event
// loop runs during both waits, so the peer may be closed or deleted meanwhile; hence the guarded
// pointer and the same check after each wait.
QCoro::Task<QString> PeerConnection::describe(bool offer)
{
    if (m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    QPointer<PeerConnection> self(this);
    auto *c = new PromiseCtx{Pending<bool>(), m_webrtc, offer, true};
    // Copied before the promise is handed out, because onDescribed() deletes c and may do so
    // before this function reaches its co_await.
    Pending<bool> done = c->done;
    GstPromise *promise = gst_promise_new_with_change_func(onDescribed, c, nullptr);
    g_signal_emit_by_name(m_webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    co_await done;
    if (!self || m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    // No trickle: the SDP leaves only once every candidate is in it.
    GstWebRTCICEGatheringState gathering;
    g_object_get(m_webrtc, "ice-gathering-state", &gathering, nullptr);
    // If gathering is already complete, no further notification may come, so waiting for one could
    // hang.
    if (gathering != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        Pending<bool> gathered;
        m_gatherWaiters << gathered;
        co_await gathered;
        if (!self || m_closed)
            throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    }
    // Read back from the element rather than taken from the promise's reply, because this is the
    // description that has the gathered candidates added.
    GstWebRTCSessionDescription *desc = nullptr;
    g_object_get(m_webrtc, "local-description", &desc, nullptr);
    if (!desc)
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("no local description"));
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    m_localSdp = offered(QString::fromUtf8(text));
    g_free(text);
    gst_webrtc_session_description_free(desc);
    QString sdp = m_localSdp; // a copy: returning the member from a coroutine would move it out
    co_return sdp;
}

QCoro::Task<QString> PeerConnection::createOffer() { return describe(true); }
QCoro::Task<QString> PeerConnection::createAnswer() { return describe(false); }

QCoro::Task<void> PeerConnection::setRemoteDescription(const QString &type, const QString &sdp)
{
    if (m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    GstSDPMessage *msg = nullptr;
    gst_sdp_message_new(&msg);
    const QByteArray text = sdp.toUtf8();
    // Text that parses but has no media section is refused too, since it would leave nothing to
    // negotiate.
    if (sdp.isEmpty() || gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), text.size(), msg) != GST_SDP_OK
        || gst_sdp_message_medias_len(msg) == 0) {
        gst_sdp_message_free(msg);
        throw MediaError(QStringLiteral("InvalidAccessError"), QStringLiteral("not a usable SDP"));
    }
    const bool offer = type == QLatin1String("offer");
    // The description takes over msg, so from here on freeing desc frees both; only the failure
    // path above frees msg by itself. Any type other than "offer" is treated as an answer.
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
    QPointer<PeerConnection> self(this);
    auto *c = new PromiseCtx{Pending<bool>(), m_webrtc, offer, false};
    Pending<bool> done = c->done;
    GstPromise *promise = gst_promise_new_with_change_func(onRemoteSet, c, nullptr);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
    co_await done;
    if (!self || m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
}

// Runs on webrtcbin's thread. The state is read here and captured by value, so each queued call
// reports the state of its own notification, while m_state and the handler are touched only on the
// peer's thread.
void PeerConnection::_stateChanged()
{
    QPointer<PeerConnection> self(this);
    GstWebRTCPeerConnectionState s;
    g_object_get(m_webrtc, "connection-state", &s, nullptr);
    trace(this, "connection %s", qPrintable(stateName(s)));
    post(this, [self, s] {
        if (!self || self->m_closed)
            return;
        self->m_state = stateName(s);
        if (self->onConnectionState)
            self->onConnectionState(self->m_state);
    });
}

void PeerConnection::_gatheringChanged()
{
    GstWebRTCICEGatheringState g;
    g_object_get(m_webrtc, "ice-gathering-state", &g, nullptr);
    if (g != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    QPointer<PeerConnection> self(this);
    post(this, [self] {
        if (!self)
            return;
        // The list is emptied before anyone is woken: a resumed describe() may lead to a new
        // waiter or to close(), and either would change the list during the loop.
        auto waiters = std::exchange(self->m_gatherWaiters, {});
        for (auto &w : waiters)
            w.resolve(true);
    });
}

// First step of receiving: each stream gets its own decodebin, whose output pads go on to
// _decoded().
void PeerConnection::_padAdded(GstPad *pad)
{
    // The sink pads requested in addTransceiver() raise this signal as well; only source pads
    // carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Stays 0 when the caps name no ssrc; getStats() leaves such a track out of its lookup.
    uint32_t ssrc = 0;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        guint v = 0;
        if (gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &v))
            ssrc = v;
        gst_caps_unref(caps);
    }
    GstElement *dec = gst_element_factory_make("decodebin", nullptr);
    if (!dec)
        return;
    trace(this, "receiving ssrc %u", ssrc);
    traceFirstOn(pad, this);
    if (tracing())
        g_signal_connect(dec, "deep-element-added", G_CALLBACK(onDecoderChild), this);
    auto *ctx = new DecodeCtx{this, ssrc};
    // Connected before any data can enter, so no decoded pad is missed. The last callback deletes
    // the context when the connection goes away, so it lives as long as decodebin can still use
    // it.
    g_signal_connect_data(dec, "pad-added", G_CALLBACK(onDecodedPad), ctx, [](gpointer d, GClosure *) { delete static_cast<DecodeCtx *>(d); }, GConnectFlags(0));
    gst_bin_add(GST_BIN(m_pipeline), dec);
    // Started before it is linked, so the first packet does not reach a stopped element.
    gst_element_sync_state_with_parent(dec);
    GstPad *sink = gst_element_get_static_pad(dec, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// Runs on the decoder's thread. It builds the chain behind a decoded pad, wraps its tee in a
// MediaTrack, records that under the lock and announces it on the peer's thread.
void PeerConnection::_decoded(GstPad *pad, uint32_t ssrc)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    // A pad that has not negotiated yet has no current caps, so what it could produce is asked for
    // instead. Only the media name is needed.
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
    gst_caps_unref(caps);
    const bool video = name.startsWith(QLatin1String("video/"));
    if (!video && !name.startsWith(QLatin1String("audio/")))
        return;
    traceFirstOn(pad, this);
    QList<GstElement *> chain;
    GstElement *tee = gst_element_factory_make("tee", nullptr);
    // A tee with nothing linked would otherwise return an error upstream and stop the decoder
    // before a renderer attaches.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    GstElement *level = nullptr;
    // No queue before the tee or the sound's sink: the decoder's thread hands each buffer on (a thread less
    // to wake per buffer), the sound into the one output's mix; other branches a track gets start with a
    // queue of their own.
    // A picture's tee has no sink of its own: the renderers are its only readers.
    if (video) {
        GstElement *conv = gst_element_factory_make("videoconvert", nullptr);
        GstElement *cf = gst_element_factory_make("capsfilter", nullptr);
        GstCaps *c = gst_caps_from_string("video/x-raw,format=I420");
        g_object_set(cf, "caps", c, nullptr);
        gst_caps_unref(c);
        chain = {conv, cf, tee};
    } else {
        GstElement *conv = gst_element_factory_make("audioconvert", nullptr);
        GstElement *res = gst_element_factory_make("audioresample", nullptr);
        GstElement *cf = gst_element_factory_make("capsfilter", nullptr);
        GstCaps *c = SoundOut::caps();
        g_object_set(cf, "caps", c, nullptr);
        gst_caps_unref(c);
        level = gst_element_factory_make("level", nullptr);
        // The interval is in nanoseconds, so this gives ten values a second. Messages stay off
        // until the track is in m_levels, where _level() looks it up.
        g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", FALSE, nullptr);
        chain = {conv, res, cf, level, tee, SoundOut::instance().createInput()};
    }
    for (GstElement *e : chain)
        gst_bin_add(GST_BIN(m_pipeline), e);
    for (int i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    // The chain runs before the decoder's pad is linked to it, so the first buffer finds every
    // element ready.
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);
    GstPad *sink = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    auto track = MediaTrack::createRemote(video ? QStringLiteral("video") : QStringLiteral("audio"), m_pipeline, tee, level);
    {
        std::lock_guard g(m_recvLock);
        m_received << std::make_pair(ssrc, track);
        // Keyed by the element's address, which is also the source of its messages. This map holds
        // a weak reference; m_received is what keeps the track alive.
        if (level)
            m_levels.insert(level, track);
    }
    if (level)
        g_object_set(level, "post-messages", TRUE, nullptr);
    QPointer<PeerConnection> self(this);
    // The handler is looked up when the call is delivered, so one set in the meantime still gets
    // the track. Without a handler the track can still be found through receivedTracks().
    post(this, [self, track] {
        if (!self || self->m_closed || !self->onTrack)
            return;
        self->onTrack(TrackEvent{track, {}});
    });
}

// Called from the bus handler on the thread that posted the message. An unknown source or a track
// that is gone gives a null pointer, and the value is dropped.
void PeerConnection::_level(GstObject *src, double value)
{
    std::lock_guard g(m_recvLock);
    if (auto t = m_levels.value(src).lock())
        t->setLevel(value);
}

// Returns a copy made under the lock, so the caller can go through it while new tracks arrive.
QList<std::shared_ptr<MediaTrack>> PeerConnection::receivedTracks() const
{
    std::lock_guard g(m_recvLock);
    QList<std::shared_ptr<MediaTrack>> out;
    for (const auto &r : m_received)
        out << r.second;
    return out;
}

namespace {
// Frees the heap copy of the pending result; getStats() awaits another copy. A null reply resolves
// to an empty list.
void onStats(GstPromise *promise, gpointer data)
{
    auto *p = static_cast<Pending<QList<StatsReport>> *>(data);
    p->resolveLater(parseStats(gst_promise_get_reply(promise)));
    gst_promise_unref(promise);
    delete p;
}
} // namespace

// Takes webrtcbin's report and fills it up from what senders and received tracks know themselves:
// the correct kind, frame counts, audio levels, and one media source per sender.
QCoro::Task<QList<StatsReport>> PeerConnection::getStats()
{
    if (m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    QPointer<PeerConnection> self(this);
    auto *pending = new Pending<QList<StatsReport>>();
    Pending<QList<StatsReport>> result = *pending;
    g_signal_emit_by_name(m_webrtc, "get-stats", nullptr, gst_promise_new_with_change_func(onStats, pending, nullptr));
    QList<StatsReport> reports = co_await result;
    if (!self || m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("closed"));
    // With max-bundle every stream says kind=audio: the ssrc tells what it really is.
    QHash<uint32_t, std::shared_ptr<RtpSender>> bySsrc;
    for (const auto &s : m_senders)
        bySsrc.insert(s->m_ssrc, s);
    QHash<uint32_t, std::shared_ptr<MediaTrack>> received;
    {
        // Taken only after the await and for the copying alone, so decoder threads are not held up
        // while the reports are put together.
        std::lock_guard g(m_recvLock);
        for (const auto &r : m_received)
            if (r.first)
                received.insert(r.first, r.second);
    }
    QList<StatsReport> out;
    for (StatsReport r : reports) {
        const uint32_t ssrc = r.values.value(QStringLiteral("ssrc")).toUInt();
        if (r.type == QLatin1String("outbound-rtp") || r.type == QLatin1String("remote-inbound-rtp")) {
            // A remote-inbound report that matches no sender falls through both branches and is
            // kept unchanged; only an unmatched outbound one is left out.
            if (auto s = bySsrc.value(ssrc)) {
                r.values.insert(QStringLiteral("kind"), s->m_kind);
                r.values.insert(QStringLiteral("mediaType"), s->m_kind);
                if (r.type == QLatin1String("outbound-rtp") && s->m_kind == QLatin1String("video"))
                    r.values.insert(QStringLiteral("framesEncoded"), s->framesEncoded());
            } else if (r.type == QLatin1String("outbound-rtp")) {
                continue; // RTCP-only streams of the receive side
            }
        } else if (r.type == QLatin1String("inbound-rtp")) {
            if (auto t = received.value(ssrc)) {
                r.values.insert(QStringLiteral("kind"), t->kind());
                r.values.insert(QStringLiteral("mediaType"), t->kind());
                r.values.insert(QStringLiteral("trackIdentifier"), t->id());
                if (t->kind() == QLatin1String("audio"))
                    r.values.insert(QStringLiteral("audioLevel"), t->audioLevel());
                else
                    r.values.insert(QStringLiteral("framesDecoded"), t->buffers());
            }
        }
        out << r;
    }
    // A stream webrtcbin does not report yet (no RTCP so far) still has what our encoder counted.
    for (const auto &s : m_senders) {
        // Compared by ssrc, so a sender that webrtcbin has already reported does not appear twice.
        const bool listed = std::any_of(out.begin(), out.end(), [&](const StatsReport &r) {
            return r.type == QLatin1String("outbound-rtp") && r.values.value(QStringLiteral("ssrc")).toUInt() == s->m_ssrc;
        });
        if (listed || s->m_kind != QLatin1String("video"))
            continue;
        StatsReport r;
        // Built from the ssrc, so the id stays the same from one call to the next.
        r.id = QStringLiteral("outbound-rtp-") + QString::number(s->m_ssrc);
        r.type = QStringLiteral("outbound-rtp");
        r.values = {{QStringLiteral("ssrc"), s->m_ssrc}, {QStringLiteral("kind"), s->m_kind}, {QStringLiteral("mediaType"), s->m_kind},
                    {QStringLiteral("framesEncoded"), s->framesEncoded()}};
        out << r;
    }
    for (const auto &s : m_senders) {
        StatsReport m;
        m.id = QStringLiteral("media-source-") + s->m_track->id();
        m.type = QStringLiteral("media-source");
        m.values = {{QStringLiteral("kind"), s->m_kind}, {QStringLiteral("trackIdentifier"), s->m_track->id()}};
        // A disabled track reports silence, whatever level was last measured.
        if (s->m_kind == QLatin1String("audio"))
            m.values.insert(QStringLiteral("audioLevel"), s->m_track->enabled() ? s->m_track->audioLevel() : 0.0);
        else
            m.values.insert(QStringLiteral("frames"), s->m_track->buffers()), m.values.insert(QStringLiteral("width"), s->m_track->width()),
                m.values.insert(QStringLiteral("height"), s->m_track->height());
        out << m;
    }
    co_return out;
}

// ---- sender ----

RtpSender::~RtpSender()
{
    // close() clears m_bridge once it has removed the branch, so this acts only for a sender whose
    // branch is still attached.
    if (m_track && m_bridge)
        m_track->removeBranch(m_teePad, m_bridge);
}

SendParameters RtpSender::parameters() const { return m_params; }

QCoro::Task<void> RtpSender::setParameters(const SendParameters &p)
{
    if (m_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("sender closed"));
    // Only the number of encodings is fixed; their contents may change freely.
    if (p.encodings.size() != m_params.encodings.size())
        throw MediaError(QStringLiteral("InvalidModificationError"), QStringLiteral("encodings cannot be added or removed"));
    m_params = p;
    apply();
    co_return;
}

// Encodings are emulated on the encoder branch: bit rate on the encoder, frame rate by dropping,
// scale-down by the caps after the scaler. There is no congestion control underneath.
void RtpSender::apply()
{
    if (m_closed || !m_encoder)
        return;
    // For an empty list this is a default encoding, which must not be taken for a request, so each
    // use below depends on hasEncoding. Entries after the first have no effect.
    const Encoding e = m_params.encodings.value(0);
    const bool hasEncoding = !m_params.encodings.isEmpty();
    g_object_set(m_valve, "drop", hasEncoding && !e.active, nullptr);
    if (m_kind == QLatin1String("audio")) {
        // A rate of 0 or less means no limit was given and leaves the encoder as it is. Otherwise
        // 1000 is raised to 4000 and 600000 lowered to 510000.
        if (hasEncoding && e.maxBitrate > 0)
            g_object_set(m_encoder, "bitrate", std::clamp(e.maxBitrate, 4000, 510000), nullptr);
        return;
    }
    if (!hasEncoding)
        return;
    if (e.maxBitrate > 0) {
        // x264enc counts in kbit/s: 1500000 becomes 1500, while 800 would divide down to 0 and is
        // raised to 1.
        if (Engine::videoCodec() == QLatin1String("H264"))
            g_object_set(m_encoder, "bitrate", guint(std::max(1, e.maxBitrate / 1000)), nullptr);
        else
            g_object_set(m_encoder, "target-bitrate", e.maxBitrate, nullptr);
    }
    if (e.maxFramerate > 0)
        g_object_set(m_rate, "max-rate", std::max(1, int(e.maxFramerate)), nullptr);
    const int w = m_track ? m_track->width() : 0, h = m_track ? m_track->height() : 0;
    GstCaps *caps = nullptr;
    // Until the track knows its size there is nothing to scale from, so the caps leave the size
    // open; a later apply() can then set it.
    if (w > 0 && h > 0) {
        // A factor below 1 counts as 1, so pictures are not enlarged. Sizes are rounded down to
        // even numbers, as video with halved colour planes needs: 1280x720 with a factor of 1.5
        // gives 853 and 480, hence 852x480. The minimum is 2.
        const double f = std::max(1.0, e.scaleResolutionDownBy);
        const int sw = std::max(2, int(w / f) & ~1), sh = std::max(2, int(h / f) & ~1);
        caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, sw, "height", G_TYPE_INT, sh, nullptr);
    } else {
        caps = gst_caps_new_empty_simple("video/x-raw");
    }
    g_object_set(m_caps, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

} // namespace media
