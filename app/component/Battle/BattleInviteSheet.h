#pragma once
// The sheet in which a streamer connects the own live with other lives: first a battle or lives together,
// then the format (two to four lives, each for itself or in two teams), then the lives, picked by name or
// drawn at random. It posts the invitation itself and answers the battle record the service created.
// In pick-only mode (the lobby's free seat) it shows no choice, back button or formats, sends nothing and
// answers {"StreamerId": id} or {"random": true}.
#include "component/Battle/Battle.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class GradientButton;
class QLabel;
class QAbstractButton;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class WrapRow;

class BattleInviteSheet : public UiView
{
    Q_OBJECT
public:
    // The share of the screen's height the sheet takes at most; its list scrolls inside.
    static constexpr double kHeightFraction = 0.8;

    static QCoro::Task<std::optional<QJsonObject>> open(QWidget *context, QString liveId, bool pickOnly = false);

    BattleInviteSheet(QString liveId, bool pickOnly, QWidget *parent = nullptr);

    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    const std::optional<QString> &mode() const { return m_mode; }
    const BattleFormat &format() const { return m_format; }
    const QStringList &picked() const { return m_picked; }
    const QMap<QString, int> &teams() const { return m_teams; }
    const std::optional<QString> &busy() const { return m_busy; }
    // Several lives are picked (never in pick-only mode).
    bool multi() const { return !m_pickOnly && m_format.size() > 2; }
    // Seats left for the service to draw.
    int openSeats() const { return int(m_format.size() - 1 - m_picked.size()); }

    // "battle" or "together", from the choice view; resets the format and the picks.
    void choose(const QString &mode);
    void setFormat(const BattleFormat &format);
    // Picks or unpicks a streamer id (nothing while busy or when no seat is left).
    void toggle(const QString &streamerId);
    // The side of a picked streamer: 0 with the inviter, 1 against.
    void setSide(const QString &streamerId, int side);
    QCoro::Task<void> load();
    // Invites one live: a streamer id, or none for a random draw.
    QCoro::Task<void> invite(std::optional<QString> streamerId);
    // Invites the picks and draws the seats left.
    QCoro::Task<void> inviteMany();

protected:
    void _rebuild() override;

private:
    class Row;
    // Posts the invitation with `busy` set meanwhile, and closes with the battle it created.
    QCoro::Task<void> _send(QString busy, QJsonObject body);
    void _fillRows();
    void _back();
    QList<BattleFormat> _formats() const;
    QString _chipLabel(const BattleFormat &f) const;

    QString m_liveId;
    bool m_pickOnly;
    std::optional<QList<QJsonObject>> m_rows;
    std::optional<QString> m_mode;
    BattleFormat m_format;
    QStringList m_picked;
    QMap<QString, int> m_teams;
    std::optional<QString> m_busy;

    QWidget *m_choice = nullptr;
    QWidget *m_inviting = nullptr;
    QWidget *m_back = nullptr;
    QLabel *m_headIcon = nullptr;
    SafeText *m_title = nullptr;
    WrapRow *m_chips = nullptr;
    QList<std::pair<BattleFormat, QAbstractButton *>> m_chipButtons;
    std::optional<QString> m_chipsFor; // the mode the chips were made for
    SafeText *m_help = nullptr;
    GradientButton *m_random = nullptr;
    GradientButton *m_send = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QWidget *> m_rowWidgets;
    QList<Row *> m_opponentRows;
    QString m_listShows; // what the list was made for
};
