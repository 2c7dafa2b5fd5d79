#pragma once
// Enlarging a short video up to four times and moving the enlarged picture: the zoom of one video, the
// area that turns pointers, pinches, trackpad gestures and Control-wheel turns into zoom and pan, and the
// small map of the part in view.
#include "component/Ui/Ui.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTransform>
#include <limits>
#include <optional>

class QNativeGestureEvent;
class QTouchEvent;
class QWheelEvent;

class ZoomState : public QObject
{
    Q_OBJECT
public:
    static constexpr double minScale = 1;
    static constexpr double maxScale = 4;
    static constexpr int justMovedMs = 350;

    explicit ZoomState(QObject *parent = nullptr) : QObject(parent) {}

    double scale() const { return m_scale; }
    // The content point shown at the view's centre, as fractions of the view.
    double cx() const { return m_cx; }
    double cy() const { return m_cy; }
    bool zoomed() const { return m_scale > 1.001; }

    // Zooms to s about the focal point (fractions of the view), which stays over the same content.
    void zoomTo(double s, double fx = 0.5, double fy = 0.5);
    // Moves the picture by pixels of a view of that size; only while zoomed.
    void panBy(QPointF delta, QSizeF size);
    void centerOn(double fx, double fy);
    // Back to scale 1, centred; tells nobody when it already is.
    void reset();

    // A drag moved the picture now; a tap right after it is not a tap.
    void markMoved();
    bool justMoved() const;
    // The transform that draws the content for a view of that size.
    QTransform matrix(QSizeF size) const;

signals:
    void changed();

private:
    void _clamp();
    double m_scale = 1;
    double m_cx = 0.5;
    double m_cy = 0.5;
    qint64 m_movedAt = std::numeric_limits<qint64>::min() / 2; // long ago
};

// Wraps the video view: the view is drawn through the zoom's transform and clipped to the area; pointer
// input becomes zoom and pan. A plain wheel turn over an unzoomed video is left to the views behind it
// (the feed pages with it). Screens that need taps watch the area with an event filter.
class ZoomArea : public QWidget
{
    Q_OBJECT
public:
    ZoomArea(ZoomState *zoom, QWidget *child, QWidget *parent = nullptr);
    ~ZoomArea() override;

    void setZoom(ZoomState *zoom);
    ZoomState *zoom() const { return m_zoom; }
    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    // Pointers now down, in the order they went down (tests read it).
    int pointers() const { return int(m_pointers.size()); }

    // The mouse counts as this pointer id; touch points keep theirs.
    static constexpr int mousePointer = -1;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void _changed();
    void _place();
    void _lock();
    QPointF _rel(QPointF global) const;
    QSizeF _size() const;
    double _distance() const;
    void _down(int id, QPointF global);
    void _move(int id, QPointF global);
    void _up(int id);
    void _touch(QTouchEvent *e);
    bool _gesture(QNativeGestureEvent *e);

    QPointer<ZoomState> m_zoom;
    QPointer<QWidget> m_child;
    QList<QPair<int, QPointF>> m_pointers;
    std::optional<double> m_startDistance;
    double m_startScale = 1;
    std::optional<QPointF> m_last;
    double m_panStartScale = 1;
    double m_gestureScale = 1;
    bool m_inGesture = false;
};

// The overview of a zoomed video: its cover with a frame over the part in view; a tap or drag moves the
// view there. The widget is the map plus `shadow` of room on each side for its shadow.
class ZoomMap : public UiView
{
    Q_OBJECT
public:
    static constexpr int shadow = 8;

    ZoomMap(ZoomState *zoom, const QString &url, int width, int height, QWidget *parent = nullptr);
    void setZoom(ZoomState *zoom);
    // The frame of the part in view, in the widget's coordinates.
    QRectF frameRect() const;
    QRectF box() const;
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QCoro::Task<void> _load(QString url);
    void _center(QPointF local);
    QPointer<ZoomState> m_zoom;
    QMetaObject::Connection m_listener;
    int m_width, m_height;
    QImage m_picture;
};

// How far a wheel event scrolls, in the units the zoom and the seek bar count: positive is down and right,
// a mouse notch is 20, and a trackpad reports its pixels.
QPointF scrollAmount(const QWheelEvent *e);
