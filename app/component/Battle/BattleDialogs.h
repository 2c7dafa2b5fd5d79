#pragma once
// The dialogs and sheets through which a studio answers and steers battles: the invitation (or start and
// rematch request) dialog, the lobby of a battle being formed, the battle menu, the format picker and the
// sheet that creates an invitation. Only the lobby and the invite sheet call the service themselves; for
// the rest the studio posts what the choice means.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class GradientButton;
class QVBoxLayout;
class SafeText;

namespace Battle {

// How long an unanswered invitation dialog stays open before it counts as a refusal.
constexpr int askTimeoutMs = 29000;

// The invitation dialog; with from (the streamer map of who asks) the start or rematch request dialog.
// True only when "Aceitar" was chosen; "Recusar", the 29-second timer and closeBattleAsk answer false.
QCoro::Task<bool> showBattleInvite(QWidget *context, QJsonObject battle, QString liveId,
                                   std::optional<QJsonObject> from = std::nullopt);
// Closes the open invitation dialog as a refusal when it shows that battle (ids compared as text).
void closeBattleAsk(const QJsonValue &battleId);
// The invitation dialog open now, if any (the one closeBattleAsk reaches).
QWidget *openBattleAsk();

// The waiting room of an invitation for more than two lives: the updated battle after another live was
// called into a free seat, or none (cancelling posts the decline itself).
QCoro::Task<std::optional<QJsonObject>> showBattleLobby(QWidget *context, QJsonObject invite, QString liveId);
// "start", "cancel", "end", "leave", or none when dismissed.
QCoro::Task<std::optional<QString>> showBattleMenu(QWidget *context, QJsonObject battle, QString liveId);
// The body of the start request: an empty map with fewer than three accepted lives, else the format
// picked in "Formato da batalha"; none when dismissed.
QCoro::Task<std::optional<QJsonObject>> showBattleFormat(QWidget *context, QJsonObject battle, QString liveId);

// A battle id (or live id) as text: a number by its integer digits.
QString idText(const QJsonValue &id);

} // namespace Battle

// The sheet in which the streamer connects the own live with another: a battle or a live together, then
// the other live by name or by a random draw. It creates the invitation itself and answers the battle
// record; in pick-only mode it sends nothing and answers {"StreamerId": id} or {"random": true}.
class BattleInviteSheet : public UiView
{
    Q_OBJECT
public:
    static QCoro::Task<std::optional<QJsonObject>> open(QWidget *context, QString liveId, bool pickOnly = false);

    BattleInviteSheet(QString liveId, bool pickOnly, QWidget *parent = nullptr);

    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    std::optional<QString> mode() const { return m_mode; }
    std::optional<QString> busy() const { return m_busy; }
    void choose(const QString &mode);
    QCoro::Task<void> load();
    // Invites one live: a streamer id, or none for a random draw.
    QCoro::Task<void> invite(std::optional<QString> streamerId);

protected:
    void _rebuild() override;

private:
    void _fillRows();

    QString m_liveId;
    bool m_pickOnly;
    std::optional<QList<QJsonObject>> m_rows;
    std::optional<QString> m_mode;
    std::optional<QString> m_busy;

    QWidget *m_choice = nullptr;
    QWidget *m_inviting = nullptr;
    SafeText *m_title = nullptr;
    SafeText *m_help = nullptr;
    GradientButton *m_random = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QWidget *> m_rowWidgets;
};
