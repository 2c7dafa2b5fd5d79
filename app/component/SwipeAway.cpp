/*
 * Lets a child widget's picture be moved by pointer, trackpad or wheel, then flies it out or
 * brings it back. The mouse handlers feed _dragUpdate and _dragEnd, while wheel events reach
 * _fling through _pan or _wheelBy. Movement is applied in _setOffset, which swaps the live child
 * for a snapshot and stretches the wrapper over its parent. _fling and _back share one animation:
 * they set m_from and m_to before starting it, and its ticks call _setOffset with the points in
 * between. Once _fling has set m_gone, _dragUpdate, _dragEnd and further flings do nothing.
 */
#include "component/SwipeAway.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

QEasingCurve easeOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

// Pixels from the press point below which a press still counts as a tap; at exactly 6 it becomes a
// drag.
constexpr double kTapSlop = 6;

} // namespace

SwipeAway::SwipeAway(QWidget *child, std::function<void()> onDismissed, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_child(child), m_onDismissed(std::move(onDismissed)), m_onTap(std::move(onTap))
{
    m_clock.start();
    m_now = [this] { return m_clock.elapsed(); };
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) {
        child->setParent(this);
        // The child only shows; every pointer event is the wrapper's.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget *w : child->findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->show();
    }
    m_anim.setDuration(animationMs);
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setEasingCurve(easeOut());
    // The animated value is progress, not position: from (30, 0) back to (0, 0), a value of 0.5
    // gives (15, 0).
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        _setOffset(m_from + (m_to - m_from) * t);
    });
    // A finished spring-back ends here too, so m_gone decides whether to report. Stopping the
    // animation early does not emit this signal.
    connect(&m_anim, &QVariantAnimation::finished, this, [this] {
        if (m_gone) {
            if (m_onDismissed)
                m_onDismissed();
        }
    });
}

// Fades in proportion to distance: 130 of 260 pixels gives 0.5. At 240 the sum gives about 0.08,
// which is raised to 0.2 while the view can still come back; after a throw it may reach 0.
double SwipeAway::opacity() const
{
    double o = std::clamp(1.0 - length(m_offset) / fadeDistance, 0.0, 1.0);
    if (!m_gone)
        o = std::max(o, leastOpacity);
    return o;
}

QSize SwipeAway::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }
QSize SwipeAway::minimumSizeHint() const { return m_child ? m_child->minimumSizeHint() : QSize(); }
bool SwipeAway::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }
int SwipeAway::heightForWidth(int w) const { return m_child ? m_child->heightForWidth(w) : -1; }

void SwipeAway::resizeEvent(QResizeEvent *)
{
    // While expanded, rect() is the parent's whole area, so the child keeps its old place instead
    // of being stretched.
    if (m_child)
        m_child->setGeometry(m_expanded ? m_rest : rect());
}

void SwipeAway::_setOffset(QPointF o)
{
    m_offset = o;
    // A throw can begin at offset zero, so m_gone must count as moving or the view would not
    // expand for the flight.
    const bool atRest = m_offset.isNull() && !m_gone;
    if (!atRest && !m_expanded && parentWidget() && !isWindow()) {
        if (m_child && m_snapshot.isNull())
            m_snapshot = m_child->grab();
        // The snapshot above is taken at the resting size. m_rest and m_expanded are set before
        // setGeometry because resizeEvent reads both.
        m_rest = geometry();
        m_expanded = true;
        setGeometry(parentWidget()->rect());
        raise();
    } else if (atRest && m_expanded) {
        m_expanded = false;
        setGeometry(m_rest);
    }
    if (m_child) {
        if (!atRest && m_snapshot.isNull())
            m_snapshot = m_child->grab();
        m_child->setVisible(atRest);
        if (atRest)
            m_snapshot = QPixmap();
    }
    update();
}

void SwipeAway::paintEvent(QPaintEvent *)
{
    if (m_snapshot.isNull())
        return;
    // Drawn past our own edges would be cut off: the parent shows the moving copy as far as we reach.
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    // Covering the parent, the rest place is our old geometry (the parent's coordinates are ours).
    const QRectF home = m_expanded ? QRectF(m_rest) : QRectF(rect());
    const QPointF c = home.center();
    // Later calls act first on the picture: it turns about its own centre, then moves by the
    // offset. An offset of 90 to the right tilts it 0.1 radian, about 5.7 degrees.
    p.translate(m_offset);
    p.translate(c);
    p.rotate(qRadiansToDegrees(rotation()));
    p.translate(-c);
    p.drawPixmap(home, m_snapshot, m_snapshot.rect());
}

void SwipeAway::_dragStart()
{
    m_anim.stop();
}

void SwipeAway::_dragUpdate(QPointF delta)
{
    if (m_gone)
        return;
    _setOffset(m_offset + delta);
}

void SwipeAway::_dragEnd(QPointF velocity)
{
    if (m_gone)
        return;
    const double speed = length(velocity);
    // Speed wins over distance as the direction. Offset 30 at 800 pixels a second flies along the
    // velocity, offset 80 at 100 flies along the offset, and offset 30 at 100 springs back.
    if (length(m_offset) > throwDistance || speed > throwSpeed)
        _fling(speed > throwSpeed ? velocity : m_offset);
    else
        _back();
}

void SwipeAway::_pan(QPointF total)
{
    if (length(total) > panDistance)
        _fling(total);
}

void SwipeAway::_wheelBy(QPointF scrollDelta)
{
    const qint64 now = m_now();
    // Notches add up until a pause longer than wheelPauseMs. With 20 pixels a notch, two reach 40,
    // which is not above panDistance; the third throws.
    if (!m_wheelAt || now - *m_wheelAt > wheelPauseMs)
        m_wheel = {};
    m_wheelAt = now;
    m_wheel -= scrollDelta;
    if (length(m_wheel) > panDistance)
        _fling(m_wheel);
}

void SwipeAway::_fling(QPointF direction)
{
    if (m_gone)
        return;
    // Set before _setOffset below, which would otherwise treat a zero offset as rest.
    m_gone = true;
    const double len = length(direction);
    // A zero direction has no unit vector, so it flies straight up. The target counts from the
    // resting place, not the current offset: (3, 4) becomes (0.6, 0.8) and ends at (540, 720).
    const QPointF unit = len > 0 ? direction / len : QPointF(0, -1);
    m_from = m_offset;
    m_to = unit * flightLength;
    if (m_child && m_snapshot.isNull())
        m_snapshot = m_child->grab();
    _setOffset(m_offset);
    m_anim.stop();
    m_anim.start();
}

void SwipeAway::_back()
{
    m_from = m_offset;
    m_to = {};
    m_anim.stop();
    if (m_from.isNull()) {
        _setOffset({});
        return;
    }
    m_anim.start();
}

void SwipeAway::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_dragging = false;
    // Global positions, because the wrapper changes its own geometry during a drag and local ones
    // would jump.
    m_pressPos = m_lastPos = e->globalPosition();
    m_lastTime = m_now();
    m_velocity = {};
    setCursor(Qt::ClosedHandCursor);
}

void SwipeAway::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed)
        return;
    const QPointF pos = e->globalPosition();
    if (!m_dragging) {
        // m_lastPos stays at the press point until the slop is passed, so the first drag step
        // makes up the whole distance.
        if (length(pos - m_pressPos) < kTapSlop)
            return;
        m_dragging = true;
        _dragStart();
    }
    const qint64 now = m_now();
    const qint64 dt = now - m_lastTime;
    // Pixels per second: 8 pixels in 16 ms is 500. Two moves in the same millisecond keep the
    // former velocity and avoid dividing by zero.
    if (dt > 0)
        m_velocity = (pos - m_lastPos) * (1000.0 / double(dt));
    _dragUpdate(pos - m_lastPos);
    m_lastPos = pos;
    m_lastTime = now;
}

void SwipeAway::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    setCursor(Qt::OpenHandCursor);
    if (m_dragging) {
        m_dragging = false;
        // A pause before letting go means no speed is left.
        _dragEnd(m_now() - m_lastTime > 100 ? QPointF() : m_velocity);
    } else if (m_onTap && !m_gone) {
        m_onTap();
    }
}

void SwipeAway::wheelEvent(QWheelEvent *e)
{
    e->accept();
    if (e->phase() != Qt::NoScrollPhase) {
        // Trackpad: a pan gesture in phases with pixel deltas.
        if (e->phase() == Qt::ScrollBegin)
            m_panTotal = {};
        // Not negated, unlike the wheel path: _pan takes the direction of movement, while _wheelBy
        // subtracts a scroll delta.
        m_panTotal += QPointF(e->pixelDelta());
        if (e->phase() != Qt::ScrollEnd)
            _pan(m_panTotal);
        return;
    }
    // A wheel notch (120) counts as 20 pixels; a positive angle scrolls up, against the scroll delta.
    const QPointF delta = !e->pixelDelta().isNull() ? -QPointF(e->pixelDelta()) : -QPointF(e->angleDelta()) / 6.0;
    _wheelBy(delta);
}
