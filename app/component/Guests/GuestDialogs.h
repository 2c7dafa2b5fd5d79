#pragma once
// The guests' dialogs and menus over a live screen: the seat invitation, a guest's card, the streamer's
// menu on a guest, the own seat's menu and the list of everyone on the stage.
#include "component/LiveParts/MenuSheet.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

class GuestInfo;
class GuestsState;

namespace Guests {

inline constexpr int kInviteSeconds = 29;

// The invitation's time-out clock; tests install one that fires on demand.
using InviteTimer = std::function<void(QObject *ctx, int ms, std::function<void()> fn)>;
void setInviteTimer(InviteTimer timer);

// The seat invitation on the root navigator: "Recusar" / "Entrar"; unanswered after 29 s it closes with false
// while the root navigator can still go back.
QCoro::Task<bool> showGuestInvite(QWidget *context, QJsonObject streamer);

// "Enviar presente" is offered on a guest's card only when the user map says "canGift", the guest is
// "ACTIVE" and the live is not in a battle.
bool canGiftGuest(const GuestInfo &guest, bool inBattle);

// The rows of each menu, in order.
QList<MenuRow> guestCardRows(bool canGift, bool canRemove);
QList<MenuRow> hostGuestMenuRows(const GuestInfo &guest, bool talk);
QList<MenuRow> guestSelfRows(bool video, bool mic, bool talk);

// "gift", "profile" or "remove", none when dismissed.
QCoro::Task<std::optional<QString>> showGuestCard(QWidget *context, QJsonObject user, bool canGift, bool canRemove);
// The own seat: "mic", "cam" or "leave".
QCoro::Task<std::optional<QString>> showGuestSelfSheet(QWidget *context, bool video, bool mic, bool talk);
// The streamer's menu on one guest: "mic", "cam", "profile" or "remove".
QCoro::Task<std::optional<QString>> showHostGuestMenu(QWidget *context, GuestInfo guest, bool talk);

} // namespace Guests

namespace GuestListSheet {
// "Nas janelinhas ({0})" listing the guests with their quality texts; a tap closes it and calls onTap.
QCoro::Task<void> open(QWidget *context, std::function<void(const GuestInfo &)> onTap, GuestsState guests);
// The list's content, for tests and screenshots.
QWidget *build(const GuestsState &guests, std::function<void(int)> onRow);
} // namespace GuestListSheet
