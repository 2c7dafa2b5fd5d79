/*
 * Turns presses, drags and wheel turns on the bar into seeks of the player, and paints the track,
 * the thumb and the time bubble. While a gesture lasts, m_shownAt stands in for the player's
 * position, so the bar follows the hand and not the slower player. Targets go to _seek, which runs
 * one seek at a time and keeps only the newest one waiting. The hold callback is raised when a
 * gesture starts and must be released when it ends: by _up, by the timer of a wheel burst or by
 * the destructor.
 */
#include "component/VideoControls/SeekBar.h"

#include "component/VideoControls/VideoClock.h"
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"
#include "util/Detach.h"
#include "util/VideoPlayer.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace {

// Counted up before use, so no burst is numbered 0, which in m_burst means none is running.
int g_burstSeq = 0;

// Completes when the seek ends or after ms, whichever comes first; the seek may go on alone.
QCoro::Task<void> seekWithin(QPointer<VideoPlayer> player, qint64 target, int ms)
{
    // Shared by this coroutine, the seek and the timer, because the later of the two may finish
    // after the waiting is over.
    auto first = std::make_shared<SharedResult<bool>>();
    if (player) {
        // The lambda captures nothing: its parameters are kept in the coroutine's frame, while
        // captures would die with the lambda object at its first suspension.
        auto seek = [](QCoro::Task<void> op, std::shared_ptr<SharedResult<bool>> end) -> QCoro::Task<void> {
            try {
                // A seek that fails counts as ended, so the waiting caller goes on.
                co_await std::move(op);
            } catch (...) {
            }
            end->finish();
        };
        auto op = player->seekTo(target);
        detach(seek(std::move(op), first));
    } else {
        first->finish();
    }
    VideoClock::current().after(nullptr, ms, [first] { first->finish(); });
    SharedResult<bool>::Awaiter waiting{first};
    co_await waiting;
}

} // namespace

VideoSeekBar::VideoSeekBar(VideoPlayer *controller, std::function<void(bool)> onHold, double height, bool slim,
                           QWidget *parent)
    : UiView(parent), m_player(controller), m_onHold(std::move(onHold)), m_height(height), m_slim(slim)
{
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    if (m_player)
        connect(m_player, &VideoPlayer::changed, this, &VideoSeekBar::_changed);
    m_liftAnim.setDuration(120);
    connect(&m_liftAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_lift = v.toDouble();
        update();
    });
    m_bubble = new QLabel;
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bubble->setAlignment(Qt::AlignCenter);
    m_bubble->setFont(ZomlyTheme::font(12.5, 800));
    m_bubble->setStyleSheet(
        QStringLiteral("QLabel{color:white;background:rgba(0,0,0,191);border-radius:8px;padding:3px 8px;}"));
    m_bubble->hide();
}

VideoSeekBar::~VideoSeekBar()
{
    // A bar that goes away under the finger or the wheel leaves nothing locked or held.
    const bool holding = m_downAt.has_value() || m_burst > 0;
    if (m_downAt)
        feedLocked().set(false);
    m_burst = 0;
    if (holding && m_onHold)
        m_onHold(false);
    // The bubble may be a child of the bar's parent, which would not delete it together with the
    // bar.
    delete m_bubble;
}

qint64 VideoSeekBar::total() const { return m_player ? m_player->value().duration : 0; }

qint64 VideoSeekBar::shownPosition() const
{
    if (m_shownAt)
        return *m_shownAt;
    return m_player ? m_player->value().position : 0;
}

qint64 VideoSeekBar::clampD(qint64 ms) const
{
    if (ms < 0)
        return 0;
    // Keeps targets endMarginMs short of the end. In a clip shorter than that, end is negative and
    // every target becomes 0.
    const qint64 end = total() - endMarginMs;
    return ms > end ? std::max<qint64>(end, 0) : ms;
}

QSize VideoSeekBar::sizeHint() const { return {200, int(std::ceil(m_height))}; }

QString VideoSeekBar::bubbleText() const
{
    if (m_shownAt)
        return clock(shownPosition()) + QStringLiteral(" / ") + clock(total());
    // A quarter of the way along a clip of 60000 ms reads as 15000 ms.
    if (m_hoverFraction)
        return clock(qint64(std::llround(double(total()) * *m_hoverFraction)));
    return {};
}

QWidget *VideoSeekBar::bubble() const { return m_bubble; }

void VideoSeekBar::_changed()
{
    _animate();
    _placeBubble();
    update();
}

void VideoSeekBar::_animate()
{
    const double target = lifted() ? 1 : 0;
    // _changed comes with each notice from the player, so an animation already on its way to this
    // target is left to run instead of starting over.
    if (m_liftAnim.state() == QAbstractAnimation::Running && m_liftAnim.endValue().toDouble() == target)
        return;
    if (m_lift == target && m_liftAnim.state() != QAbstractAnimation::Running)
        return;
    m_liftAnim.stop();
    m_liftAnim.setStartValue(m_lift);
    m_liftAnim.setEndValue(target);
    m_liftAnim.start();
}

void VideoSeekBar::_placeBubble()
{
    const QString text = bubbleText();
    if (text.isEmpty() || !isVisible()) {
        m_bubble->hide();
        return;
    }
    // The bubble floats above the bar, outside its box: it lives in the bar's parent when there is one.
    QWidget *host = parentWidget() ? parentWidget() : this;
    // setParent hides a widget, so the bubble relies on the show() below to appear again.
    if (m_bubble->parentWidget() != host)
        m_bubble->setParent(host);
    m_bubble->setText(text);
    m_bubble->adjustSize();
    const double w = width();
    const double f = total() >= 1 ? std::clamp(double(shownPosition()) / double(total()), 0.0, 1.0) : 0.0;
    const double v = m_shownAt ? f : m_hoverFraction.value_or(0);
    // The bubble is centred in a slot 100 wide that stays within the bar. At the middle of a
    // 400-wide bar the slot starts at 150, and a bubble 60 wide sits at 170; at the far left the
    // slot stops at 0.
    const double left = std::clamp(v * w - 50, 0.0, std::max(w - 100, 0.0));
    const QPoint origin = host == this ? QPoint(0, 0) : pos();
    const int x = origin.x() + int(std::lround(left + (100 - m_bubble->width()) / 2.0));
    const int y = origin.y() + height() - 30 - m_bubble->height();
    m_bubble->move(x, y);
    m_bubble->show();
    m_bubble->raise();
}

void VideoSeekBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const qint64 d = total();
    // An unknown duration counts as no progress, which also avoids dividing by zero.
    const double f = d >= 1 ? std::clamp(double(shownPosition()) / double(d), 0.0, 1.0) : 0.0;
    const double rest = m_slim ? 2.5 : 4;
    const double thick = rest + (6 - rest) * m_lift;
    // Fully lifted, the 6-thick track has its middle 11 above the bottom, just where the middle of
    // the 16-wide thumb lies.
    const double bottom = 8 * m_lift;
    const QRectF track(0, h - bottom - thick, w, thick);
    const double r = std::min(thick, thick / 2);
    QPainterPath all;
    all.addRoundedRect(track, r, r);
    p.fillPath(all, QColor(255, 255, 255, 64));
    if (f > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(track.left(), track.top(), track.width() * f, track.height()), r, r);
        p.fillPath(filled, VideoColors::accent().over(track));
    }
    // The thumb goes as soon as lifted() turns false, while the track still takes the animation's
    // time to sink.
    if (lifted()) {
        const QRectF thumb(f * w - 8, h - 3 - 16, 16, 16);
        QColor glow = VideoColors::orange();
        glow.setAlpha(int(140 * m_lift));
        Ui::paintShadow(p, thumb, 8, glow, {0, 0}, 8);
        p.setPen(Qt::NoPen);
        QColor white(Qt::white);
        white.setAlphaF(std::clamp(m_lift, 0.0, 1.0));
        p.setBrush(white);
        p.drawEllipse(thumb);
    }
}

void VideoSeekBar::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        _down(e->globalPosition(), e->position().x());
}

void VideoSeekBar::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
    // During a drag the hover place stays as it was; the bubble follows m_shownAt.
    if (m_downAt) {
        _move(e->globalPosition());
        return;
    }
    m_hoverFraction = std::clamp(e->position().x() / _width(), 0.0, 1.0);
    _changed();
}

void VideoSeekBar::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        _up();
}

void VideoSeekBar::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    m_hoverFraction = std::clamp(e->position().x() / _width(), 0.0, 1.0);
    _changed();
}

void VideoSeekBar::leaveEvent(QEvent *)
{
    m_hovered = false;
    m_hoverFraction.reset();
    _changed();
}

void VideoSeekBar::moveEvent(QMoveEvent *) { _placeBubble(); }
void VideoSeekBar::resizeEvent(QResizeEvent *) { _placeBubble(); }
void VideoSeekBar::showEvent(QShowEvent *) { _placeBubble(); }
void VideoSeekBar::hideEvent(QHideEvent *) { m_bubble->hide(); }

void VideoSeekBar::_down(QPointF global, double x)
{
    // Without a duration there is nothing to seek in. m_downAt stays empty, so _move and _up do
    // nothing for this press either.
    if (total() == 0)
        return;
    // Kept in global coordinates, so a bar that moves under the pointer does not change the
    // distance dragged.
    m_downAt = global;
    m_startAt = m_player ? m_player->value().position : 0;
    m_moved = false;
    m_downFraction = std::clamp(x / _width(), 0.0, 1.0);
    feedLocked().set(true);
    if (m_onHold)
        m_onHold(true);
    m_shownAt = m_startAt;
    _changed();
}

void VideoSeekBar::_move(QPointF global)
{
    if (!m_downAt)
        return;
    const double d = global.x() - m_downAt->x();
    // Small tremors leave the press a tap. Once the threshold is passed the press stays a drag,
    // even when the pointer comes back.
    if (!m_moved && std::abs(d) < dragThreshold)
        return;
    m_moved = true;
    // A drag is relative to where playback stood, not to the pointer's place: from 10000 ms, 30
    // pixels on a 300-wide bar add a tenth of a 60000 ms clip, giving 16000.
    const qint64 target = clampD(m_startAt + qint64(std::llround(double(total()) * (d / _width()))));
    m_shownAt = target;
    _changed();
    detach(_seek(target));
}

void VideoSeekBar::_up()
{
    if (!m_downAt)
        return;
    // A press that never became a drag jumps to the place pressed; _seek clamps the target.
    if (!m_moved && m_downFraction)
        detach(_seek(qint64(std::llround(double(total()) * *m_downFraction))));
    m_downAt.reset();
    feedLocked().set(false);
    if (m_onHold)
        m_onHold(false);
    m_shownAt.reset();
    _changed();
}

void VideoSeekBar::wheelEvent(QWheelEvent *e)
{
    if (total() == 0) {
        e->ignore();
        return;
    }
    // Claimed: the feed behind must not page with the same turn.
    e->accept();
    _wheel(scrollAmount(e));
}

void VideoSeekBar::_wheel(QPointF amount)
{
    const double delta = std::abs(amount.x()) > std::abs(amount.y()) ? amount.x() : amount.y();
    // Only the first turn of a burst raises the hold; the timer below releases it once.
    if (m_burst == 0 && m_onHold)
        m_onHold(true);
    // Turns add up from the place last shown, as the player may still be behind.
    const qint64 from = m_shownAt ? *m_shownAt : (m_player ? m_player->value().position : 0);
    const qint64 target = clampD(from + qint64(std::llround(delta * wheelMsPerUnit)));
    m_shownAt = target;
    _changed();
    detach(_seek(target));
    const int burst = ++g_burstSeq;
    m_burst = burst;
    VideoClock::current().after(this, burstMs, [this, burst] {
        // Each turn takes a new number, so only the last timer matches: after turns 7 and 8, the
        // timer of 7 finds 8 and leaves the hold alone.
        if (m_burst != burst)
            return;
        m_burst = 0;
        if (m_onHold)
            m_onHold(false);
        m_shownAt.reset();
        _changed();
    });
}

QCoro::Task<void> VideoSeekBar::_seek(qint64 target)
{
    // The newest target replaces the one waiting: if 6000, 7000 and 8000 arrive during a seek,
    // only 8000 follows it.
    m_pending = clampD(target);
    if (m_seeking)
        co_return;
    m_seeking = true;
    // The bar can be deleted during the await, so self is tested before any member is touched
    // again.
    QPointer<VideoSeekBar> self(this);
    while (self && m_pending) {
        const qint64 next = *m_pending;
        // Emptied before the await, so a value found afterwards is a target that came in
        // meanwhile.
        m_pending.reset();
        // The limited wait keeps a seek that hangs from blocking later targets.
        auto within = seekWithin(m_player, next, seekWaitMs);
        co_await std::move(within);
    }
    if (self)
        m_seeking = false;
}
