#pragma once
// "Meu nível": the member's gifter level, the way to the next one and the tiers with what each brings.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class SafeText;
class ToolSpinner;
#include "component/Ui/Cards.h"

// The reply's numbers as the page reads them: whole numbers, 0 when absent; "next" stays none.
struct LevelNumbers
{
    qint64 level = 0;
    qint64 coins = 0;
    qint64 current = 0;
    std::optional<qint64> next;
    qint64 entryLevel = 0;

    static LevelNumbers of(const QJsonObject &reply);
};

// The card at the top: badge, level, coins sent, the bar and what is left.
class LevelHeader : public UiView
{
    Q_OBJECT
public:
    LevelHeader(qint64 level, qint64 coins, qint64 current, std::optional<qint64> next, QWidget *parent = nullptr);

    // 1 at the top level or when the range is empty; else the share of the range covered, within 0..1.
    static double fraction(qint64 coins, qint64 current, std::optional<qint64> next);
    // "Faltam ..." or "Você chegou ao nível máximo!"; never a negative amount.
    static QString remainingText(qint64 level, qint64 coins, std::optional<qint64> next);
    double shownFraction() const { return m_fraction; }

protected:
    void _rebuild() override;

private:
    qint64 m_level, m_coins;
    std::optional<qint64> m_next;
    double m_fraction;
    SafeText *m_title, *m_coinsText, *m_remaining;
    QWidget *m_bar;
    class IconView *m_none = nullptr;
};

// One tier: its badge, range, the coins it begins at and its perks; dimmed until reached.
class TierRow : public UiView
{
    Q_OBJECT
public:
    TierRow(const QJsonObject &step, qint64 level, qint64 entryLevel, QWidget *parent = nullptr);

    qint64 stepLevel() const { return m_stepLevel; }
    bool reached() const { return m_reached; }
    // What the row is drawn at: 1 when reached, 0.72 otherwise.
    double opacity() const { return m_reached ? 1.0 : 0.72; }
    QStringList perkTexts() const;

protected:
    void _rebuild() override;

private:
    qint64 m_stepLevel;
    qint64 m_stepCoins;
    bool m_reached;
    qint64 m_entryLevel;
    SafeText *m_title, *m_from;
    QList<SafeText *> m_perks;
};

class MyLevel : public UiView
{
    Q_OBJECT
public:
    explicit MyLevel(QWidget *parent = nullptr);

    const std::optional<QJsonObject> &reply() const { return m_reply; }
    const std::optional<QString> &error() const { return m_error; }
    QCoro::Task<void> load();

signals:
    void loaded();

protected:
    void _rebuild() override;

private:
    void _fill();

    std::optional<QJsonObject> m_reply;
    std::optional<QString> m_error;

    ToolSpinner *m_spinner = nullptr;
    QPointer<EmptyState> m_empty;
    QVBoxLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_col = nullptr;
    QList<QWidget *> m_items;
    SafeText *m_explain = nullptr;
};
