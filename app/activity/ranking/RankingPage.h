#pragma once
// The coin rankings: streamers by coins received or gifters by coins sent, today or this week, with the
// member's own position. Inside the discovery screen it is embedded (a header of its own); the live room
// opens it as a page with a title bar.
#include "component/Ui/Buttons.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <optional>

class Chip;
class EmptyState;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class ToolSpinner;

// One of the two type tabs: a pill filled with the brand gradient when selected.
class RankTab : public Tappable
{
    Q_OBJECT
public:
    RankTab(QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    QString label() const;
    bool enabledForTap() const override { return true; }
    QSize sizeHint() const override { return {120, 40}; }

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// One ranking row: the rank (trophies for the first three), the picture, the names and the coins.
class RankRow : public UiView
{
    Q_OBJECT
public:
    static const QColor gold, silver, bronze;

    RankRow(QJsonObject row, bool showLevel, std::function<void()> onTap, QWidget *parent = nullptr);

    const QJsonObject &row() const { return m_row; }
    QString liveId() const; // empty when the member is not live
    // What the rank column shows: a trophy's colour for 1 to 3, else the number's text (empty for none).
    std::optional<QColor> trophy() const;
    QString rankText() const;
    bool ringed() const { return !liveId().isEmpty(); }
    bool levelShown() const;
    QString coinsText() const;

protected:
    void _rebuild() override;

private:
    QJsonObject m_row;
    bool m_showLevel;
    SafeText *m_name = nullptr, *m_handle = nullptr, *m_rank = nullptr, *m_coins = nullptr;
};

class RankingPage : public UiView
{
    Q_OBJECT
public:
    explicit RankingPage(bool embedded = false, QWidget *parent = nullptr);

    bool embedded() const { return m_embedded; }
    const QString &type() const { return m_type; }
    const QString &period() const { return m_period; }
    const std::optional<QJsonObject> &reply() const { return m_reply; }
    const std::optional<QString> &error() const { return m_error; }

    // A value not given stays; loads in every case (the choice already made reloads).
    void choose(std::optional<QString> newType, std::optional<QString> newPeriod);
    QCoro::Task<void> load();

    QList<RankRow *> rows() const;
    bool ownBarShown() const;
    QString ownBarText() const;

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    void _fill();
    void _open(const QJsonObject &row);

    bool m_embedded;
    QString m_type = QStringLiteral("streamers");
    QString m_period = QStringLiteral("day");
    std::optional<QJsonObject> m_reply;
    std::optional<QString> m_error;
    int m_seq = 0;

    SafeText *m_title;
    RankTab *m_streamers, *m_gifters;
    Chip *m_day, *m_week;
    SafeText *m_column;
    ToolSpinner *m_spinner;
    QWidget *m_errorBox;
    EmptyState *m_errorState = nullptr;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QWidget *m_ownBar;
    SafeText *m_own;
};
