#pragma once
// The pulsing green rings around the picture of someone who speaks: an opaque ring of 3 and a
// translucent one that breathes with a 500 ms ping-pong pulse while active.
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class SpeakingRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPulseMs = 500;
    // Room the rings take on each side of the child: the outer ring's widest spread (8 + 3).
    static constexpr int kMargin = 11;

    SpeakingRing(bool active, QWidget *child, QWidget *parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active);
    QWidget *child() const { return m_child; }
    bool pulsing() const;
    // The pulse value, 0..1 (0 while inactive).
    double pulse() const;
    // Holds the pulse at a value (pictures of a stable frame).
    void holdPulse(double v);
    QSize sizeHint() const override;
    // The spread and opacity of the outer ring at pulse value v.
    static double outerSpread(double v) { return 8 + 3 * v; }
    static double outerOpacity(double v) { return 0.2 - 0.1 * v; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool m_active = false;
    QPointer<QWidget> m_child;
    QVariantAnimation *m_pulse = nullptr;
    double m_held = -1;
};
