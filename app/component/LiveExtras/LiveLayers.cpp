/*
 * Draws and animates the layers over a live and moves its pieces out of the way. Taps and bursts
 * become hearts stamped with their birth time; timers drop the old ones, and painting turns each
 * heart's age into a pose, so no position is stored. A horizontal drag, watched through an
 * application-wide event filter, becomes a clear page passed to a callback, and LiveHide slides
 * its child toward the page it is given. LiveKeyboardLift places its child again on relevant focus
 * changes, input method signals and resizes.
 */
#include "component/LiveExtras/LiveLayers.h"

#include "component/LiveParts/MenuSheet.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

std::function<qint64()> &clockFn()
{
    // Held inside the function, so it exists from the first use whatever the order of static
    // initialisation. Empty means the default clock.
    static std::function<qint64()> fn;
    return fn;
}

// A rounded heart in a square box, as a path (no icon font: it is filled with gradients).
QPainterPath heartPath(const QRectF &box)
{
    const double w = box.width(), h = box.height();
    const double x = box.x(), y = box.y();
    QPainterPath path;
    // Starts at the bottom tip, goes up the left lobe to the notch at 26% of the height, then
    // mirrors both curves down the right side. The ends must meet at the tip.
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x + w * 0.05, y + h * 0.62, x - w * 0.02, y + h * 0.28, x + w * 0.22, y + h * 0.12);
    path.cubicTo(x + w * 0.38, y + h * 0.02, x + w * 0.5, y + h * 0.14, x + w / 2, y + h * 0.26);
    path.cubicTo(x + w * 0.5, y + h * 0.14, x + w * 0.62, y + h * 0.02, x + w * 0.78, y + h * 0.12);
    path.cubicTo(x + w * 1.02, y + h * 0.28, x + w * 0.95, y + h * 0.62, x + w / 2, y + h * 0.92);
    path.closeSubpath();
    return path;
}

} // namespace

void LiveLayers::setClock(std::function<qint64()> clock) { clockFn() = std::move(clock); }

// An installed clock is asked on each call; otherwise this is the time since the first call. Birth
// times are compared with later readings, so changing the clock while hearts are in flight mixes
// two time bases.
qint64 LiveLayers::nowMs()
{
    if (clockFn())
        return clockFn()();
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

// The heart rises 50 px, reaches its full scale of 1.2 at a third of the way and fades over the
// second half. At t = 0.75 it stands at -37.5 with opacity 0.5.
LiveLayers::TapPose LiveLayers::tapPoseAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {-50 * t, 0.4 + 0.8 * std::min(3 * t, 1.0), t < 0.5 ? 1.0 : 2 * (1 - t)};
}

// One sine sway of 16 px over the flight, with phase choosing where on the wave it starts so that
// hearts do not swing together. Growth ends at t = 0.2 and fading starts at 0.7: at 0.85 the
// opacity is 0.5 and dy is -221.
LiveLayers::FloatPose LiveLayers::floatPoseAt(double t, double phase, double size)
{
    t = std::clamp(t, 0.0, 1.0);
    return {16 * std::sin(2 * M_PI * t + phase), -260 * t, t < 0.7 ? 1.0 : (1 - t) / 0.3,
            (0.5 + 0.5 * std::min(5 * t, 1.0)) * size};
}

void LiveLayers::paintHeart(QPainter &p, const QRectF &box, const QBrush &brush)
{
    p.fillPath(heartPath(box), brush);
}

LikeLayer::LikeLayer(std::function<void()> like, QWidget *parent)
    : QWidget(parent), m_like(std::move(like)), m_rng(QRandomGenerator::securelySeeded())
{
    setAttribute(Qt::WA_TranslucentBackground);
    // About 60 ticks a second. The timer starts with the first heart and stops with the last, so
    // an idle layer costs nothing.
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &LikeLayer::_age);
}

void LikeLayer::_age()
{
    const qint64 now = LiveLayers::nowMs();
    for (auto it = m_hearts.begin(); it != m_hearts.end();)
        it = now - it->born >= kHeartMs ? m_hearts.erase(it) : std::next(it);
    // The repaint below still has to follow the stop, or the last heart would stay on the screen.
    if (m_hearts.isEmpty())
        m_tick.stop();
    update();
}

void LikeLayer::tapAt(QPointF pos)
{
    // The like counts even when no more hearts can be drawn.
    if (m_like)
        m_like();
    if (m_hearts.size() >= kMaxHearts)
        return;
    // The tilt falls between -0.3 and 0.3 radians, about 17 degrees to either side.
    m_hearts.append(Heart{m_next++, pos, (m_rng.generateDouble() - 0.5) * 0.6, LiveLayers::nowMs()});
    if (!m_tick.isActive())
        m_tick.start();
    update();
}

void LikeLayer::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        tapAt(e->position());
}

void LikeLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 now = LiveLayers::nowMs();
    // Centred on the origin, since the painter is moved to each heart before filling; one gradient
    // thus serves them all.
    QLinearGradient g(-kHeartSize / 2.0, 0, kHeartSize / 2.0, 0);
    g.setColorAt(0, QColor(0xFF, 0x2E, 0x93));
    g.setColorAt(0.45, QColor(0xFF, 0x2D, 0x3D));
    g.setColorAt(1, QColor(0xFF, 0x7A, 0x1A));
    for (const Heart &h : m_hearts) {
        const auto pose = LiveLayers::tapPoseAt(double(now - h.born) / kHeartMs);
        p.save();
        p.setOpacity(pose.opacity);
        // The move comes before the rotation, so the rise stays vertical and the heart turns and
        // grows around its own centre.
        p.translate(h.at.x(), h.at.y() + pose.rise);
        p.rotate(qRadiansToDegrees(h.tilt));
        p.scale(pose.scale, pose.scale);
        LiveLayers::paintHeart(p, QRectF(-kHeartSize / 2.0, -kHeartSize / 2.0, kHeartSize, kHeartSize), g);
        p.restore();
    }
}

const QList<QColor> &FloatingHearts::colors()
{
    // _tick draws an index below 6, so the list must keep at least six entries.
    static const QList<QColor> list = {QColor(0xFF, 0x2E, 0x93), QColor(0xFF, 0x2D, 0x3D), QColor(0xFF, 0x7A, 0x1A),
                                       QColor(0xFF, 0xC2, 0x4A), QColor(0xB6, 0x6B, 0xFF), QColor(0x5B, 0xC8, 0xFF)};
    return list;
}

FloatingHearts::FloatingHearts(QWidget *parent) : QWidget(parent), m_rng(QRandomGenerator::securelySeeded())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &FloatingHearts::_tick);
}

// Queues absolute due times: burst(3) at 1000 gives 1000, 1140 and 1280. The direct _tick releases
// the first heart without waiting for the timer. Bursts may overlap, which leaves the queue
// unsorted.
void FloatingHearts::burst(int count)
{
    const qint64 now = LiveLayers::nowMs();
    for (int i = 0; i < std::clamp(count, 0, 6); ++i)
        m_steps.append(now + i * kStepMs);
    _tick();
}

void FloatingHearts::_tick()
{
    const qint64 now = LiveLayers::nowMs();
    // Landed hearts go first, so that their places are free for the steps due in this same tick.
    for (auto it = m_hearts.begin(); it != m_hearts.end();)
        it = now - it->born >= kFlightMs ? m_hearts.erase(it) : std::next(it);
    // Steps whose time came: each adds a heart while fewer than 24 fly.
    for (auto it = m_steps.begin(); it != m_steps.end();) {
        // Skips instead of stopping, because an earlier due time can stand later in the queue.
        if (*it > now) {
            ++it;
            continue;
        }
        // A due step is used up even when there is no room. The heart is born at its due time, not
        // at now, so a late tick keeps the spacing between hearts.
        if (m_hearts.size() < kMaxHearts)
            m_hearts.append(Heart{m_next++, colors().at(int(m_rng.bounded(6))), m_rng.generateDouble() * 2 * M_PI,
                                  0.8 + m_rng.generateDouble() * 0.5, *it});
        it = m_steps.erase(it);
    }
    // Queued steps keep the timer running even while no heart is flying.
    if (m_hearts.isEmpty() && m_steps.isEmpty())
        m_tick.stop();
    else if (!m_tick.isActive())
        m_tick.start();
    update();
}

void FloatingHearts::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 now = LiveLayers::nowMs();
    for (const Heart &h : m_hearts) {
        const auto pose = LiveLayers::floatPoseAt(double(now - h.born) / kFlightMs, h.phase, h.size);
        const double s = 30 * pose.scale;
        // Starts 15 px above the bottom, centred. At the hinted height of 300, the full rise of
        // 260 leaves the centre 25 px from the top, enough for the largest heart, 39 px wide.
        const QPointF base(width() / 2.0 + pose.dx, height() - 15 + pose.dy);
        const QRectF box(base.x() - s / 2, base.y() - s / 2, s, s);
        p.setOpacity(pose.opacity);
        Ui::paintShadow(p, box.adjusted(s * 0.15, s * 0.2, -s * 0.15, -s * 0.1), s * 0.3, QColor(0, 0, 0, 97), {0, 1}, 6);
        LiveLayers::paintHeart(p, box, h.color);
    }
}

int LiveClearSwipe::direction(double dx, double velocity)
{
    // Distance or speed alone is enough, and the rightward test wins when they disagree: dx 60
    // with velocity -500 gives 1. Exactly 50 or 400 does not count.
    if (dx > kMinDistance || velocity > kMinSpeed)
        return 1;
    if (dx < -kMinDistance || velocity < -kMinSpeed)
        return -1;
    return 0;
}

std::optional<int> LiveClearSwipe::decide(int clearPage, double dx, double velocity)
{
    const int dir = direction(dx, velocity);
    if (dir == 0)
        return std::nullopt;
    if (clearPage == 0)
        return dir;
    // From a side, the opposite swipe only returns to 0; reaching the other side takes a second
    // swipe.
    if (dir == -clearPage)
        return 0;
    return std::nullopt; // the same way again does nothing
}

double LiveClearSwipe::releaseVelocity(const QList<QPair<qint64, double>> &samples)
{
    if (samples.size() < 2)
        return 0;
    // The speed over the last 100 ms of the drag, as a finger leaves the glass.
    const auto &last = samples.last();
    // Walks back to the oldest sample still within 100 ms of the last. With (0, 0), (950, 100),
    // (1000, 130) it stops at the second, giving 30 px in 50 ms, or 600 px/s.
    qsizetype i = samples.size() - 1;
    while (i > 0 && last.first - samples[i - 1].first <= kVelocityMs)
        --i;
    const qint64 ms = last.first - samples[i].first;
    // Also the case of a finger that rested before lifting: no earlier sample is recent enough, so
    // the last is compared with itself.
    if (ms <= 0)
        return 0;
    return (last.second - samples[i].second) * 1000.0 / double(ms);
}

LiveClearSwipe::LiveClearSwipe(QWidget *area, std::function<int()> clearPage, std::function<void(int)> onChanged)
    : QObject(area), m_area(area), m_page(std::move(clearPage)), m_onChanged(std::move(onChanged))
{
    // Installed on the application, so a drag is seen even when a child of the area handles the
    // mouse itself.
    qApp->installEventFilter(this);
}

bool LiveClearSwipe::eventFilter(QObject *o, QEvent *e)
{
    if (!m_area || !o->isWidgetType())
        return false;
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto *w = static_cast<QWidget *>(o);
    if (w != m_area && !m_area->isAncestorOf(w))
        return false;
    auto *me = static_cast<QMouseEvent *>(e);
    // Global coordinates, because the same drag can arrive through widgets with different origins.
    const auto sample = qMakePair(qint64(me->timestamp()), me->globalPosition().x());
    if (type == QEvent::MouseMove) {
        // One move reaches every widget up the chain: keep each instant once.
        if (m_start && (me->buttons() & Qt::LeftButton) && (m_samples.isEmpty() || m_samples.last() != sample)) {
            m_samples.append(sample);
            if (m_samples.size() > 64)
                m_samples.removeFirst();
        }
        return false;
    }
    if (me->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonPress) {
        m_start = me->globalPosition();
        m_samples = {sample};
        return false;
    }
    // The start is cleared by the first release handled, so the same release arriving at a parent
    // widget ends here.
    if (!m_start)
        return false;
    const QPointF d = me->globalPosition() - *m_start;
    if (m_samples.isEmpty() || m_samples.last() != sample)
        m_samples.append(sample);
    const double v = releaseVelocity(m_samples);
    m_start.reset();
    m_samples.clear();
    // Must be mostly horizontal and at least 12 px, whatever its speed: 60 across and 50 down is
    // dropped, since 60 is below 75.
    if (std::abs(d.x()) < std::abs(d.y()) * 1.5 || std::abs(d.x()) < 12)
        return false;
    const int page = m_page ? m_page() : 0;
    const auto next = decide(page, d.x(), v);
    if (!next)
        return false;
    if (page == 0 && QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    if (m_onChanged)
        m_onChanged(*next);
    return true; // a swipe is not a tap
}

LiveHide::LiveHide(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Reparenting hides a widget, hence the explicit show.
    child->setParent(this);
    child->show();
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(1);
    m_fade->setEnabled(false);
    child->setGraphicsEffect(m_fade);
    m_anim.setDuration(260);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        _place();
    });
    if (child->sizePolicy().hasHeightForWidth()) {
        QSizePolicy sp = sizePolicy();
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    setSizePolicy(child->sizePolicy());
}

void LiveHide::setClearPage(int page)
{
    if (page == m_page)
        return;
    // Page 0 names no side, so on the way back the page being left gives it: -1 to 0 returns from
    // the left. Read it before m_page changes.
    const int dir = page != 0 ? page : m_page;
    m_page = page;
    m_child->setProperty("zomlyHideDir", dir);
    setAttribute(Qt::WA_TransparentForMouseEvents, page != 0);
    m_anim.stop();
    // Starts from the current position, so a reversal halfway through does not jump.
    m_anim.setStartValue(m_t);
    m_anim.setEndValue(page != 0 ? 1.0 : 0.0);
    m_anim.start();
}

void LiveHide::_place()
{
    const int dir = m_child->property("zomlyHideDir").toInt();
    // Travels 1.2 widths: at width 300, halfway out, the child is 180 px to the side. Before any
    // page is set the property reads as 0 and the child stays in place.
    m_child->setGeometry(QRect(QPoint(int(dir * 1.2 * width() * m_t), 0), size()));
    m_fade->setOpacity(1 - m_t);
    // An enabled effect renders the whole subtree offscreen on every paint: only while it fades.
    m_fade->setEnabled(m_t > 0);
    m_child->setVisible(m_t < 1);
}

QSize LiveHide::sizeHint() const { return m_child->sizeHint(); }
QSize LiveHide::minimumSizeHint() const { return m_child->minimumSizeHint(); }
bool LiveHide::hasHeightForWidth() const { return m_child->hasHeightForWidth(); }
int LiveHide::heightForWidth(int w) const { return m_child->heightForWidth(w); }
void LiveHide::resizeEvent(QResizeEvent *) { _place(); }

LiveKeyboardLift::LiveKeyboardLift(QWidget *focusNode, double gap, double topReserve, QWidget *child, QWidget *parent,
                                   InsetsSource insets)
    : QWidget(parent), m_focus(focusNode), m_gap(gap), m_topReserve(topReserve), m_child(child), m_insets(std::move(insets))
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_insets)
        m_insets = [] {
            // Only an on-screen keyboard counts; a desktop reports none or an invisible one.
            const QInputMethod *im = QGuiApplication::inputMethod();
            // The safe insets stay 0 here; a source that knows the system bars has to be passed
            // in.
            Insets i;
            if (im && im->isVisible())
                i.keyboard = std::max(0.0, im->keyboardRectangle().height());
            return i;
        };
    m_child->setParent(this);
    // Both the widget losing focus and the one gaining it matter: the first lowers the child, the
    // second lifts it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *was, QWidget *now) {
        const auto inFocusNode = [this](QWidget *w) { return w && m_focus && (w == m_focus || m_focus->isAncestorOf(w)); };
        if (inFocusNode(was) || inFocusNode(now))
            rebuild();
    });
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &LiveKeyboardLift::rebuild);
        connect(im, &QInputMethod::visibleChanged, this, &LiveKeyboardLift::rebuild);
    }
    rebuild();
}

bool LiveKeyboardLift::_focused() const
{
    const QWidget *f = QApplication::focusWidget();
    return f && m_focus && (f == m_focus || m_focus->isAncestorOf(f));
}

void LiveKeyboardLift::rebuild()
{
    const Insets in = m_insets();
    // A keyboard raised for a field outside the focus node counts as none.
    const double inset = _focused() ? in.keyboard : 0;
    m_lift = lift(inset, std::max(0.0, in.bottomSafe), m_gap);
    const int h = height();
    int childH = h;
    if (m_lift > 0) {
        const QWidget *win = window();
        const double winH = win ? win->height() : h;
        childH = std::min(h, int(maxHeight(winH, inset, std::max(0.0, in.topSafe), m_topReserve)));
    }
    // The child's bottom edge sits m_lift above this widget's. With height 800, lift 278 and child
    // height 400, its top is at 122.
    const QRect place(0, h - childH - int(std::round(m_lift)), width(), childH);
    // Unchanged geometry emits nothing, so a listener that lays out again does not set off another
    // round.
    if (place == m_child->geometry())
        return;
    m_child->setGeometry(place);
    emit childPlaced();
}

QSize LiveKeyboardLift::sizeHint() const { return m_child->sizeHint(); }

void LiveKeyboardLift::resizeEvent(QResizeEvent *) { rebuild(); }

double LiveKeyboardLift::lift(double keyboard, double bottomInset, double bottomGap)
{
    if (keyboard <= 0)
        return 0;
    // The bar already stands above the inset and the gap, so only the rest is added: keyboard 300,
    // inset 20 and gap 10 give 278.
    return std::max(0.0, keyboard + 8 - bottomInset - bottomGap);
}

double LiveKeyboardLift::maxHeight(double window, double keyboard, double topInset, double topReserve)
{
    // The floor wins over the free space: 500 - 320 - 8 - 24 - 60 leaves 88, and the answer is
    // 150.
    return std::max(150.0, window - keyboard - 8 - topInset - topReserve);
}
