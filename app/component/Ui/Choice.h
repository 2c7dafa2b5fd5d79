#pragma once
// The one choice chip and the one switch of every screen.
#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

// A pill that is selected or not, in the theme's chip colours. It shows the state it is given: a click emits
// clicked() and the owner decides what is selected (setSelected), so a group of chips never disagrees with
// the state they stand for. An optional count follows the label as a small figure.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    explicit Chip(const QString &label, bool selected = false, QWidget *parent = nullptr);

    bool selected() const { return isChecked(); }
    void setSelected(bool on) { setChecked(on); }
    // A count shown after the label (none below 0).
    void setCount(int count);
    // A dense form (28 px high) for rows of filters.
    void setDense(bool dense);
    // A status mark in one colour instead of a choice: bold text in the colour, on it at 12 %, its border at 40 %.
    void setTone(std::optional<QColor> tone);
    std::optional<QColor> tone() const { return m_tone; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    int m_count = -1;
    bool m_dense = false;
    std::optional<QColor> m_tone;
    double m_fill = 0; // 0 unselected .. 1 selected; a new selection fills in over 180 ms
    class QVariantAnimation *m_fillAnim = nullptr;
};

// An on/off switch that shows the state it is given: a click asks for the other state through onChange and
// the switch moves only when the caller calls setOn (a flag that changes only after the service agreed).
// Without onChange it toggles itself. Busy dims it and ignores clicks.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(bool on = false, QWidget *parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Asked with the state the member wants.
    std::function<void(bool)> onChange;

    QSize sizeHint() const override { return {46, 28}; }

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}
    void checkStateSet() override {}

private:
    void _clicked();
    bool m_on = false;
    bool m_busy = false;
    double m_knob = 0; // 0 off .. 1 on, animated
    class QVariantAnimation *m_anim = nullptr;
};
