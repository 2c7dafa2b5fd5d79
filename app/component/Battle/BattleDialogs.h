#pragma once
// The dialogs and sheets through which a studio answers and steers battles: the invitation (or start and
// rematch request) dialog, the lobby of a battle being formed, the battle menu and the format picker.
// Only the lobby and the invite sheet call the service themselves; for the rest the studio posts what
// the choice means.
#include "component/Battle/BattleInviteSheet.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace Battle {

// How long an unanswered invitation dialog stays open before it counts as a refusal.
constexpr int askTimeoutMs = 29000;

// Runs fn after ms unless ctx is gone by then. The invitation dialog's time-out goes through it: Qt's
// timers unless a test installs its own clock (an empty function puts Qt's back).
using AskTimer = std::function<void(QObject *ctx, int ms, std::function<void()> fn)>;
void setAskTimer(AskTimer timer);

// The invitation dialog; with from (the streamer map of who asks) the start or rematch request dialog.
// True only when "Aceitar" was chosen; "Recusar", the 29-second time-out and closeBattleAsk answer false.
QCoro::Task<bool> showBattleInvite(QWidget *context, QJsonObject battle, QString liveId,
                                   std::optional<QJsonObject> from = std::nullopt);
// Closes the open invitation dialog as a refusal when it shows that battle (ids compared as text).
void closeBattleAsk(const QJsonValue &battleId);
// The invitation dialog open now, if any (the one closeBattleAsk reaches).
QWidget *openBattleAsk();

// The waiting room of a battle being formed: the updated battle after another live was called into a
// free seat, or none (cancelling posts the decline itself).
QCoro::Task<std::optional<QJsonObject>> showBattleLobby(QWidget *context, QJsonObject battle, QString liveId);
// "start", "cancel", "end", "leave", or none when dismissed.
QCoro::Task<std::optional<QString>> showBattleMenu(QWidget *context, QJsonObject battle, QString liveId);
// The body of the start request: an empty map with at most two accepted lives, else the format picked
// in "Formato da batalha"; none when dismissed.
QCoro::Task<std::optional<QJsonObject>> showBattleFormat(QWidget *context, QJsonObject battle, QString liveId);

// POST "/live/battle/<id>/<action>" with the body; the id is one encoded path segment, and a refused id
// fails the task like any other failed call.
QCoro::Task<QJsonValue> battleCall(QString battleId, QString action, QJsonObject body = QJsonObject());

} // namespace Battle
