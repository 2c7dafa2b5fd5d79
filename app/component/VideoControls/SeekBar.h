#pragma once
// The seek bar of the short-video player: the playing position, a click to jump, a drag or a wheel burst
// to scrub (holding playback and the feed's paging meanwhile), and the time under the mouse.
#include "component/Ui/Ui.h"

#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class VideoPlayer;
class QLabel;

class VideoSeekBar : public UiView
{
    Q_OBJECT
public:
    static constexpr double dragThreshold = 6;
    static constexpr int wheelMsPerUnit = 20;
    static constexpr int burstMs = 500;
    static constexpr int seekWaitMs = 400;
    static constexpr qint64 endMarginMs = 50;

    VideoSeekBar(VideoPlayer *controller, std::function<void(bool)> onHold, double height, bool slim,
                 QWidget *parent = nullptr);
    ~VideoSeekBar() override;

    qint64 total() const;
    // The position drawn: the scrubbed one while a press or wheel burst runs, else the player's.
    qint64 shownPosition() const;
    std::optional<qint64> shownAt() const { return m_shownAt; }
    std::optional<double> hoverFraction() const { return m_hoverFraction; }
    bool lifted() const { return m_shownAt.has_value() || m_hovered; }
    bool pressed() const { return m_downAt.has_value(); }
    bool seeking() const { return m_seeking; }
    std::optional<qint64> pendingSeek() const { return m_pending; }
    bool inBurst() const { return m_burst > 0; }
    // The text of the time bubble; empty while it is hidden.
    QString bubbleText() const;
    QWidget *bubble() const;
    // 0 resting, 1 lifted; moves over 120 ms.
    double lift() const { return m_lift; }
    // Zero when negative, the duration minus 50 ms when beyond it.
    qint64 clampD(qint64 ms) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void _down(QPointF global, double x);
    void _move(QPointF global);
    void _up();
    void _wheel(QPointF amount);
    QCoro::Task<void> _seek(qint64 target);
    void _changed();
    void _animate();
    void _placeBubble();
    double _width() const { return width() > 0 ? width() : 1; }

    QPointer<VideoPlayer> m_player;
    std::function<void(bool)> m_onHold;
    double m_height;
    bool m_slim;

    std::optional<QPointF> m_downAt;
    qint64 m_startAt = 0;
    std::optional<qint64> m_shownAt;
    std::optional<double> m_downFraction;
    bool m_moved = false;
    bool m_hovered = false;
    std::optional<double> m_hoverFraction;
    bool m_seeking = false;
    std::optional<qint64> m_pending;
    int m_burst = 0; // generation of the running wheel burst; 0 when none runs

    double m_lift = 0;
    QVariantAnimation m_liftAnim;
    QLabel *m_bubble = nullptr;
};
