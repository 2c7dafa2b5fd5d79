/*
 * Declares a tap-handling base and two buttons configured by a Params value. A subclass supplies
 * enabledForTap and _tap; the base decides when a click or key calls them. The action stored in
 * Params doubles as the enabled switch, so a button without one is drawn dimmed and ignores input.
 */
#pragma once
// The main action button (gradient stadium) and the outlined button for second choices.
#include "component/Ui/Ui.h"

#include <QVariantAnimation>

class QGraphicsDropShadowEffect;

// A control that runs an action on a click or on Enter/Space while focused.
class Tappable : public UiView
{
    Q_OBJECT
public:
    explicit Tappable(QWidget *parent = nullptr);
    // Asked at press, at release and on a key, so it should be cheap and reflect the present
    // state.
    virtual bool enabledForTap() const = 0;

protected:
    // The base calls this only after enabledForTap() has returned true.
    virtual void _tap() = 0;
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // True between an accepted left press and the next release.
    bool m_down = false;
};

class GradientButton : public Tappable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        std::function<void()> onTap;
        bool busy = false;
        Icon icon = Icons::none;
        Gradient gradient = ZomlyPalette::brandGradient;
        // Fill the width the layout offers; otherwise stay at the width of sizeHint.
        bool expand = true;
    };
    static constexpr int kHeight = 52;

    explicit GradientButton(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    void setBusy(bool busy);
    // Being busy blocks a second tap while the first action is still running.
    bool enabledForTap() const override { return m_p.onTap && !m_p.busy; }
    double opacity() const { return enabledForTap() ? 1.0 : 0.55; }
    QSize sizeHint() const override;

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _apply();
    Params m_p;
    QVariantAnimation m_spin;
    QGraphicsDropShadowEffect *m_shadow;
};

class GhostButton : public Tappable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        std::function<void()> onTap;
        Icon icon = Icons::none;
        // When unset, icon and label use the palette's text colour.
        std::optional<QColor> color;
    };
    static constexpr int kHeight = 48;

    explicit GhostButton(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    bool enabledForTap() const override { return bool(m_p.onTap); }
    QSize sizeHint() const override;

protected:
    void _tap() override;
    void paintEvent(QPaintEvent *e) override;

private:
    Params m_p;
};
