/*
 * Opens the capture, sends it to a live and plays lives back, in coroutines that share state with
 * whatever runs during their awaits. The sending order is openCamera(), then publish(), then
 * changes of quality, camera or microphone, which meet in one queue of encoder updates. On the
 * receiving side watch() fetches an offer and answers it, and tracks arrive through onTrack(). An
 * object can be deleted or its peer replaced during an await, so the longer coroutines hold a
 * QPointer to themselves, and publish() and watch() also compare the peer pointer before going on.
 * dispose() ends either side.
 */
#include "util/LiveMedia.h"

#include "util/Api.h"
#include "util/I18n.h"
#include "util/LiveAudio.h"
#include "util/LiveLook.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

using namespace media;

QVariantMap _rtcConfig(const QJsonValue &iceServers)
{
    QVariantList servers;
    // A missing or null value is accepted and leaves the server list empty; any other value that
    // is not an array is refused.
    if (!iceServers.isUndefined() && !iceServers.isNull()) {
        if (!iceServers.isArray())
            throw std::invalid_argument("iceServers is not a list");
        for (const QJsonValue &v : iceServers.toArray())
            servers << v.toObject().toVariantMap();
    }
    return {{QString::fromUtf8("iceServers"), servers}, {QString::fromUtf8("bundlePolicy"), QString::fromUtf8("max-bundle")},
            {QString::fromUtf8("sdpSemantics"), QString::fromUtf8("unified-plan")}};
}

namespace {

QString kindOf(const QVariantMap &values)
{
    // Statistics name the medium under "kind" or "mediaType". "kind" wins whenever the key is
    // present, even if its value is empty.
    const QVariant k = values.contains(QString::fromUtf8("kind")) ? values.value(QString::fromUtf8("kind")) : values.value(QString::fromUtf8("mediaType"));
    return k.toString();
}

// A number as it stands, else text parsed as an integer and then as a real number.
std::optional<double> numberOf(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    const int t = v.typeId();
    if (t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong || t == QMetaType::Double)
        return v.toDouble();
    // Text such as " 42 " is trimmed and read as an integer; "12.5" fails that step and is read as
    // a real number. Text that is neither gives none, not zero.
    bool ok = false;
    const QString s = v.toString().trimmed();
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return double(i);
    const double d = s.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Completes when the task does, or after ms, whichever is first.
QCoro::Task<void> runInto(QCoro::Task<void> task, Pending<bool> done)
{
    // A failure counts as completion too: the exception ends here and done is still resolved, so
    // the waiter goes on at once and not only at the timeout.
    try {
        co_await std::move(task);
    } catch (...) {
    }
    done.resolve(true);
}

// The timer and the task both resolve the same Pending. Running out of time does not cancel the
// task: it carries on in the background while the caller continues, so it must not depend on the
// caller's locals.
QCoro::Task<void> bounded(QCoro::Task<void> task, int ms)
{
    Pending<bool> done;
    QTimer::singleShot(ms, QCoreApplication::instance(), [done] { done.resolve(true); });
    runInto(std::move(task), done);
    co_await done;
}

// One link of the encoder-update queue. It waits for the link before it, and the QPointer lets it
// skip the work when the publisher was deleted meanwhile.
QCoro::Task<void> chainStep(Pending<bool> previous, QPointer<LivePublisher> self, Pending<bool> mine)
{
    co_await previous;
    if (self) {
        try {
            co_await self->_applyQuality();
        } catch (...) {
        }
    }
    // Must be reached on every path, also after a failure or a deleted publisher; otherwise each
    // later link would wait for ever.
    mine.resolve(true);
}

} // namespace

// Reads the peer's statistics once and keeps the highest level among the matching audio reports:
// 0.2 and 0.6 give 0.6. No peer, no usable report or a failed query all give none, which is
// distinct from a silent 0.
QCoro::Task<std::optional<double>> liveAudioLevel(PeerConnection *peer, bool local)
{
    if (!peer)
        co_return std::nullopt;
    try {
        std::optional<double> best;
        for (const StatsReport &r : co_await peer->getStats()) {
            if (kindOf(r.values) != QLatin1String("audio"))
                continue;
            const bool remoteSource = r.values.value(QString::fromUtf8("remoteSource")).toBool();
            // The local side is read from "media-source" reports, the remote side from
            // "inbound-rtp". "track" reports can belong to either, so their remoteSource flag
            // decides; a missing flag reads as false and so counts as local.
            const bool take = local ? (r.type == QLatin1String("media-source") || (r.type == QLatin1String("track") && !remoteSource))
                                    : (r.type == QLatin1String("inbound-rtp") || (r.type == QLatin1String("track") && remoteSource));
            if (!take)
                continue;
            const QVariant v = r.values.value(QString::fromUtf8("audioLevel"));
            bool ok = false;
            // A level may arrive as a number or as text such as "0.25"; text that does not parse
            // is skipped so that it cannot pass for a level of 0.
            const double level = v.typeId() == QMetaType::Double ? v.toDouble() : v.toString().toDouble(&ok);
            if (v.typeId() != QMetaType::Double && !ok)
                continue;
            if (!v.isValid())
                continue;
            best = best ? std::max(*best, level) : level;
        }
        co_return best;
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- publisher ----

LivePublisher::LivePublisher() : renderer(std::make_unique<VideoRenderer>()), kbps(LiveQuality::kbpsOf(QJsonValue()))
{
    // The queue starts with a finished link, so the first applyQuality() has nothing to wait for.
    m_chain.resolve(true);
}

// The state callback captures this, so it is cleared before the members are destroyed; closing the
// peer can then no longer call into a half-destroyed publisher.
LivePublisher::~LivePublisher()
{
    if (peer)
        peer->onConnectionState = nullptr;
    LiveAudio::stopRecording(this);
}

// Captures microphone and, if asked, camera. Recording is started before the constraints are read
// and the device is opened; the look is attached before the renderer gets the stream. Errors from
// the capture go to the caller.
QCoro::Task<void> LivePublisher::openCamera(bool withVideo)
{
    QPointer<LivePublisher> self(this);
    if (!rendererReady) {
        renderer->initialize();
        rendererReady = true;
    }
    co_await LiveAudio::startRecording(this);
    const QVariantMap audio = co_await LiveAudio::audioConstraints();
    if (!self)
        co_return;
    // Video is off unless asked for; the insert below then replaces the false. The "ideal" figures
    // are wishes, so the capture may come in another size or rate than 720 by 1280 at 30.
    QVariantMap constraints{{QString::fromUtf8("audio"), audio}, {QString::fromUtf8("video"), false}};
    if (withVideo)
        constraints.insert(QString::fromUtf8("video"), QVariantMap{{QString::fromUtf8("facingMode"), QString::fromUtf8("user")},
                                                                {QString::fromUtf8("width"), QVariantMap{{QString::fromUtf8("ideal"), 720}}},
                                                                {QString::fromUtf8("height"), QVariantMap{{QString::fromUtf8("ideal"), 1280}}},
                                                                {QString::fromUtf8("frameRate"), QVariantMap{{QString::fromUtf8("ideal"), 30}}}});
    stream = MediaDevices::instance().getUserMedia(constraints);
    video = withVideo;
    // New tracks take over the current microphone state, so a mute or an absence set before the
    // capture opened still holds.
    for (const auto &t : stream->audioTracks())
        t->setEnabled(mic && !away);
    baked = withVideo ? co_await LiveLook::instance().attach(videoTrack()) : false;
    if (!self)
        co_return;
    renderer->setSource(stream);
    co_await LiveAudio::applyInput();
    co_await LiveAudio::route();
}

// Does nothing when a camera track exists. Otherwise the audio-only stream is released and both
// media are captured anew, giving a new audio track as well. Only publish() adds tracks to a peer,
// so the new ones are sent after the next publish().
QCoro::Task<void> LivePublisher::addCamera()
{
    if (videoTrack())
        co_return;
    if (stream)
        stream->release();
    stream.reset();
    co_await openCamera(true);
}

std::shared_ptr<MediaTrack> LivePublisher::videoTrack() const
{
    if (!stream || stream->videoTracks().isEmpty())
        return nullptr;
    return stream->videoTracks().first();
}

// Builds a fresh peer from the open stream, posts its offer and applies the service's answer. Any
// earlier peer is closed first, even when the call then throws for lack of a stream. A failed
// request also throws, and the new peer then stays in place until the next _closePeer().
QCoro::Task<QJsonObject> LivePublisher::publish(QString liveId, QJsonValue iceServers, int fullKbps, bool guest)
{
    QPointer<LivePublisher> self(this);
    co_await _closePeer();
    if (!stream)
        throw MediaError(QString::fromUtf8("InvalidStateError"), QString::fromUtf8("publish before the capture is open"));
    // Only the "full" figure is replaced; the other tiers and the audio rate keep their values.
    kbps.set(QString::fromUtf8("full"), fullKbps);
    peer = std::make_unique<PeerConnection>(_rtcConfig(iceServers));
    peer->onConnectionState = [this](const QString &s) {
        if (s == QLatin1String("failed") && onFailed)
            onFailed();
    };
    // Audio first, then video: the order of the offer's sections.
    for (const auto &t : stream->audioTracks())
        audioSender = peer->addTransceiver(t, QString::fromUtf8("sendonly"));
    for (const auto &t : stream->videoTracks()) {
        // These are starting values at full resolution. The tier's own scale, such as 1.333 for
        // "half", comes with applyQuality() once the answer is in place.
        const VideoSettings v = LiveQuality::initialEncoding(quality, kbps);
        Encoding e;
        e.active = true;
        e.maxBitrate = v.maxBitrate;
        e.maxFramerate = v.maxFramerate;
        e.numTemporalLayers = 1;
        e.scaleResolutionDownBy = 1.0;
        e.priority = QString::fromUtf8("low");
        QList<Encoding> encodings;
        encodings.append(e);
        videoSender = peer->addTransceiver(t, QString::fromUtf8("sendonly"), encodings);
    }
    // Remembered to recognise this call's peer after each await. If another publish() or a
    // _closePeer() ran meanwhile, peer no longer equals pc and this call gives up with "replaced"
    // instead of signalling for a connection that is gone.
    PeerConnection *pc = peer.get();
    const QString offer = co_await pc->createOffer();
    if (!self || peer.get() != pc)
        throw MediaError(QString::fromUtf8("InvalidStateError"), QString::fromUtf8("replaced"));
    const QString path = QString::fromUtf8("/live/") + Api::seg(liveId) + QString(guest ? "/guests/publish" : "/publish");
    QJsonObject body;
    body.insert(QString::fromUtf8("sdp"), offer);
    const QJsonObject reply = (co_await Api::post(path, body)).toObject();
    if (!self || peer.get() != pc)
        throw MediaError(QString::fromUtf8("InvalidStateError"), QString::fromUtf8("replaced"));
    co_await pc->setRemoteDescription(QString::fromUtf8("answer"), reply.value(QString::fromUtf8("answer")).toString());
    if (!self)
        co_return reply;
    // The connection is already negotiated here, so encoder tuning and audio routing may hold back
    // the reply for at most three seconds each, and their failures do not undo the publish.
    co_await bounded(applyQuality(), 3000);
    co_await bounded(LiveAudio::route(), 3000);
    co_return reply;
}

QCoro::Task<void> LivePublisher::setQuality(QString q, KbpsMap k)
{
    // The maps are compared by their text, which follows entry order: equal figures in another
    // order count as a change and only cost one extra update.
    const bool changed = q != quality || k.text() != kbps.text();
    quality = q;
    kbps = k;
    if (changed)
        co_await applyQuality();
}

// Queues one encoder update and completes when it has run. Each call makes itself the new tail and
// waits for the old one, so two updates never overlap between reading a sender's parameters and
// writing them back. The settings are read when the link runs, not when it is queued, so the last
// link applies the newest state.
QCoro::Task<void> LivePublisher::applyQuality()
{
    Pending<bool> previous = m_chain;
    Pending<bool> mine;
    // The new tail has to be in place before chainStep() starts, because the step runs at once up
    // to its first wait and a call made from there must queue behind it.
    m_chain = mine;
    chainStep(previous, QPointer<LivePublisher>(this), mine);
    co_await mine;
}

// The body of a queue link; call applyQuality() instead, which keeps updates in order. Video and
// audio are handled in separate try blocks, so a refused video setting does not stop the audio
// one.
QCoro::Task<void> LivePublisher::_applyQuality()
{
    QPointer<LivePublisher> self(this);
    // The local copy keeps the sender alive if _closePeer() resets the member during the await.
    if (auto sender = videoSender) {
        try {
            SendParameters p = sender->parameters();
            if (!p.encodings.isEmpty()) {
                const VideoSettings v = LiveQuality::videoSettings(quality, video, kbps);
                // The encoding stays active even with the camera off or the tier "off";
                // videoSettings() then lowers it to a minimal rate instead of stopping it.
                p.encodings[0].active = true;
                p.encodings[0].maxBitrate = v.maxBitrate;
                p.encodings[0].maxFramerate = v.maxFramerate;
                p.encodings[0].scaleResolutionDownBy = v.scaleDownBy;
                p.degradationPreference = v.degradation;
                co_await sender->setParameters(p);
            }
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    if (auto sender = audioSender) {
        try {
            SendParameters p = sender->parameters();
            if (!p.encodings.isEmpty()) {
                p.encodings[0].active = true;
                p.encodings[0].maxBitrate = LiveQuality::audioBitrate(kbps);
                co_await sender->setParameters(p);
            }
        } catch (...) {
        }
    }
}

// Switches the camera tracks without removing them, so no new negotiation is needed. The video
// flag becomes true only if a camera track exists. The encoder update is queued and not awaited.
void LivePublisher::setCamera(bool on)
{
    video = on && hasVideo();
    if (stream)
        for (const auto &t : stream->videoTracks())
            t->setEnabled(on);
    applyQuality();
}

void LivePublisher::setMic(bool on)
{
    mic = on;
    _applyMic();
}

// Absence mutes the microphone without touching the user's own choice in mic: with mic true the
// sound returns when away ends, with mic false it stays muted.
void LivePublisher::setAway(bool a)
{
    if (a == away)
        return;
    away = a;
    _applyMic();
}

void LivePublisher::_applyMic()
{
    if (stream)
        for (const auto &t : stream->audioTracks())
            t->setEnabled(mic && !away);
    applyQuality();
}

QCoro::Task<void> LivePublisher::switchCamera()
{
    if (!videoTrack())
        co_return;
    // One camera on this platform: the engine has nothing to switch to.
    frontCamera = !frontCamera;
    if (zoom > 1)
        co_await setZoom(zoom);
}

QCoro::Task<void> LivePublisher::setZoom(double value)
{
    zoom = value;
    co_return;
}

QCoro::Task<void> LivePublisher::changeInput() { co_await LiveAudio::applyInput(); }

QCoro::Task<double> LivePublisher::audioLevel()
{
    // A muted or absent broadcaster reads as 0 without asking for statistics; further down, a
    // level that cannot be found also becomes 0.
    if (!mic || away)
        co_return 0.0;
    const auto level = co_await liveAudioLevel(peer.get(), true);
    co_return level.value_or(0.0);
}

// Tells whether the video counter grew since the previous call, so it needs repeated calls with
// some time between them. A count of 300 followed by 330 gives true, 300 followed by 300 gives
// false. The first call, missing figures and errors all give true: only a counter that failed to
// grow reports a stall.
QCoro::Task<bool> LivePublisher::videoFlowing()
{
    if (!peer || !video || !videoTrack() || quality == QLatin1String("off")) {
        // No video is expected now, so the baseline is dropped; otherwise the first check after
        // video resumes would compare with a stale count.
        lastVideoCount.reset();
        co_return true;
    }
    QPointer<LivePublisher> self(this);
    try {
        const auto reports = co_await peer->getStats();
        if (!self)
            co_return true;
        std::optional<double> sum;
        for (const StatsReport &r : reports) {
            if (r.type != QLatin1String("outbound-rtp") || kindOf(r.values) != QLatin1String("video"))
                continue;
            // Uses the first counter the report offers: frames sent, then frames encoded, then
            // bytes. Several video reports are added together.
            QVariant v = r.values.value(QString::fromUtf8("framesSent"));
            if (!v.isValid())
                v = r.values.value(QString::fromUtf8("framesEncoded"));
            if (!v.isValid())
                v = r.values.value(QString::fromUtf8("bytesSent"));
            if (auto n = numberOf(v))
                sum = sum.value_or(0) + *n;
        }
        if (!sum)
            co_return true;
        const auto previous = lastVideoCount;
        lastVideoCount = qint64(*sum);
        co_return !previous || *lastVideoCount > *previous;
    } catch (...) {
        co_return true;
    }
}

// Moves the peer out of the member first, so a publish() still waiting sees that it was replaced.
// The senders and the video baseline belong to that peer and go with it. Calling it without a peer
// is harmless.
QCoro::Task<void> LivePublisher::_closePeer()
{
    auto old = std::move(peer);
    lastVideoCount.reset();
    videoSender.reset();
    audioSender.reset();
    if (old) {
        old->onConnectionState = nullptr; // closing never runs onFailed
        try {
            old->close();
        } catch (...) {
        }
    }
    co_return;
}

QCoro::Task<void> LivePublisher::dispose()
{
    QPointer<LivePublisher> self(this);
    co_await _closePeer();
    LiveAudio::stopRecording(this);
    // The look is detached while the stream still holds the video track; after the reset below
    // videoTrack() would return null.
    co_await LiveLook::instance().detach(videoTrack());
    if (!self)
        co_return;
    if (stream)
        stream->release();
    stream.reset();
    renderer->setSource(nullptr);
    if (rendererReady)
        renderer->release();
    rendererReady = false;
}

// ---- viewer ----

LiveViewer::LiveViewer(std::optional<QString> guest) : guestId(std::move(guest)), renderer(std::make_unique<VideoRenderer>()) {}

// Both callbacks capture this and must not outlive it; removeVoice() undoes the addVoice() made
// when an audio track arrived.
LiveViewer::~LiveViewer()
{
    if (peer) {
        peer->onTrack = nullptr;
        peer->onConnectionState = nullptr;
    }
    LiveAudio::removeVoice(this);
}

// Joins a live or, when guestId is set, one guest's feed. The service makes the offer and the
// viewer answers, the reverse of publish(). The preview and ghost flags matter only for the live
// itself, and ghost wins if both are set. Request errors go to the caller.
QCoro::Task<void> LiveViewer::watch(QString id, bool preview, bool ghost)
{
    QPointer<LiveViewer> self(this);
    co_await LiveAudio::load();
    if (!rendererReady) {
        renderer->initialize();
        rendererReady = true;
    }
    co_await _closePeer();
    liveId = id;
    const bool main = !guestId;
    QJsonObject reply;
    if (main) {
        QJsonObject body;
        if (ghost)
            body.insert(QString::fromUtf8("ghost"), true);
        else if (preview)
            body.insert(QString::fromUtf8("preview"), true);
        reply = (co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/watch"), body)).toObject();
    } else {
        reply = (co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/guests/") + Api::seg(*guestId) + QString::fromUtf8("/watch"))).toObject();
    }
    if (!self)
        co_return;
    // Invisible entry must be confirmed by a true "ghost" in the reply. A missing or different
    // value ends the call before a peer exists, so the viewer never connects visibly by mistake.
    if (main && ghost && reply.value(QString::fromUtf8("ghost")) != QJsonValue(true))
        throw ApiException(I18n::t(QString::fromUtf8("Não deu para entrar invisível nesta live.")), QString::fromUtf8("#MSG"), 400);
    // A token from an earlier watch() must not be reused, so it is dropped before the new reply is
    // looked at.
    previewToken.reset();
    if (main && (preview || ghost) && reply.value(QString::fromUtf8("preview")).isString())
        previewToken = reply.value(QString::fromUtf8("preview")).toString();
    // A plain watch counts as a viewer from here on, a preview only after enter(). dispose()
    // relies on this flag to know whether a "leave" is due.
    if (main && !preview && !ghost)
        counted = true;
    peer = std::make_unique<PeerConnection>(_rtcConfig(reply.value(QString::fromUtf8("iceServers"))));
    // Handlers are set before the offer is applied, because applying it can already announce
    // tracks.
    peer->onTrack = [this](const TrackEvent &e) { onTrack(e); };
    peer->onConnectionState = [this](const QString &s) { onState(s); };
    PeerConnection *pc = peer.get();
    co_await pc->setRemoteDescription(QString::fromUtf8("offer"), reply.value(QString::fromUtf8("offer")).toString());
    const QString answer = co_await pc->createAnswer();
    if (!self || peer.get() != pc)
        co_return;
    if (main) {
        QJsonObject body;
        body.insert(QString::fromUtf8("sdp"), answer);
        if (previewToken)
            body.insert(QString::fromUtf8("preview"), *previewToken);
        co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/answer"), body);
    } else {
        QJsonObject body;
        body.insert(QString::fromUtf8("sdp"), answer);
        body.insert(QString::fromUtf8("token"), reply.value(QString::fromUtf8("token")));
        co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/guests/") + Api::seg(*guestId) + QString::fromUtf8("/answer"), body);
    }
}

void LiveViewer::onTrack(const TrackEvent &e)
{
    if (!e.streams.isEmpty()) {
        renderer->setSource(e.streams.first());
    } else {
        // Tracks that come without a stream are gathered in one stream of our own, so that audio
        // and video arriving separately end up in the same renderer source.
        if (!builtStream)
            builtStream = std::make_shared<MediaStream>(QString::fromUtf8("zomly-live"));
        builtStream->addTrack(e.track);
        renderer->setSource(builtStream);
    }
    if (e.track->kind() == QLatin1String("video")) {
        // Takes over a showVideo() choice made before the track arrived.
        e.track->setEnabled(videoOn);
        if (onVideo)
            onVideo();
    } else {
        LiveAudio::addVoice(this);
        LiveAudio::route();
    }
}

// A "disconnected" peer can recover, so it only raises the trouble notice, which "connected"
// clears again. "failed" is final and also calls onFailed. Other states are ignored.
void LiveViewer::onState(const QString &s)
{
    if (s == QLatin1String("connected")) {
        if (onTrouble)
            onTrouble(false);
    } else if (s == QLatin1String("disconnected")) {
        if (onTrouble)
            onTrouble(true);
    } else if (s == QLatin1String("failed")) {
        if (onTrouble)
            onTrouble(true);
        if (onFailed)
            onFailed();
    }
}

// Turns a preview into a counted view over the existing peer, without negotiating again. False
// means nothing was sent, for want of a live, a token or a peer. If the request throws, the token
// is kept and the call can be repeated.
QCoro::Task<bool> LiveViewer::enter()
{
    if (!liveId || !previewToken || !peer)
        co_return false;
    QPointer<LiveViewer> self(this);
    const QString id = *liveId;
    QJsonObject body;
    body.insert(QString::fromUtf8("preview"), *previewToken);
    co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/enter"), body);
    if (!self)
        co_return true;
    previewToken.reset();
    counted = true;
    co_return true;
}

void LiveViewer::showVideo(bool on)
{
    if (on == videoOn)
        return;
    // Stored as well as applied, since onTrack() reads it for video tracks that arrive later.
    videoOn = on;
    if (auto s = renderer->source())
        for (const auto &t : s->videoTracks())
            t->setEnabled(on);
}

// Takes the viewer out of the audio voices and drops the gathered stream, so the next watch()
// starts with an empty one. The renderer keeps its source until a new track or dispose() replaces
// it.
QCoro::Task<void> LiveViewer::_closePeer()
{
    auto old = std::move(peer);
    LiveAudio::removeVoice(this);
    if (old) {
        old->onTrack = nullptr;
        old->onConnectionState = nullptr;
        try {
            old->close();
        } catch (...) {
        }
    }
    builtStream.reset();
    co_return;
}

namespace {
// Takes its own copy of the id and no viewer pointer, so the request can finish after the viewer
// is gone. Failures are dropped because nobody is left to act on them.
QCoro::Task<void> leaveQuietly(QString id)
{
    try {
        co_await Api::post(QString::fromUtf8("/live/") + Api::seg(id) + QString::fromUtf8("/leave"));
    } catch (...) {
    }
}
} // namespace

QCoro::Task<void> LiveViewer::dispose()
{
    QPointer<LiveViewer> self(this);
    co_await _closePeer();
    if (!self)
        co_return;
    // Only a counted view is signed off; a preview that never entered sends nothing. The request
    // is not awaited, so a slow network does not delay the release of the renderer.
    if (liveId && counted)
        leaveQuietly(*liveId);
    renderer->setSource(nullptr);
    if (rendererReady)
        renderer->release();
}
