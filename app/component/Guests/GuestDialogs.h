#pragma once
// The guests' dialogs and menus over a live screen.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

namespace Guests {

inline constexpr int kInviteSeconds = 29;

// The seat invitation: "Recusar" / "Entrar"; closes itself after 29 s with false.
QCoro::Task<bool> showGuestInvite(QWidget *context, QJsonObject streamer);
// "gift", "profile" or "remove" (offered by canGift / always / isMod), none when dismissed.
QCoro::Task<std::optional<QString>> showGuestCard(QWidget *context, QJsonObject user, bool canGift, bool isMod);
// The own seat: "mic", "cam" or "leave".
QCoro::Task<std::optional<QString>> showGuestSelfSheet(QWidget *context, bool videoOn, bool micOn, bool talk);
// The streamer's menu on one guest: "mic", "cam", "profile" or "remove".
QCoro::Task<std::optional<QString>> showHostGuestMenu(QWidget *context, QJsonObject user, bool micOn, bool camOn,
                                                      bool talk);

} // namespace Guests

class GuestInfo;

namespace GuestListSheet {
// "Nas janelinhas ({0})" listing the guests; a tap calls onTap with the guest.
QCoro::Task<void> open(QWidget *context, std::function<void(const GuestInfo &)> onTap, QList<GuestInfo> guests);
} // namespace GuestListSheet
