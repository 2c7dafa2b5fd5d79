/*
 * Magnifies and moves a child widget by mouse, touch, trackpad gesture or wheel, and draws a small
 * map of the part in view. ZoomArea turns input into calls on a ZoomState, which limits the result
 * and emits changed. On that signal ZoomArea places its child again and updates feedLocked(),
 * while ZoomMap repaints its frame. A press on the map goes the other way, through centerOn. The
 * centre is kept as fractions of the content, so one state serves widgets of different sizes.
 */
#include "component/VideoControls/Zoom.h"

#include "component/VideoControls/VideoClock.h"
#include "component/VideoControls/VideoState.h"
#include "util/FileCache.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

QPointF scrollAmount(const QWheelEvent *e)
{
    // Pixel deltas are preferred where the device gives them. Otherwise the angle is scaled so
    // that a usual wheel notch of 120 counts as 20. The sign is turned, so rolling the wheel
    // towards the user gives a positive y.
    if (!e->pixelDelta().isNull())
        return -QPointF(e->pixelDelta());
    return -QPointF(e->angleDelta()) / 6.0;
}

// ZoomState

void ZoomState::zoomTo(double s, double fx, double fy)
{
    const double next = std::clamp(s, minScale, maxScale);
    const double old = m_scale;
    // Keeps the content under the focal point in place. That point is c + (f - 0.5) / scale, and
    // setting it equal before and after gives this shift: with fx = 0.75, going from scale 1 to 2
    // moves cx by 0.25 - 0.125 = 0.125.
    m_cx += (fx - 0.5) / old - (fx - 0.5) / next;
    m_cy += (fy - 0.5) / old - (fy - 0.5) / next;
    m_scale = next;
    // Must follow the new scale, since the limits of the centre depend on it.
    _clamp();
    emit changed();
}

void ZoomState::panBy(QPointF delta, QSizeF size)
{
    if (!zoomed() || !(size.width() > 0) || !(size.height() > 0))
        return;
    // The centre moves against the drag, and less the larger the scale: 100 pixels to the right in
    // an area 400 wide at scale 2 lower cx by 0.125.
    m_cx -= delta.x() / size.width() / m_scale;
    m_cy -= delta.y() / size.height() / m_scale;
    _clamp();
    emit changed();
}

void ZoomState::centerOn(double fx, double fy)
{
    m_cx = fx;
    m_cy = fy;
    _clamp();
    emit changed();
}

void ZoomState::reset()
{
    // Already at rest: listeners are not told of a change that did not happen.
    if (!zoomed() && m_cx == 0.5 && m_cy == 0.5)
        return;
    m_scale = 1;
    m_cx = m_cy = 0.5;
    emit changed();
}

void ZoomState::markMoved() { m_movedAt = VideoClock::current().nowMs(); }

// True for justMovedMs after the last markMoved, which lets a caller tell the end of a drag from a
// tap.
bool ZoomState::justMoved() const { return VideoClock::current().nowMs() - m_movedAt < justMovedMs; }

QTransform ZoomState::matrix(QSizeF size) const
{
    QTransform t;
    t.translate((0.5 - m_cx * m_scale) * size.width(), (0.5 - m_cy * m_scale) * size.height());
    t.scale(m_scale, m_scale);
    return t;
}

void ZoomState::_clamp()
{
    // Half the visible part is 0.5 / scale, and the centre stays that far from each edge so
    // nothing beyond the content shows: 0.25 to 0.75 at scale 2, just 0.5 at scale 1. A scale
    // below 1 would put lo above hi, which std::clamp does not allow.
    const double lo = 0.5 / m_scale, hi = 1 - 0.5 / m_scale;
    // NaN from a broken input would stick for good: it goes back to the centre instead.
    m_cx = std::isfinite(m_cx) ? std::clamp(m_cx, lo, hi) : 0.5;
    m_cy = std::isfinite(m_cy) ? std::clamp(m_cy, lo, hi) : 0.5;
}

// ZoomArea

ZoomArea::ZoomArea(ZoomState *zoom, QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    // Without this attribute Qt does not deliver touch events to the widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
    if (m_child) {
        m_child->setParent(this);
        // The area takes every pointer; the view only draws.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_child->show();
    }
    setZoom(zoom);
}

ZoomArea::~ZoomArea()
{
    // The lock outlives this widget, so an area destroyed while zoomed or pinched has to release
    // it, or the feed would stay locked.
    if (feedLocked().value())
        feedLocked().set(false);
}

void ZoomArea::setZoom(ZoomState *zoom)
{
    if (m_zoom == zoom)
        return;
    // The old state must no longer reach _changed, which works on the current one.
    if (m_zoom)
        disconnect(m_zoom, nullptr, this, nullptr);
    m_zoom = zoom;
    if (m_zoom)
        connect(m_zoom, &ZoomState::changed, this, &ZoomArea::_changed);
    _place();
}

QSize ZoomArea::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }

void ZoomArea::_changed()
{
    if (!Ui::mounted(this))
        return;
    _place();
    _lock();
}

void ZoomArea::_place()
{
    // The child ignores the mouse, so its own cursor would not show; the area borrows it while not
    // zoomed.
    const bool zoomed = m_zoom && m_zoom->zoomed();
    if (zoomed)
        setCursor(Qt::OpenHandCursor);
    else if (m_child && m_child->testAttribute(Qt::WA_SetCursor))
        setCursor(m_child->cursor());
    else
        unsetCursor();
    if (!m_child)
        return;
    const QRectF full(QPointF(0, 0), QSizeF(size()));
    // Zooming changes the child's real geometry, and the area clips what sticks out. A 400 by 800
    // area at scale 2, centred, gives the child 800 by 1600 at (-200, -400).
    const QRectF shown = m_zoom ? m_zoom->matrix(full.size()).mapRect(full) : full;
    m_child->setGeometry(shown.toRect());
}

void ZoomArea::resizeEvent(QResizeEvent *) { _place(); }

void ZoomArea::_lock()
{
    // Two pointers lock the feed even at rest scale, so the start of a pinch cannot turn the page.
    const bool locked = (m_zoom && m_zoom->zoomed()) || m_pointers.size() >= 2;
    if (feedLocked().value() != locked)
        feedLocked().set(locked);
}

QPointF ZoomArea::_rel(QPointF global) const
{
    // An empty area has no fractions; the centre stands in and avoids a division by zero.
    if (width() <= 0 || height() <= 0)
        return {0.5, 0.5};
    const QPointF local = mapFromGlobal(global);
    return {std::clamp(local.x() / width(), 0.0, 1.0), std::clamp(local.y() / height(), 0.0, 1.0)};
}

QSizeF ZoomArea::_size() const { return QSizeF(size()); }

double ZoomArea::_distance() const
{
    if (m_pointers.size() < 2)
        return 0;
    const QPointF d = m_pointers[0].second - m_pointers[1].second;
    return std::hypot(d.x(), d.y());
}

void ZoomArea::_down(int id, QPointF global)
{
    // A second press with a known id only updates its position, so one finger never counts as two.
    bool found = false;
    for (auto &p : m_pointers) {
        if (p.first == id) {
            p.second = global;
            found = true;
        }
    }
    if (!found)
        m_pointers.append({id, global});
    if (m_pointers.size() == 2) {
        // The second pointer fixes the distance and scale that the pinch is measured from, and
        // forgetting m_last ends the one-finger pan.
        m_startDistance = _distance();
        m_startScale = m_zoom ? m_zoom->scale() : 1;
        m_last.reset();
    } else if (m_pointers.size() == 1) {
        m_last = global;
    }
    _lock();
}

void ZoomArea::_move(int id, QPointF global)
{
    auto it = std::find_if(m_pointers.begin(), m_pointers.end(), [id](const auto &p) { return p.first == id; });
    if (it == m_pointers.end() || !m_zoom)
        return;
    it->second = global;
    if (m_pointers.size() >= 2 && m_startDistance && *m_startDistance > 0) {
        const QPointF mid = (m_pointers[0].second + m_pointers[1].second) / 2;
        const QPointF focal = _rel(mid);
        // Measured from the start of the pinch rather than step by step, so rounding does not add
        // up: from scale 1.5, fingers going from 100 to 200 apart ask for 3.
        m_zoom->zoomTo(m_startScale * _distance() / *m_startDistance, focal.x(), focal.y());
    } else if (m_pointers.size() == 1 && m_zoom->zoomed() && m_last) {
        const QPointF delta = global - *m_last;
        m_last = global;
        const double length = std::hypot(delta.x(), delta.y());
        if (length == 0)
            return;
        m_zoom->panBy(delta, _size());
        // A wobble of a pixel is not a drag: the tap that follows still counts.
        if (length <= 1)
            return;
    } else {
        return;
    }
    // Reached only after a pinch step or a pan longer than one pixel.
    m_zoom->markMoved();
}

void ZoomArea::_up(int id)
{
    m_pointers.erase(std::remove_if(m_pointers.begin(), m_pointers.end(), [id](const auto &p) { return p.first == id; }),
                     m_pointers.end());
    if (m_pointers.size() < 2)
        m_startDistance.reset();
    // The finger left after a pinch becomes the new origin of panning; with m_last empty, _move
    // would ignore it.
    if (m_pointers.size() == 1)
        m_last = m_pointers[0].second;
    else
        m_last.reset();
    _lock();
}

void ZoomArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        _down(mousePointer, e->globalPosition());
    e->accept();
}

// Moves without a pressed button do nothing, as _move finds no pointer with this id.
void ZoomArea::mouseMoveEvent(QMouseEvent *e) { _move(mousePointer, e->globalPosition()); }

void ZoomArea::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        _up(mousePointer);
}

void ZoomArea::_touch(QTouchEvent *e)
{
    if (e->type() == QEvent::TouchCancel) {
        // The ids are copied first because _up removes entries from m_pointers, which would upset
        // a loop over it.
        QList<int> ids;
        for (const auto &p : m_pointers)
            if (p.first != mousePointer)
                ids.append(p.first);
        for (int id : ids)
            _up(id);
        return;
    }
    for (const QEventPoint &p : e->points()) {
        switch (p.state()) {
        case QEventPoint::Pressed:
            _down(p.id(), p.globalPosition());
            break;
        case QEventPoint::Updated:
            _move(p.id(), p.globalPosition());
            break;
        case QEventPoint::Released:
            _up(p.id());
            break;
        default:
            break;
        }
    }
}

bool ZoomArea::_gesture(QNativeGestureEvent *e)
{
    if (!m_zoom)
        return false;
    switch (e->gestureType()) {
    case Qt::BeginNativeGesture:
        m_inGesture = true;
        m_gestureScale = 1;
        m_panStartScale = m_zoom->scale();
        return true;
    case Qt::EndNativeGesture:
        m_inGesture = false;
        m_gestureScale = 1;
        return true;
    case Qt::ZoomNativeGesture: {
        const QPointF focal = _rel(e->globalPosition());
        if (!m_inGesture) {
            // A pinch the platform reports on its own, without a gesture around it.
            m_zoom->zoomTo(m_zoom->scale() * (1 + e->value()), focal.x(), focal.y());
            return true;
        }
        // Steps multiply: two of 0.1 give 1.21.
        m_gestureScale *= 1 + e->value();
        // A total change of up to one percent is taken for noise, so a two-finger pan does not
        // zoom by accident. The pan case uses the same limit to stand back once a pinch is under
        // way.
        if (std::abs(m_gestureScale - 1) > 0.01)
            m_zoom->zoomTo(m_panStartScale * m_gestureScale, focal.x(), focal.y());
        return true;
    }
    case Qt::PanNativeGesture:
        if (std::abs(m_gestureScale - 1) > 0.01 || !m_zoom->zoomed())
            return false;
        m_zoom->panBy(e->delta(), _size());
        return true;
    default:
        return false;
    }
}

bool ZoomArea::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _touch(static_cast<QTouchEvent *>(e));
        // Qt sends the later updates and the end of a touch only to a widget that accepted its
        // beginning.
        e->accept();
        return true;
    case QEvent::NativeGesture:
        if (_gesture(static_cast<QNativeGestureEvent *>(e))) {
            e->accept();
            return true;
        }
        e->ignore();
        return false;
    default:
        return QWidget::event(e);
    }
}

void ZoomArea::wheelEvent(QWheelEvent *e)
{
    const bool modifier = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!m_zoom || (!modifier && !m_zoom->zoomed())) {
        // Not ours: the feed behind may page with it.
        e->ignore();
        return;
    }
    e->accept();
    const QPointF amount = scrollAmount(e);
    if (modifier) {
        // One notch of 120 away from the user gives an amount of -20 and a factor of 1.2, one
        // towards the user 0.8. The limits keep a single fast event from jumping too far.
        const double factor = std::clamp(1 - amount.y() * 0.01, 0.5, 1.5);
        const QPointF focal = _rel(e->globalPosition());
        m_zoom->zoomTo(m_zoom->scale() * factor, focal.x(), focal.y());
    } else {
        // panBy expects the movement of the content, which is opposite to the scroll amount.
        m_zoom->panBy(-amount, _size());
    }
}

// ZoomMap

ZoomMap::ZoomMap(ZoomState *zoom, const QString &url, int width, int height, QWidget *parent)
    : UiView(parent), m_width(width), m_height(height)
{
    // The widget is larger than the map by the shadow on each side; box() and _center allow for
    // the same offset.
    setFixedSize(width + 2 * shadow, height + 2 * shadow);
    setCursor(Qt::PointingHandCursor);
    setZoom(zoom);
    if (!url.isEmpty())
        _load(url);
}

void ZoomMap::setZoom(ZoomState *zoom)
{
    if (m_zoom == zoom)
        return;
    // Only this one connection is dropped, by its handle; before the first zoom the handle is
    // empty and the call does nothing.
    disconnect(m_listener);
    m_zoom = zoom;
    // Redrawn with the zoom, which the page changes on every gesture.
    if (m_zoom)
        m_listener = connect(m_zoom, &ZoomState::changed, this, qOverload<>(&QWidget::update));
    update();
}

QCoro::Task<void> ZoomMap::_load(QString url)
{
    // The map may be deleted while the picture loads, so self is checked before any member is
    // touched. The url is taken by value because the coroutine can outlive the caller's string.
    QPointer<ZoomMap> self(this);
    QImage image;
    try {
        auto loading = FileCache::cachedImage(url).load();
        image = co_await std::move(loading);
    } catch (...) {
        co_return; // a cover that fails to load leaves the map black
    }
    if (!self)
        co_return;
    m_picture = image;
    update();
}

QRectF ZoomMap::box() const { return QRectF(shadow, shadow, m_width, m_height); }

QRectF ZoomMap::frameRect() const
{
    if (!m_zoom)
        return box();
    const double s = m_zoom->scale();
    // The visible part is 1 / s of the map: at scale 2 and centre 0.5, a map 100 wide gets a frame
    // 50 wide, 25 from its left edge.
    return QRectF(shadow + (m_zoom->cx() - 0.5 / s) * m_width, shadow + (m_zoom->cy() - 0.5 / s) * m_height,
                  m_width / s, m_height / s);
}

void ZoomMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = box();
    const double radius = 10;
    Ui::paintShadow(p, b, radius, QColor(0, 0, 0, 110), {0, 3}, shadow);
    QPainterPath clip;
    clip.addRoundedRect(b, radius, radius);
    p.save();
    p.setClipPath(clip);
    p.fillRect(b, Qt::black);
    if (!m_picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(b, m_picture);
    }
    p.setPen(QPen(VideoColors::amber(), 2));
    p.setBrush(Qt::NoBrush);
    // Moved in by 1, half the pen's width, so the whole line stays inside the visible part.
    p.drawRoundedRect(frameRect().adjusted(1, 1, -1, -1), 3, 3);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void ZoomMap::_center(QPointF local)
{
    if (!m_zoom || m_width <= 0 || m_height <= 0)
        return;
    // Positions in the shadow or outside the widget give fractions below 0 or above 1, which
    // centerOn brings back into range.
    m_zoom->centerOn((local.x() - shadow) / m_width, (local.y() - shadow) / m_height);
}

void ZoomMap::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        _center(e->position());
    e->accept();
}

void ZoomMap::mouseMoveEvent(QMouseEvent *e)
{
    // Qt keeps sending moves to the pressed widget, so a drag goes on beyond the map's edge.
    if (e->buttons() & Qt::LeftButton)
        _center(e->position());
}
