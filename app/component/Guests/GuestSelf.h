#pragma once
// The member's own seat on a live's stage: one publisher, a 20-second heartbeat, the host's switches.
#include "component/Guests/Guests.h"
#include "util/LiveMedia.h"

#include <QCoro/QCoroTask>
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
    QCoro::Task<void> leave();

    void setOnEnd(std::function<void(const std::optional<QString> &)> onEnd) { m_onEnd = std::move(onEnd); }

    LivePublisher *publisher() const { return m_publisher.get(); }
    bool started() const { return m_started; }
    bool stopped() const { return m_stopped; }
    const QString &liveId() const { return m_liveId; }

private:
    void beat();
    void scheduleBeat(quint64 gen);
    QCoro::Task<void> put(QJsonObject body);

    QString m_liveId;
    std::function<void()> m_onChanged;
    std::function<void(const std::optional<QString> &)> m_onEnd;
    std::shared_ptr<LivePublisher> m_publisher;
    QJsonValue m_iceServers;
    bool m_started = false;
    bool m_stopped = false;
    bool m_ended = false;
    quint64 m_beatGen = 0;
};
