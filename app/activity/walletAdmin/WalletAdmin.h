#pragma once
// Staff moving money by hand: adding to or removing from the earnings of one member or one agency with a
// reason written in its statement, and crediting courtesy coins to a member. Each call is one exchange that
// completes when it is over; the service does the bookkeeping.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <variant>

class QWidget;

// label names the account in the dialog; with both ids both are sent, the member's first.
QCoro::Task<void> adjustEarnings(QWidget *context, QString label, std::optional<QString> userId = std::nullopt,
                                 std::optional<QString> agencyId = std::nullopt);
// user: the member's record ("id", "nickname", "username").
QCoro::Task<void> giveCourtesyCoins(QWidget *context, QJsonObject user);

namespace WalletAdmin {

inline constexpr int kReasonMax = 180;
inline constexpr int kReasonMin = 3;

// "UserId" then "AgencyId", each only when given.
QList<QPair<QString, QJsonValue>> ownerOf(const std::optional<QString> &userId, const std::optional<QString> &agencyId);
// The typed amount in centavos (above 0), or the notice that refuses it: "Informe o valor" for nothing to read,
// the language's expected form for a text it cannot read ("10.50" in Portuguese).
std::variant<qint64, QString> amountOf(const QString &typed, const QString &lang);
// The reason trimmed, or none when too short.
std::optional<QString> reasonOf(const QString &typed);
// The typed coins as an integer; 0 when empty or not a 64-bit integer.
qint64 coinsOf(const QString &typed);
// Whether an exchange for that account runs now (its buttons stay off meanwhile).
bool running(const QString &key);

} // namespace WalletAdmin
