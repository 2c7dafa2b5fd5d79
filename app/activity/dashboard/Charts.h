#pragma once
// The views the statistics pages fill: the daily bar chart, the titled card, one ranked line, and the grids
// that lay tiles and cards out by the width they get.
#include "component/SafeLine.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Ui.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <optional>

class Avatar;
class IconView;
class QScrollBar;
class QVBoxLayout;
class SafeText;
class StatsLineButton;
class StatsPicture;

// A daily bar chart of money: the best day above it, the first and last day under it. Drawn by hand: every bar
// has its own gradient, rounded upper corners and a 3 % floor, which stock chart series cannot give.
class BarSeries : public UiView
{
    Q_OBJECT
public:
    static constexpr double kHeight = 140;
    static constexpr double kMaxBar = 52;

    explicit BarSeries(const QJsonArray &series, QWidget *parent = nullptr);
    void setSeries(const QJsonArray &series);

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
    // None while the series is empty.
    QWidget *barRow() const { return m_records.isEmpty() ? nullptr : m_row; }

protected:
    void _rebuild() override;

private:
    friend class BarRow;
    QJsonArray m_series;
    QList<QJsonObject> m_records;
    QList<qint64> m_totals;
    qint64 m_best = 0;
    QWidget *m_row = nullptr, *m_axis = nullptr;
    SafeText *m_bestText = nullptr, *m_first = nullptr, *m_last = nullptr, *m_empty = nullptr;
};

// One line of a ranking, drawn by itself at a fixed height (its picture and action button are its children). It
// takes new figures in place (setParams) and builds and draws them only once on screen: a list of hundreds
// redrawn every few seconds neither lays itself out again nor formats the lines nobody sees.
class StatsLine : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ shownName)
public:
    struct Params
    {
        // What the line stands for (a live, a member, an agency): a card redrawn keeps the line of the same key.
        QString key;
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
        // Fills in the rest when the line first shows or is read or used (a long list builds only the lines that
        // come into view).
        std::function<void(Params &)> fill;
    };
    explicit StatsLine(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    // Filled.
    const Params &params() const;
    QString key() const { return m_p.key; }

    static QColor rankColor(int position, const ZomlyPalette &pal);
    QString shownName() const;
    QString secondLine() const;
    // None when the line has no action.
    QAbstractButton *actionButton();
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    friend class StatsCard;
    friend class StatsLineButton;
    void _set(Params p, bool onScreen);
    void _fill() const;
    // Brings what shows up to the figures and draws again what changed.
    void _show();
    void _showIfSeen();
    bool _applyFace();
    QRect _takeTexts();
    int _figuresWidth() const;
    QRect _textArea() const;
    void _place();
    void _runAction();
    mutable Params m_p;
    bool m_faceStale = true;  // picture, rank and button not made from the figures yet
    bool m_textsStale = true; // texts not taken into the laid-out lines yet
    std::optional<int> m_rank; // the rank drawn
    bool m_tappable = false;
    int m_rankWidth = 0;
    SafeLine m_rankText, m_nameText, m_subText, m_valueText, m_secondText;
    Avatar *m_avatar = nullptr;
    StatsPicture *m_square = nullptr;
    StatsLineButton *m_action = nullptr;
};

// A titled card: a body, or lines, or the empty text.
struct StatsCardParams
{
    QString title;
    Icon icon = Icons::none;
    QString hint;
    QString emptyText;
    QList<StatsLine::Params> lines;
    QWidget *body = nullptr;
};

class StatsCard : public Panel
{
    Q_OBJECT
public:
    explicit StatsCard(StatsCardParams p, QWidget *parent = nullptr);
    // New figures in place: lines are kept by key (a line whose key is gone takes a new one's place), the body
    // stays when it is the same widget.
    void setParams(StatsCardParams p);
    QList<StatsLine *> lines() const { return m_lines; }

protected:
    void _rebuild() override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // Tab and Shift+Tab step through the lines' buttons in their order, also into lines not built yet.
    bool focusNextPrevChild(bool next) override;

private:
    void _setLines(QList<StatsLine::Params> lines);
    // Builds the lines that came on screen (the page scrolled, the card moved).
    void _showLines();
    void _watchScroll();
    void _chainButtons();
    QPointer<QScrollBar> m_watched;
    int m_buttons = 0;
    StatsCardParams m_p;
    IconView *m_icon;
    SafeText *m_title, *m_hint, *m_empty;
    QVBoxLayout *m_col;
    QWidget *m_body = nullptr;
    QWidget *m_linesBox;
    QVBoxLayout *m_linesCol;
    QList<StatsLine *> m_lines;
};

// Tiles in rows: columns(width) per row, each (w − gap × (n − 1)) / n wide, of a fixed height or their own.
class TileGrid : public QWidget
{
    Q_OBJECT
public:
    TileGrid(QList<QWidget *> items, std::function<int(int)> columns, int tileHeight = 0, QWidget *parent = nullptr);
    // The grid takes the items it does not hold yet; the ones it no longer lists are the caller's.
    void setItems(QList<QWidget *> items);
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
    // As TileGrid::setItems.
    void setCards(QList<QWidget *> cards);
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

// A label in the muted colour on the left, the value on the right.
class StatsPair : public UiView
{
    Q_OBJECT
public:
    StatsPair(const QString &label, const QString &value, int vpad, int weight, QWidget *parent = nullptr);
    void setTexts(const QString &label, const QString &value);

protected:
    void _rebuild() override;

private:
    SafeText *m_label, *m_value;
    int m_weight;
};

// The text of a count or money value that may be missing, in 64 bits.
qint64 statInt(const QJsonObject &o, QStringView key);
// A count or money value of a record, written for a tile or a line (missing counts as 0).
QString statCount(const QJsonObject &o, QStringView key);
QString statMoney(const QJsonObject &o, QStringView key);
// a + b without overflow.
qint64 statAdd(qint64 a, qint64 b);
