#pragma once
// What the controls of the viewer's room do: chat-line menus and moderation, follow, share, reports,
// seats on the stage, gifts, club, profiles, the other side of a battle, ranking and the streamer's profile.
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace RoomActions {

// The rows a moderator's long press on a chat line offers: pin or unpin (not for gift, level-up or club
// lines), mute and kick (not on the own line, the streamer's or another moderator's), report (unless own).
QList<MenuRow> lineMenu(const LiveEvent &line, const QString &myId, const std::optional<QJsonObject> &pinned,
                        const QMap<QString, bool> &mutedUsers);

// "Tirar da live": asks, posts the kick, then removeLines and the notice. True when the member was removed.
QCoro::Task<bool> modKick(QWidget *context, QString liveId, QString userId, QString nickname,
                          std::function<void()> removeLines);
// Posts the mute; on success store(muted) and the notice. The new flag, or none on failure.
QCoro::Task<std::optional<bool>> modMute(QWidget *context, QString liveId, QString userId, QString nickname, bool muted,
                                         std::function<void(bool)> store);
// Follows through the one follow call: true only when the service accepted.
QCoro::Task<bool> follow(QWidget *context, QString streamerId);
// "{0} está ao vivo no Zomly" with the streamer's nickname, else username.
QString shareText(const QJsonObject &streamer);

} // namespace RoomActions

class LiveRoom;
class GuestInfo;
class QLineEdit;
struct LiveModeration;

// The operations behind the viewer room's controls, bound to one room.
class LiveRoomActions
{
public:
    explicit LiveRoomActions(LiveRoom *room);

    // Pages of other areas the room leads to; empty until those areas install them.
    struct Pages
    {
        std::function<QWidget *(const QString &streamerId)> ranking;
        std::function<QWidget *(const QString &username)> profile;
        std::function<void(QWidget *context, const QString &copied, const QString &text, const QString &link)> share;
    };
    static Pages &pages();

    void follow();
    void share();
    void reportLive();
    void reportMessage(const LiveEventPtr &line);
    void modKick(const QString &userId, const QString &nickname);
    void modMute(const QString &userId, const QString &nickname, bool muted);
    void openMembers();
    void openGifts(std::optional<QString> giftId = std::nullopt, std::optional<QString> toId = std::nullopt);
    QList<QJsonObject> recipients() const;
    void openMini(const QJsonObject &user);
    // The same card, awaited: true when the person was removed from the live there.
    QCoro::Task<bool> showMini(QJsonObject user);
    void tapGuest(const GuestInfo &info);
    void openSelf();
    void guestButton();
    void openOtherSide(const QString &otherLiveId);
    void openRanking();
    void openStreamerProfile();
    void unpin();
    LiveModeration modTools();

    // The chat field a mention writes into; the room's view sets it.
    std::function<QLineEdit *()> chatField;

private:
    QCoro::Task<void> _reportMessage(LiveEventPtr line);
    QCoro::Task<void> _tapGuest(QString guestId, QJsonObject user, bool canGift);
    QCoro::Task<void> _openSelf();
    QCoro::Task<void> _guestButton();
    LiveRoom *m_room;
};
