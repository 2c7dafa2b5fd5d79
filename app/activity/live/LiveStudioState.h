#pragma once
// The studio's state: going live, heartbeats, republishing, away, the end and its summary; the live's
// realtime events as the broadcaster sees them; moderation and the chat options.
#include "activity/live/LiveStudioClock.h"
#include "component/GiftFx/GiftBadges.h"
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/MiniProfile/MiniProfile.h"
#include "util/LiveFx.h"
#include "util/LiveLook.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class EntryQueue;
class GiftQueue;
class GuestFeeds;
class SpeakingWatch;
class LivePublisher;
class StudioBattle;


class LiveStudioState : public QObject
{
    Q_OBJECT
public:
    // The studio is the screen that owns this state: the state knows it only as a widget.
    LiveStudioState(QWidget *studio, LiveClock &clock);
    ~LiveStudioState() override;

    LiveClock &clock;
    QPointer<QWidget> studio;
    LivePublisher *publisher = nullptr; // owned until dispose hands it to its own clean-up

    QString title;
    int clearPage = 0;
    std::optional<QJsonObject> live;
    QJsonValue iceServers;
    int videoKbps = 800;
    bool cameraReady = false;
    std::optional<QString> cameraError;
    bool starting = false;
    std::optional<QString> status;
    qint64 viewers = 0;
    std::optional<qint64> startedAtUs; // on the studio's clock
    QList<LiveEventPtr> lines;
    LiveEventPtr giftBanner;
    QList<QJsonObject> top;
    qint64 topCount = 0;
    std::optional<QJsonObject> entryBanner;
    std::unique_ptr<LiveClock::Ticker> beatTimer, tickTimer;
    std::optional<qint64> lastBeatUs; // none: the first tick beats at once
    std::optional<qint64> frozenNoticeAtUs;
    bool reconnecting = false;
    // The last republishing gave up: the picture is not going out until the service is back.
    bool publishLost = false;
    LiveFxState fx;
    QMap<QString, bool> mutedUsers;
    qint64 likes = 0;
    int hearts = 0; // hearts floated so far, for the hearts layer
    std::optional<QJsonObject> pinned;
    QJsonArray goals;
    QSet<QString> moderators;
    std::optional<QJsonObject> battle;
    // The battle answers: invitations, start and rematch requests and their updates.
    StudioBattle *battles = nullptr;
    // The battle being formed that this studio created or accepted (kept by the battle answers).
    std::optional<QJsonObject> &invite();
    const std::optional<QJsonObject> &invite() const;
    std::optional<GuestsState> guests;
    QMap<QString, GuestsState> otherGuests; // by live id, the other lives of a battle
    QList<QJsonObject> guestRequests;
    QMap<QString, GiftPlus> plus;
    qint64 plusSeq = 0;
    int level = 0;
    bool away = false;
    bool ended = false;
    bool disposed = false;
    std::optional<QString> club; // the live's fan-club name, also shared through LiveClub
    // The banner queues, made at first use: each shows one banner at a time into giftBanner / entryBanner.
    GiftQueue &gifts();
    EntryQueue &entries();
    // Receivers of the guests' streams, and who among the streamer and the guests is speaking; made at first use.
    GuestFeeds &feeds();
    SpeakingWatch &speaking();
    std::unique_ptr<FaceTracker> tracker;

    std::optional<QString> liveId() const;
    bool onAir() const { return live.has_value() && !starting; }
    bool shown() const;
    QString myId() const;
    QString myNickname() const;

    // Going live and staying live.
    QCoro::Task<void> openCamera();
    QCoro::Task<void> start();
    void beatTick();
    QCoro::Task<void> beat();
    void frozeOut();
    QCoro::Task<void> reconnect();
    void serviceBack();
    void onCovered();
    enum class AppState { paused, resumed, other };
    void onAppState(AppState s);
    QCoro::Task<void> end();
    QCoro::Task<void> finished(std::optional<QString> message, std::optional<QJsonObject> summary = std::nullopt);
    void stop();
    void dispose();

    // The live's realtime events.
    static const QStringList &studioEvents();
    // Runs the handler of one of studioEvents() as the socket does, with the payload cut; false when the event
    // is not one of them or its handler threw.
    bool handle(const QString &event, const QJsonValue &payload);
    void listen();
    void unlisten();
    bool ours(const QJsonValue &payload) const;
    void tell(QJsonObject flags);
    // The stage quality of the streamer's own picture, as the guest record sets it.
    void applyTier();
    // The guests of another live of the battle, stored while that live is still in it; errors ignored.
    QCoro::Task<void> loadOtherGuests(QString otherLiveId);
    void showPlus(const QString &userId, qint64 coins);
    void onChat(const QJsonValue &p);
    void onGift(const QJsonValue &p);
    void onViewers(const QJsonValue &p);
    void onEnded(const QJsonValue &p);
    void onTop(const QJsonValue &p);
    void onEntered(const QJsonValue &p);
    void onLikes(const QJsonValue &p);
    void onPinned(const QJsonValue &p);
    void onGoals(const QJsonValue &p);
    void onClub(const QJsonValue &p);
    void onBattle(const QJsonValue &p);
    void onBattleInvite(const QJsonValue &p);
    void onBattleUpdate(const QJsonValue &p);
    void onBattleRequest(const QJsonValue &p);
    void onGuests(const QJsonValue &p);
    void onGuestRequests(const QJsonValue &p);
    void onGuestDeclined(const QJsonValue &p);
    void onBlockedNow(const QStringList &ids);

    // Controls.
    void setMedia(std::optional<bool> mic, std::optional<bool> cam);
    QCoro::Task<void> openGuests();
    QCoro::Task<void> openViewers();
    QCoro::Task<void> openMembers();
    QCoro::Task<void> openGoals();
    // A guest's tile: the host's menu for that guest, then its microphone, camera, profile or removal.
    QCoro::Task<void> tapGuest(GuestInfo info);
    QCoro::Task<void> openEffects();
    // A member's mini profile with the studio's moderation; nothing (false) for oneself.
    QCoro::Task<bool> openMini(QJsonObject user);
    // The moderation the studio offers in profiles and the viewers sheet.
    LiveModeration moderation();
    void applyFx();
    void sendFx();
    void onFaces(const QList<FaceBox> &faces);
    void onSlowFx();

    // Moderation and chat.
    QCoro::Task<void> loadModerators();
    QCoro::Task<void> setModerator(QString userId, QString nickname, bool on);
    QCoro::Task<std::optional<bool>> mute(QString userId, QString nickname, bool muted);
    QCoro::Task<bool> kick(QString userId, QString nickname);
    bool isMuted(const QJsonObject &user) const;
    // The long-press choices of a chat line, in the sheet's order: "pin" or "unpin", then "mod", "mute",
    // "kick", "block"; empty when the line offers nothing.
    QStringList chatChoices(const LiveEvent &line) const;
    QCoro::Task<void> chatOptions(LiveEventPtr line);
    QCoro::Task<void> runChoice(LiveEventPtr line, QString choice);
    QCoro::Task<void> pin(LiveEventPtr line);
    QCoro::Task<void> unpin();
    QCoro::Task<bool> sendChat(QString text);
    QString inviteText(const QJsonObject &invite) const;
    QCoro::Task<void> openBattle();
    // The battle button's label for the current battle and invitation.
    QString battleLabel() const;

    // "Duração" as minutes and seconds, or hours, minutes and seconds from one hour on.
    static QString durationText(std::optional<qint64> seconds);
    // The summary dialog's rows, label and value.
    QList<QPair<QString, QString>> summaryRows(const std::optional<QJsonObject> &summary) const;
    std::optional<qint64> onAirSeconds() const;

signals:
    void changed();

private:
    struct StartRun;
    static QCoro::Task<bool> bounded(QPointer<LiveStudioState> self, std::shared_ptr<StartRun> run);
    static QCoro::Task<bool> attempt(QPointer<LiveStudioState> self, std::shared_ptr<StartRun> run);
    static QCoro::Task<void> endFailed(std::shared_ptr<StartRun> run, QString id);
    static QCoro::Task<void> sendTell(QString id, QJsonObject flags);
    QCoro::Task<void> joinRoom(std::shared_ptr<StartRun> run);
    void applyJoin(const QJsonObject &ack);
    void addLine(const LiveEventPtr &line);
    void repaint() { emit changed(); }

    QList<QPair<QString, quint64>> m_listeners;
    QList<QMetaObject::Connection> m_connections;
    QPointer<QObject> m_watch; // context of the studio's own listeners
    static QCoro::Task<QMap<QString, double>> readLevels(QPointer<LiveStudioState> self);

    GiftQueue *m_gifts = nullptr;
    EntryQueue *m_entries = nullptr;
    GuestFeeds *m_feeds = nullptr;
    SpeakingWatch *m_speaking = nullptr;
};
