#pragma once
// Layers of the live screens: likes by tapping, floating hearts, the swipe that clears the overlays and the
// pieces that hide with it, and the lift over an on-screen keyboard.
#include "component/Ui/Ui.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QPainter;

namespace LiveLayers {
// The clock of the heart animations, in milliseconds; empty restores the monotonic default.
void setClock(std::function<qint64()> clock);
qint64 nowMs();
// A tap heart at progress t of its 750 ms: rise, scale and opacity.
struct TapPose
{
    double rise, scale, opacity;
};
TapPose tapPoseAt(double t);
// A floating heart at progress t of its 2 s flight.
struct FloatPose
{
    double dx, dy, opacity, scale;
};
FloatPose floatPoseAt(double t, double phase, double size);
void paintHeart(QPainter &p, const QRectF &box, const QBrush &brush);
} // namespace LiveLayers

// Each press likes once and draws a heart where it landed, at most 12 at once.
class LikeLayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHearts = 12;
    static constexpr int kHeartMs = 750;
    static constexpr int kHeartSize = 72;
    explicit LikeLayer(std::function<void()> like, QWidget *parent = nullptr);
    int heartsShown() const { return int(m_hearts.size()); }
    void tapAt(QPointF pos);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void _age();
    struct Heart
    {
        int id;
        QPointF at;
        double tilt; // radians
        qint64 born;
    };
    std::function<void()> m_like;
    QList<Heart> m_hearts;
    int m_next = 0;
    QRandomGenerator m_rng;
    QTimer m_tick;
};

// Hearts that float up the side of the room, at most 24 at once.
class FloatingHearts : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHearts = 24;
    static constexpr int kFlightMs = 2000;
    static constexpr int kStepMs = 140;
    static const QList<QColor> &colors();
    explicit FloatingHearts(QWidget *parent = nullptr);
    // Floats count hearts (clamped to 0..6), one every 140 ms, the first at once.
    void burst(int count);
    int queued() const { return int(m_steps.size()); }
    int floating() const { return int(m_hearts.size()); }
    QSize sizeHint() const override { return {80, 300}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void _tick();
    struct Heart
    {
        int id;
        QColor color;
        double phase;
        double size;
        qint64 born;
    };
    QList<Heart> m_hearts;
    QList<qint64> m_steps; // when the next hearts are due
    int m_next = 0;
    QRandomGenerator m_rng;
    QTimer m_tick;
};

// A horizontal swipe that clears the overlays to one side, and back.
class LiveClearSwipe : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinDistance = 50;
    static constexpr double kMinSpeed = 400;
    static constexpr int kVelocityMs = 100;
    // 1, -1 or 0 for a drag of dx pixels released at velocity px/s (signed).
    static int direction(double dx, double velocity);
    // What such a swipe does to clearPage: the new page, or none for no change.
    static std::optional<int> decide(int clearPage, double dx, double velocity);
    // The horizontal speed at release from (time ms, x) samples of the drag.
    static double releaseVelocity(const QList<QPair<qint64, double>> &samples);

    LiveClearSwipe(QWidget *area, std::function<int()> clearPage, std::function<void(int)> onChanged);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QPointer<QWidget> m_area;
    std::function<int()> m_page;
    std::function<void(int)> m_onChanged;
    std::optional<QPointF> m_start;
    QList<QPair<qint64, double>> m_samples;
    bool m_swallowRelease = false;
};

// Shows its child while clearPage is 0; otherwise slides it out toward that side and fades it (260 ms),
// and lets touches pass.
class LiveHide : public QWidget
{
    Q_OBJECT
public:
    explicit LiveHide(QWidget *child, QWidget *parent = nullptr);
    void setClearPage(int page);
    int clearPage() const { return m_page; }
    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _place();
    QWidget *m_child;
    QGraphicsOpacityEffect *m_fade;
    QVariantAnimation m_anim;
    double m_t = 0; // 0 shown .. 1 hidden
    int m_page = 0;
};

// Keeps its child (the bottom bar) above an on-screen keyboard while focusNode holds the focus, and bounds its
// height so the top of the screen stays free; without focus or keyboard the child fills it in place.
class LiveKeyboardLift : public QWidget
{
    Q_OBJECT
public:
    // What the window loses to an on-screen keyboard and to system bars; a desktop has none.
    struct Insets
    {
        double keyboard = 0, bottomSafe = 0, topSafe = 0;
    };
    using InsetsSource = std::function<Insets()>;
    LiveKeyboardLift(QWidget *focusNode, double gap, double topReserve, QWidget *child, QWidget *parent = nullptr,
                     InsetsSource insets = {});

    // How far the bottom area rises over a keyboard of that height (not below 0).
    static double lift(double keyboard, double bottomInset, double bottomGap);
    // The height the lifted area may take: at least 150, at most window − keyboard − 8 − top inset − reserve.
    static double maxHeight(double window, double keyboard, double topInset, double topReserve);

    QWidget *child() const { return m_child; }
    double currentLift() const { return m_lift; }
    // Reads the insets again and places the child; focus and keyboard changes call it.
    void rebuild();
    QSize sizeHint() const override;

signals:
    // The child was moved or resized: a screen that places the pieces inside it lays them out again.
    void childPlaced();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    bool _focused() const;
    QPointer<QWidget> m_focus;
    double m_gap, m_topReserve;
    QWidget *m_child;
    InsetsSource m_insets;
    double m_lift = 0;
};
