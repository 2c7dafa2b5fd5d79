#pragma once
// What both live screens share: the battle stage's height bound, the coin purchase over a live, and the
// decorative layers behind and over the stage.
#include "util/Detach.h"
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <optional>

class GuestsState;

// The chat list's share of the window height for the stage mode: 0.18 in a battle, 0.2 with a talk or
// grid stage, else 0.3.
double chatShare(bool battle, bool talkOrGrid);

// Compact texts of what a stage draws, so the screens rebuild their tiles only when these change.
QString jsonKey(const QJsonObject &o);
QString guestsKey(const std::optional<GuestsState> &guests);

// The largest height a battle stage may take: the smaller of 0.58 x free and free - 290, where free is the
// window's height less its insets, 20 and the footer.
double stageMaxHeight(const QWidget *context, double footer = 0);
double stageMaxHeightFor(double windowHeight, double insets, double footer = 0);

// Covers the running lives, pushes the coin purchase page and uncovers them when it closes.
QCoro::Task<void> openBuyCoins(QWidget *context);

// A very dark background with soft glows (three in the talk variant).
class StageBackground : public QWidget
{
    Q_OBJECT
public:
    explicit StageBackground(bool talk, QWidget *parent = nullptr);
    void setTalk(bool talk);
    bool talk() const { return m_talk; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_talk;
};

// 60 % black at the top fading to clear at 18 %, clear to 55 %, then to 70 % black at the bottom; lets touches through.
class Shade : public QWidget
{
    Q_OBJECT
public:
    explicit Shade(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    KeptPaint m_kept;
};

// A turning progress ring; runs only while shown.
class LiveSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LiveSpinner(QWidget *parent = nullptr);
    void setRunning(bool on);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer m_tick;
    double m_phase = 0;
};

// A plain black box.
class BlackBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *e) override;
};
