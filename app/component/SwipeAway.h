#pragma once
// Wraps a small floating view so it can be thrown away in any direction: dragged, panned on a trackpad
// or scrolled with the wheel. While held it follows the pointer, tilts and fades; let go far or fast
// enough it flies off and reports it is gone, otherwise it springs back.
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class SwipeAway : public QWidget
{
    Q_OBJECT
public:
    static constexpr double fadeDistance = 260;
    static constexpr double leastOpacity = 0.2;
    static constexpr double tiltDivisor = 900;
    static constexpr double throwDistance = 70;
    static constexpr double throwSpeed = 700;
    static constexpr double panDistance = 40;
    static constexpr qint64 wheelPauseMs = 250;
    static constexpr double flightLength = 900;
    static constexpr int animationMs = 280;

    SwipeAway(QWidget *child, std::function<void()> onDismissed, std::function<void()> onTap = {},
              QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    void setOnDismissed(std::function<void()> f) { m_onDismissed = std::move(f); }
    void setOnTap(std::function<void()> f) { m_onTap = std::move(f); }
    QPointF offset() const { return m_offset; }
    bool gone() const { return m_gone; }
    double opacity() const;
    double rotation() const { return m_offset.x() / tiltDivisor; }
    QVariantAnimation *animation() { return &m_anim; }
    // Milliseconds of a monotonic clock; tests replace it.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    // The gesture steps, also driven by the mouse handlers.
    void _dragStart();
    void _dragUpdate(QPointF delta);
    void _dragEnd(QPointF velocity);
    void _pan(QPointF total);
    void _wheelBy(QPointF scrollDelta);
    void _fling(QPointF direction);
    void _back();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void _setOffset(QPointF o);
    void _animateTo(QPointF to);

    QPointer<QWidget> m_child;
    std::function<void()> m_onDismissed, m_onTap;
    QVariantAnimation m_anim;
    QPointF m_offset, m_from, m_to, m_wheel, m_panTotal;
    bool m_gone = false;
    std::optional<qint64> m_wheelAt;
    std::function<qint64()> m_now;
    QElapsedTimer m_clock;
    // pointer tracking
    bool m_pressed = false, m_dragging = false;
    QPointF m_pressPos, m_lastPos, m_velocity;
    qint64 m_lastTime = 0;
    QPixmap m_snapshot;
    // While moving, the view covers its parent so the flight is not cut at its own edges.
    bool m_expanded = false;
    QRect m_rest;
};
