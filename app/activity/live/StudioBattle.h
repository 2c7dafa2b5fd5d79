#pragma once
// The studio's answers to the battle events addressed to its streamer: "battle:invite" (another live
// invites this one), "battle:request" (a member of this live's battle asks to start or for a rematch) and
// "battle:update" (the invitation or the request changed). It opens the dialogs, posts the answers, shows
// the notices and keeps `invite`, the battle being formed that this studio created or accepted.
//
// How the studio holds it:
//   - The studio constructs one StudioBattle (a child QObject of the studio) with a Host:
//       context    the studio widget; dialogs open over it, notices show on it, and a handler that waited
//                  does nothing more once it is gone or no longer mounted (Ui::mounted);
//       liveId     the own live id as text ("" before going live);
//       battle     reads the studio's `battle` (none while the live is in no battle);
//       setBattle  writes the studio's `battle` and repaints (a request that ended is taken out of it);
//       changed    repaints after `invite` changed;
//       notice     optional: shows a notice (Message::show on context when not set).
//   - It forwards "battle:invite", "battle:request" and "battle:update" payloads, as they arrive while it
//     is on air, to onBattleInvite, onBattleRequest and onBattleUpdate. The returned tasks need not be
//     awaited: every failure is handled inside.
//   - It reads `invite` for its screen and sets it itself where its own rules say so (an invitation it
//     created or a lobby result; none when "live:battle" brings a battle or the streamer cancels).
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class StudioBattle : public QObject
{
    Q_OBJECT
public:
    struct Host
    {
        QPointer<QWidget> context;
        std::function<QString()> liveId;
        std::function<std::optional<QJsonObject>()> battle;
        std::function<void(std::optional<QJsonObject>)> setBattle;
        std::function<void()> changed;
        std::function<void(const QString &text)> notice;
    };

    explicit StudioBattle(Host host, QObject *parent = nullptr);

    // The battle being formed (status "INVITED"), or none.
    std::optional<QJsonObject> invite;

    QCoro::Task<void> onBattleInvite(QJsonValue payload);
    QCoro::Task<void> onBattleRequest(QJsonValue payload);
    void onBattleUpdate(const QJsonValue &payload);

private:
    bool _shown() const;
    QString _liveId() const;
    void _notice(const QString &text);
    void _setInvite(std::optional<QJsonObject> value);
    bool _inviteIs(const QJsonObject &battle) const;
    void _requestOutcome(const QJsonObject &payload, const QJsonObject &b);
    void _invitationChange(const QJsonObject &b);

    Host m_host;
};
