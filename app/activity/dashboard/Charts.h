#pragma once
// The views the statistics pages fill: the daily bar chart, the titled card, one ranked line, and the grids
// that lay tiles and cards out by the width they get.
#include "component/Ui/Cards.h"
#include "component/Ui/Ui.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

class SafeText;

// A daily bar chart of money: the best day above it, the first and last day under it. Drawn by hand: every bar
// has its own gradient, rounded upper corners and a 3 % floor, which stock chart series cannot give.
class BarSeries : public UiView
{
    Q_OBJECT
public:
    static constexpr double kHeight = 140;
    static constexpr double kMaxBar = 52;

    explicit BarSeries(const QJsonArray &series, QWidget *parent = nullptr);

    // The bar's height for a day's total against the best one.
    static double barHeight(double total, double best);
    // An axis end: the day's date cut to day and month.
    static QString axisLabel(const QJsonValue &day);
    // The tooltip of a record: date, ": ", money.
    static QString tooltipOf(const QJsonObject &record);

    qint64 best() const { return m_best; }
    int count() const { return m_records.size(); }
    // The bars' boxes, in the series' order (in the bar row's coordinates).
    QList<QRectF> bars() const;
    QWidget *barRow() const { return m_row; }

protected:
    void _rebuild() override;

private:
    friend class BarRow;
    QList<QJsonObject> m_records;
    qint64 m_best = 0;
    QWidget *m_row = nullptr;
    SafeText *m_bestText = nullptr, *m_first = nullptr, *m_last = nullptr, *m_empty = nullptr;
};

// A titled card: a body, or lines, or the empty text.
struct StatsCardParams
{
    QString title;
    Icon icon = Icons::none;
    QString hint;
    QString emptyText;
    QList<QWidget *> lines;
    QWidget *body = nullptr;
};
Panel *statsCard(StatsCardParams p);

// One line of a ranking.
class StatsLine : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        std::optional<int> position;
        std::optional<QJsonObject> user;
        QString name;
        QString picture;
        bool square = false;
        bool ring = false;
        QString subtitle;
        QString value;
        Icon valueIcon = Icons::none;
        QString secondValue;
        Icon actionIcon = Icons::none;
        QString actionLabel;
        std::function<void()> action;
        std::function<void()> tap;
    };
    explicit StatsLine(Params p, QWidget *parent = nullptr);

    static QColor rankColor(int position, const ZomlyPalette &pal);
    QString shownName() const;
    QString secondLine() const;
    QAbstractButton *actionButton() const { return m_action; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Params m_p;
    QAbstractButton *m_action = nullptr;
};

// Tiles in rows: columns(width) per row, each (w − gap × (n − 1)) / n wide, of a fixed height or their own.
class TileGrid : public QWidget
{
    Q_OBJECT
public:
    TileGrid(QList<QWidget *> items, std::function<int(int)> columns, int tileHeight = 0, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    static constexpr int kGap = 10;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int _place(int w, bool apply) const;
    QList<QWidget *> m_items;
    std::function<int(int)> m_columns;
    int m_tileHeight;
};

// Cards dealt in turn into columns(width) columns, each card followed by a gap.
class CardColumns : public QWidget
{
    Q_OBJECT
public:
    CardColumns(QList<QWidget *> cards, std::function<int(int)> columns, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    static constexpr int kGap = 14;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int _place(int w, bool apply) const;
    QList<QWidget *> m_cards;
    std::function<int(int)> m_columns;
};

// The text of a count or money value that may be missing, in 64 bits.
qint64 statInt(const QJsonObject &o, QStringView key);
// A count or money value of a record, written for a tile or a line (missing counts as 0).
QString statCount(const QJsonObject &o, QStringView key);
QString statMoney(const QJsonObject &o, QStringView key);
// a + b without overflow.
qint64 statAdd(qint64 a, qint64 b);
// A label in the muted colour on the left, the value on the right.
QWidget *statsPair(const QString &label, const QString &value, int vpad, int weight);
