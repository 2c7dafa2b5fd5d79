/*
 * Turns a pull past the top of a scroll area, by wheel or left-button drag, into one run of an
 * awaited action. The event filter on the viewport feeds the distance to _setPull(), which moves
 * the badge, and letting go ends in _release(), which starts a refresh when the pull reached
 * kThreshold. The header button and F5 skip the pull and call trigger() directly. m_running ties
 * these paths together: it refuses a second run and keeps pull changes from disturbing the
 * spinning badge. F5 is handled by one application-wide filter that chooses among the registered
 * instances.
 */
#include "component/PullRefresh.h"

#include "component/Ui/Field.h"
#include "component/Ui/Ui.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/ZomlyTheme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

// The round badge that follows the pull and spins while the list reloads.
class PullIndicator : public QWidget
{
public:
    explicit PullIndicator(QWidget *parent) : QWidget(parent)
    {
        // The badge lies over the list, so without this it would take clicks and wheel steps meant
        // for the rows below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(40, 40);
        m_spin.setInterval(16);
        QObject::connect(&m_spin, &QTimer::timeout, this, [this] {
            // Steps of 0.025 every 16 ms make a full turn in 40 ticks, about 0.64 s; fmod keeps
            // the phase below 1.
            m_phase = std::fmod(m_phase + 0.025, 1.0);
            update();
        });
        hide();
    }
    void place(double pull, bool spinning)
    {
        m_progress = std::clamp(pull / PullRefresh::kThreshold, 0.0, 1.0);
        // The badge moves 0.6 px per pulled pixel, starting 24 px above the edge: a pull of 80
        // gives 48 - 24 = 24. Past 1.4 thresholds (112) it stays at 43, and while spinning it
        // rests at 16.
        const int y = spinning ? 16 : int(std::min(pull, PullRefresh::kThreshold * 1.4) * 0.6) - 24;
        move((parentWidget()->width() - width()) / 2, y);
        if (spinning && !m_spin.isActive())
            m_spin.start();
        if (!spinning)
            m_spin.stop();
        setVisible(spinning || pull > 0);
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        Ui::paintShadow(p, box, box.width() / 2, QColor(0, 0, 0, 60), {0, 2}, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surface);
        p.drawEllipse(box);
        const QRectF arc = box.adjusted(9, 9, -9, -9);
        if (m_spin.isActive()) {
            Ui::paintSpinner(p, arc, ZomlyPalette::primary, 2.5, m_phase);
            return;
        }
        p.setPen(QPen(ZomlyPalette::primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setOpacity(0.4 + 0.6 * m_progress);
        // Qt counts angles in sixteenths of a degree: the arc starts at twelve o'clock and the
        // minus sign runs it clockwise. A full pull sweeps 0.85 of the circle, 306 degrees.
        p.drawArc(arc, 90 * 16, -int(360 * 16 * m_progress * 0.85));
    }

private:
    QTimer m_spin;
    double m_phase = 0;
    double m_progress = 0;
};

namespace {
// Every live instance, so that F5 reaches the list the member is looking at.
QList<QPointer<PullRefresh>> &instances()
{
    static QList<QPointer<PullRefresh>> all;
    return all;
}

bool shownIn(const QWidget *w, const QWidget *window)
{
    // Not visibleRegion(): the children that cover a list (its viewport, its rows) leave its own region empty.
    if (!w || !w->isVisible() || w->window() != window)
        return false;
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersects(window->rect());
}

// Catches F5 once for the whole application and hands it to the list under the focus, else to the last
// attached list that is on screen in the active window.
class F5Filter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_F5)
            return false;
        // A held F5 is consumed here, so its repeats cannot start a new refresh as soon as the
        // first one ends.
        if (static_cast<QKeyEvent *>(e)->isAutoRepeat())
            return true;
        QWidget *window = QApplication::activeWindow();
        if (!window)
            return false;
        QWidget *focus = QApplication::focusWidget();
        PullRefresh *pick = nullptr;
        // Walks from the newest instance back. The first one on screen becomes the fallback, but
        // the walk goes on because an older list that holds the focus takes precedence.
        for (auto it = instances().crbegin(); it != instances().crend(); ++it) {
            PullRefresh *r = *it;
            if (!r)
                continue;
            auto *area = qobject_cast<QAbstractScrollArea *>(r->parent());
            if (!shownIn(area, window))
                continue;
            if (focus && (focus == area || area->isAncestorOf(focus))) {
                pick = r;
                break;
            }
            if (!pick)
                pick = r;
        }
        if (!pick)
            return false;
        pick->trigger();
        return true;
    }
};
} // namespace

PullRefresh::PullRefresh(QAbstractScrollArea *area, Action action)
    : QObject(area), m_area(area), m_action(std::move(action))
{
    m_indicator = new PullIndicator(area);
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    m_wheelRelease = new QTimer(this);
    m_wheelRelease->setSingleShot(true);
    m_wheelRelease->setInterval(180);
    connect(m_wheelRelease, &QTimer::timeout, this, &PullRefresh::_release);
    // A static local is initialised once, so the application gets a single filter however many
    // lists attach. qApp must exist by then.
    static F5Filter *f5 = [] {
        auto *f = new F5Filter;
        qApp->installEventFilter(f);
        return f;
    }();
    (void)f5;
    instances().removeAll(nullptr);
    instances().append(this);
}

PullRefresh *PullRefresh::attach(QAbstractScrollArea *area, Action action)
{
    // The old instance goes first because of() returns a single direct child; with two attached,
    // the wrong one could be found.
    if (PullRefresh *old = of(area))
        delete old;
    return new PullRefresh(area, std::move(action));
}

PullRefresh *PullRefresh::of(const QAbstractScrollArea *area)
{
    return area ? area->findChild<PullRefresh *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget *PullRefresh::button(QWidget *parent)
{
    // The button belongs to its own parent and may outlive this instance, so the click goes
    // through a guarded pointer.
    QPointer<PullRefresh> self(this);
    auto *b = new IconButton(Icons::refresh, [self] {
        if (self)
            self->trigger();
    }, 20, std::nullopt, parent);
    b->setToolTip(I18n::t(QStringLiteral("Atualizar")));
    b->setAccessibleName(b->toolTip());
    return b;
}

bool PullRefresh::_atTop() const
{
    return m_area && m_area->verticalScrollBar()->value() <= m_area->verticalScrollBar()->minimum();
}

void PullRefresh::trigger()
{
    if (m_running || !m_action)
        return;
    detach(_run());
}

QCoro::Task<void> PullRefresh::_run()
{
    QPointer<PullRefresh> self(this);
    // Set before started() and the action, so a trigger() called from either of them is refused.
    m_running = true;
    m_pull = 0;
    m_indicator->place(0, true);
    emit started();
    Action action = m_action; // the action may replace this instance while it runs
    // An exception ends the run like a normal return; otherwise m_running would stay set and block
    // later refreshes.
    try {
        auto t = action();
        co_await std::move(t);
    } catch (...) {
    }
    // The instance may be gone after the wait, so no member is touched before this check.
    if (!self)
        co_return;
    self->m_running = false;
    self->m_indicator->place(0, false);
    emit self->finished();
}

void PullRefresh::_setPull(double pull)
{
    m_pull = std::max(0.0, pull);
    if (!m_running)
        m_indicator->place(m_pull, false);
}

void PullRefresh::_release()
{
    // Read before _setPull(0) clears the distance it depends on.
    const bool go = m_pull >= kThreshold;
    _setPull(0);
    if (go)
        trigger();
}

bool PullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_area)
        return false;
    if (watched == m_area) {
        if (event->type() == QEvent::Resize && m_indicator->isVisible())
            m_indicator->place(m_pull, m_running);
        return false;
    }
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(event);
        // Touchpads report pixels, used as they are; a usual wheel notch of 120 becomes 40, so two
        // notches reach the threshold of 80.
        const int dy = w->pixelDelta().y() ? w->pixelDelta().y() : w->angleDelta().y() / 3;
        // Downward steps pass through to the list unless a pull is under way, which they then
        // shrink.
        if (m_running || !_atTop() || (dy <= 0 && m_pull <= 0))
            return false;
        _setPull(m_pull + dy);
        // A wheel has no release event, so 180 ms without another step counts as letting go; each
        // step restarts the wait.
        m_wheelRelease->start();
        return m_pull > 0;
    }
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && _atTop() && !m_running) {
            m_dragging = true;
            m_dragStartY = m->position().y();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *m = static_cast<QMouseEvent *>(event);
        const double dy = m->position().y() - m_dragStartY;
        // The first 8 px leave a click with a shaky hand alone. Once pulled, moving back still
        // adjusts the badge. At 0.7 per pixel, a drag of 115 px gives 80.5 and passes the
        // threshold.
        if (dy > 8 || m_pull > 0) {
            _setPull(dy * 0.7);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            if (m_pull > 0) {
                _release();
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}
