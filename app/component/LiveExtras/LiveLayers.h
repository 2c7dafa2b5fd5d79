#pragma once
// Layers of the live screens: likes by tapping, floating hearts, the swipe that clears the overlays and the
// pieces that hide with it, and the lift over an on-screen keyboard.
#include "component/Ui/Ui.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

// Each tap calls like and draws a heart where it landed, at most 12 at once.
class LikeLayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHearts = 12;
    explicit LikeLayer(std::function<void()> like, QWidget *parent = nullptr);
    int heartsShown() const { return int(m_hearts.size()); }
    void tapAt(QPointF pos);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    struct Heart
    {
        QPointF at;
        QElapsedTimer age;
        double tilt;
    };
    std::function<void()> m_like;
    QList<Heart> m_hearts;
    QTimer m_tick;
};

// Hearts that float up for the likes of others.
class FloatingHearts : public QWidget
{
    Q_OBJECT
public:
    explicit FloatingHearts(QWidget *parent = nullptr);
    // Floats count hearts (clamped to 0..6), one every 140 ms.
    void burst(int count);
    int queued() const { return m_queued; }
    int floating() const { return int(m_hearts.size()); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    struct Heart
    {
        QElapsedTimer age;
        double drift;
        QColor color;
    };
    int m_queued = 0;
    QList<Heart> m_hearts;
    QTimer m_spawn, m_tick;
    int m_seed = 0;
};

// A horizontal swipe that clears the overlays to one side, and back.
class LiveClearSwipe : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinDistance = 50;
    static constexpr double kMinSpeed = 400;
    // What a swipe of dx pixels at speed px/s does to clearPage: the new page, or none for no change.
    static std::optional<int> decide(int clearPage, double dx, double speed);

    LiveClearSwipe(QWidget *area, std::function<int()> clearPage, std::function<void(int)> onChanged);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QPointer<QWidget> m_area;
    std::function<int()> m_page;
    std::function<void(int)> m_onChanged;
    std::optional<QPointF> m_start;
    qint64 m_startMs = 0;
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

namespace LiveKeyboardLift {
// How far the bottom area rises over a keyboard of that height (not below 0).
double lift(double keyboard, double bottomInset, double bottomGap);
// The height the lifted area may take: at least 150, at most window − keyboard − 8 − top inset − reserve.
double maxHeight(double window, double keyboard, double topInset, double topReserve);
} // namespace LiveKeyboardLift
