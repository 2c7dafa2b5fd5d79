#pragma once
// The member's own seat on a live's stage: one publisher, a 20-second heartbeat, the host's switches,
// republishing after a connection failure.
#include "component/Guests/Guests.h"
#include "util/LiveMedia.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class GuestSelf : public QObject
{
public:
    static constexpr int kHeartbeatMs = 20000;
    static constexpr int kRepublishTries = 5;
    static constexpr int kRepublishStepMs = 2000;

    GuestSelf(QString liveId, std::function<void()> onChanged,
              std::function<void(const std::optional<QString> &)> onEnd, QObject *parent = nullptr);
    ~GuestSelf() override;

    // Camera and microphone (sound only for a talk stage), the ICE servers, the guest publish and the
    // heartbeat. Throws when any of the first three fails.
    QCoro::Task<void> start(std::optional<GuestsState> guests);
    QCoro::Task<void> apply(GuestsState guests);
    QCoro::Task<void> setMic(QWidget *context, GuestInfo own, bool on);
    QCoro::Task<void> setCamera(QWidget *context, GuestInfo own, bool on);
    void setAway(bool away);
    void stop();
    void end(const std::optional<QString> &text = std::nullopt);
    // Tells the service without waiting for its answer and ends the stay at once.
    QCoro::Task<void> leave();

    void setOnEnd(std::function<void(const std::optional<QString> &)> onEnd) { m_onEnd = std::move(onEnd); }

    LivePublisher *publisher() const { return m_publisher.get(); }
    bool started() const { return m_published; }
    bool stopped() const { return m_stopped; }
    bool republishing() const { return m_republishing; }
    int pendingMic() const { return m_pendingMic; }
    int pendingCam() const { return m_pendingCam; }
    const std::optional<GuestsState> &latest() const { return m_latest; }
    const QString &liveId() const { return m_liveId; }

    // The publisher's failure action: publish again up to five times, then end the stay.
    QCoro::Task<void> _republish();

private:
    void _heartbeat();
    void scheduleBeat(quint64 gen);
    void _tell(const QJsonObject &flags);
    void _confirmed(const QJsonValue &reply);
    void _settled();
    QString path(const char *tail) const;
    int fullRate() const;
    static void disposeLater(std::shared_ptr<LivePublisher> publisher);

    QString m_liveId;
    std::function<void()> m_onChanged;
    std::function<void(const std::optional<QString> &)> m_onEnd;
    std::shared_ptr<LivePublisher> m_publisher;
    QJsonValue m_iceServers;
    std::optional<GuestsState> m_latest;
    int m_pendingMic = 0;
    int m_pendingCam = 0;
    bool m_published = false;
    bool m_stopped = false;
    bool m_republishing = false;
    bool m_ended = false;
    quint64 m_beatGen = 0;
};
