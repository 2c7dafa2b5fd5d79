#pragma once
// The live peers: the send-only publisher of a stage and the receive-only viewer, with their REST
// signalling (one complete SDP per request, no trickle). Peers report through callbacks and never retry.
#include "media/Media.h"
#include "util/LiveQuality.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// {"iceServers": the service's list as given, "bundlePolicy": "max-bundle", "sdpSemantics": "unified-plan"}.
// A value that is not a list throws std::invalid_argument.
QVariantMap _rtcConfig(const QJsonValue &iceServers);
// The loudest audio level (0..1) of the asked side in the peer's statistics, or none.
QCoro::Task<std::optional<double>> liveAudioLevel(media::PeerConnection *peer, bool local);

class LivePublisher : public QObject
{
public:
    LivePublisher();
    ~LivePublisher() override;

    std::unique_ptr<media::VideoRenderer> renderer;
    bool rendererReady = false;
    std::shared_ptr<media::MediaStream> stream;
    std::unique_ptr<media::PeerConnection> peer;
    std::shared_ptr<media::RtpSender> videoSender, audioSender;
    bool frontCamera = true;
    bool mic = true;
    bool video = true;
    bool away = false;
    double zoom = 1.0;
    bool baked = false;
    QString quality = QStringLiteral("full");
    KbpsMap kbps;
    std::function<void()> onFailed;
    std::optional<qint64> lastVideoCount;

    QCoro::Task<void> openCamera(bool withVideo = true);
    QCoro::Task<void> addCamera();
    QCoro::Task<QJsonObject> publish(QString liveId, QJsonValue iceServers, int fullKbps, bool guest = false);
    QCoro::Task<void> setQuality(QString quality, KbpsMap kbps);
    QCoro::Task<void> applyQuality();
    QCoro::Task<void> _applyQuality();
    int _videoKbps() const { return LiveQuality::videoKbps(quality, kbps); }
    void setCamera(bool on);
    void setMic(bool on);
    void setAway(bool away);
    void _applyMic();
    bool hasVideo() const { return videoTrack() != nullptr; }
    std::shared_ptr<media::MediaTrack> videoTrack() const;
    QCoro::Task<void> switchCamera();
    QCoro::Task<void> setZoom(double value);
    QCoro::Task<void> changeInput();
    QCoro::Task<double> audioLevel();
    QCoro::Task<bool> videoFlowing();
    QCoro::Task<void> _closePeer();
    QCoro::Task<void> dispose();

private:
    media::Pending<bool> m_chain; // tail of the serial chain of encoder updates
};

class LiveViewer : public QObject
{
public:
    explicit LiveViewer(std::optional<QString> guestId = std::nullopt);
    ~LiveViewer() override;

    std::optional<QString> guestId;
    std::unique_ptr<media::VideoRenderer> renderer;
    bool rendererReady = false;
    std::unique_ptr<media::PeerConnection> peer;
    std::shared_ptr<media::MediaStream> builtStream;
    std::optional<QString> liveId;
    std::optional<QString> previewToken;
    bool counted = false;
    bool videoOn = true;
    std::function<void()> onVideo;
    std::function<void()> onFailed;
    std::function<void(bool)> onTrouble;

    QCoro::Task<void> watch(QString liveId, bool preview = false, bool ghost = false);
    QCoro::Task<bool> enter();
    void showVideo(bool on);
    QCoro::Task<std::optional<double>> audioLevel() { return liveAudioLevel(peer.get(), false); }
    QCoro::Task<void> _closePeer();
    QCoro::Task<void> dispose();

private:
    void onTrack(const media::TrackEvent &e);
    void onState(const QString &state);
};
