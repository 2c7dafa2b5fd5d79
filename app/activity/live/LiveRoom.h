#pragma once
// The viewer's room of one live: its state, how it enters and leaves the live, how it watches and
// retries the stream, and the handlers of the live's realtime events. LiveRoomView draws it.
#include "activity/live/LiveEvents.h"
#include "component/Guests/Guests.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/Ui/Ui.h"
#include "util/LiveFx.h"
#include "util/Realtime.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EntryQueue;
class GiftQueue;
class GuestFeeds;
class GuestSelf;
class LikeSender;
class LiveRoomView;
class LiveViewer;
class SpeakingWatch;

// Fixed by the container that shows the room; a rebuild may change them (setParams).
struct LiveRoomParams
{
    QJsonObject live;                    // the live record: "id", "viewers", "streamer", "title", "shareUrl"
    bool active = true;                  // the room may run
    bool preview = false;                // starts as a preview (home feed)
    std::function<void()> onClose;       // the close control
    std::function<void()> onGone;        // a preview found its live gone
    std::function<void()> onTap;         // a tap on the preview (else join)
    bool ghost = false;                  // watch invisibly
};

class LiveRoom : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 5;

    explicit LiveRoom(LiveRoomParams params, QWidget *parent = nullptr);
    ~LiveRoom() override;

    // Parameters.
    const LiveRoomParams &params() const { return m_params; }
    const QJsonObject &live() const { return m_params.live; }
    bool active() const { return m_params.active; }
    bool preview() const { return m_params.preview; }
    bool ghost() const { return m_params.ghost; }
    // A rebuild of the container with new parameters.
    void setParams(LiveRoomParams params);

    // Derived values.
    QString liveId() const;
    QString myId() const;
    QJsonObject streamer() const;
    QString streamerId() const;
    bool isMe() const;
    bool shouldRun() const;
    bool audioOnly() const;
    bool shown() const;
    std::optional<QJsonObject> mine(const QJsonValue &payload) const;

    // State.
    LiveViewer *viewer() const { return m_viewer.get(); }
    bool ready() const { return m_ready; }
    const std::optional<QString> &error() const { return m_error; }
    // The member blocked the streamer: the room closed for good, with nothing to try again.
    bool blocked() const { return m_blocked; }
    bool ended() const { return m_ended; }
    qint64 viewers() const { return m_viewers; }
    bool muted() const { return m_muted; }
    std::optional<bool> following() const { return m_following; }
    const QList<LiveEventPtr> &lines() const { return m_lines; }
    const LiveEventPtr &giftBanner() const { return m_giftBanner; }
    GiftQueue &gifts();
    const QList<QJsonObject> &top() const { return m_top; }
    qint64 topCount() const { return m_topCount; }
    const std::optional<QJsonObject> &entryBanner() const { return m_entryBanner; }
    EntryQueue &entries();
    qint64 likes() const { return m_likes; }
    LikeSender &likeSender();
    const std::optional<QJsonObject> &pinned() const { return m_pinned; }
    const QJsonArray &goals() const { return m_goals; }
    const std::optional<QJsonObject> &battle() const { return m_battle; }
    bool isMod() const { return m_isMod; }
    const std::optional<QJsonObject> &member() const { return m_member; }
    const QMap<QString, bool> &mutedUsers() const { return m_mutedUsers; }
    int clearPage() const { return m_clearPage; }
    const std::optional<GuestsState> &guests() const { return m_guests; }
    const QMap<QString, GuestsState> &otherGuests() const { return m_otherGuests; }
    GuestFeeds &feeds();
    SpeakingWatch &speaking();
    const std::optional<QString> &guestStatus() const { return m_guestStatus; }
    GuestSelf *guestSelf() const { return m_guestSelf.get(); }
    const QMap<QString, GiftPlus> &plus() const { return m_plus.all(); }
    qint64 plusSeq() const { return m_plus.seq(); }
    bool trouble() const { return m_trouble; }
    bool listening() const { return m_listening; }
    bool entered() const { return m_entered; }
    int attempts() const { return m_attempts; }
    const LiveFxState &fx() const { return m_fx; }
    int level() const { return m_level; }
    bool trayStopped() const { return m_trayStopped; }
    bool away() const { return m_away; }
    bool quiet() const { return m_quiet; }
    QWidget *route() const { return m_route; }
    LiveRoomView *view() const { return m_view; }

    // Lifecycle and signalling.
    QCoro::Task<void> enter();
    void joinedRoom(const QJsonObject &ack);
    QCoro::Task<void> connect();
    QCoro::Task<void> retry();
    QCoro::Task<void> join();
    void exit();
    void gone(const QString &text);
    // The room was closed on the member (ended, or a reason): a room not yet entered goes back to its
    // caller when it can, else the room shows it and exits.
    void closeOn(const std::optional<QString> &reason);
    void apply();
    void stopFromTray();
    void onOtherLive();
    QCoro::Task<void> startSelf();
    QCoro::Task<void> loadFollow();
    void loadGifts();
    void announce();
    // The application became active, inactive, hidden or suspended.
    void lifecycle(Qt::ApplicationState state);

    // Controls of the screen.
    // The end panel's "Tentar de novo": error cleared, attempts 0, leave and enter again.
    void retryNow();
    // An entered feed room back to its preview.
    void backToPreview();
    // Clears the per-live decorations (top gifters, entries, pin, goals, battle, moderator, membership).
    void clearTop();
    void setClearPage(int page);
    void setRoute(QWidget *route);

    // Member actions that only change the room's own state (the actions themselves live with the screen).
    QCoro::Task<bool> sendChat(QString text);
    void like();
    void setMuted(bool muted);
    void setFollowing(std::optional<bool> following);
    void setMember(const std::optional<QJsonObject> &member);
    void setMutedUser(const QString &userId, bool muted);
    void setGuestStatus(const std::optional<QString> &status);
    // Removes the lines of a user; with keepGifts, that user's gift lines stay.
    void removeLinesOf(const QString &userId, bool keepGifts);

    // Re-applies the state to the view and tells listeners.
    void repaint();

    // Runs the handler of one of LiveEvents::viewerEvents() as the socket does; false when the event is not
    // one of them or its handler threw.
    bool handle(const QString &event, const QJsonValue &payload);
    // Realtime handlers (one per event) and the block list's.
    void onChat(const QJsonValue &p);
    void onGift(const QJsonValue &p);
    void onViewers(const QJsonValue &p);
    void onEnded(const QJsonValue &p);
    void onKicked(const QJsonValue &p);
    void onMuted(const QJsonValue &p);
    void onRestart(const QJsonValue &p);
    void onFx(const QJsonValue &p);
    void onTop(const QJsonValue &p);
    void onEntered(const QJsonValue &p);
    void onLevelUp(const QJsonValue &p);
    void onMember(const QJsonValue &p);
    void onClub(const QJsonValue &p);
    void onMemberTask(const QJsonValue &p);
    void onLikes(const QJsonValue &p);
    void onPinned(const QJsonValue &p);
    void onGoals(const QJsonValue &p);
    void onMod(const QJsonValue &p);
    void onBattle(const QJsonValue &p);
    void onGuests(const QJsonValue &p);
    void onGuestAccepted(const QJsonValue &p);
    void onGuestInvite(const QJsonValue &p);
    void onGuestDeclined(const QJsonValue &p);
    void onGuestRemoved(const QJsonValue &p);
    void onBlockedNow(const QStringList &ids);

    // The seat invitation dialog; the screen pieces install theirs, the default refuses.
    using InviteDialog = std::function<QCoro::Task<bool>(QWidget *context, QJsonObject streamer)>;
    static void setInviteDialog(InviteDialog dialog);
    // How the room's view is made (LiveRoomView installs it, so the state never includes its view); the view
    // re-applies the state on changed().
    using ViewMaker = std::function<LiveRoomView *(LiveRoom *room)>;
    static void setViewMaker(ViewMaker make);

signals:
    void changed();
    // Hearts to float on the hearts layer (others' likes, the member's own like).
    void heartsBurst(int count);

protected:
    void _rebuild() override;

private:
    void subscribe();
    void unsubscribe();
    void addLine(const LiveEventPtr &line);
    void showPlus(const QString &recipient, qint64 coins);
    void leaveBlocked();
    void syncChrome();
    QCoro::Task<void> guestInvite(QJsonObject streamer);
    QCoro::Task<void> loadOtherGuests(QString liveId);
    QCoro::Task<void> enterPreviewStream(std::shared_ptr<LiveViewer> viewer);
    QCoro::Task<void> postLeaveSeat();
    QCoro::Task<void> stopSelf(std::shared_ptr<GuestSelf> self);
    QCoro::Task<void> disposeViewer(std::shared_ptr<LiveViewer> viewer);
    void setAwayState(bool away);
    static QCoro::Task<QMap<QString, double>> readLevels(QPointer<LiveRoom> room);

    LiveRoomParams m_params;
    LiveRoomView *m_view = nullptr;

    std::shared_ptr<LiveViewer> m_viewer;
    bool m_ready = false;
    std::optional<QString> m_error;
    bool m_blocked = false;
    bool m_ended = false;
    qint64 m_viewers = 0;
    bool m_muted = false;
    std::optional<bool> m_following;
    QList<LiveEventPtr> m_lines;
    LiveEventPtr m_giftBanner;
    GiftQueue *m_gifts = nullptr;
    QList<QJsonObject> m_top;
    qint64 m_topCount = 0;
    std::optional<QJsonObject> m_entryBanner;
    EntryQueue *m_entries = nullptr;
    qint64 m_likes = 0;
    LikeSender *m_likeSender = nullptr;
    std::optional<QJsonObject> m_pinned;
    QJsonArray m_goals;
    std::optional<QJsonObject> m_battle;
    bool m_isMod = false;
    bool m_modNoticeDue = false; // the moderator notice of a burst of changes is on its way
    std::optional<QJsonObject> m_member;
    QMap<QString, bool> m_mutedUsers;
    int m_clearPage = 0;
    std::optional<GuestsState> m_guests;
    QMap<QString, GuestsState> m_otherGuests;
    GuestFeeds *m_feeds = nullptr;
    SpeakingWatch *m_speaking = nullptr;
    std::optional<QString> m_guestStatus;
    std::shared_ptr<GuestSelf> m_guestSelf;
    LiveEvents::PlusBadges m_plus;
    bool m_trouble = false;
    bool m_listening = false;
    bool m_entered = false;
    int m_attempts = 0;
    LiveFxState m_fx;
    int m_level = 0;
    bool m_trayStopped = false;
    bool m_away = false;
    bool m_quiet = false;
    QPointer<QWidget> m_route;
    quint64 m_listenTurn = 0;
    bool m_disposed = false;

    std::vector<std::pair<QString, Realtime::HandlerId>> m_subscriptions;
    QMetaObject::Connection m_blockedConn;
};
