#include "component/LiveExtras/LiveLayers.h"

#include "component/LiveParts/MenuSheet.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace {

void paintHeart(QPainter &p, QPointF c, double size, const QColor &color, double alpha)
{
    p.save();
    p.setOpacity(std::clamp(alpha, 0.0, 1.0));
    Ui::paintIcon(p, QRectF(c.x() - size, c.y() - size, size * 2, size * 2), LiveIcons::favorite, color, size);
    p.restore();
}

} // namespace

LikeLayer::LikeLayer(std::function<void()> like, QWidget *parent) : QWidget(parent), m_like(std::move(like))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_hearts.erase(std::remove_if(m_hearts.begin(), m_hearts.end(),
                                      [](const Heart &h) { return h.age.elapsed() > 900; }),
                       m_hearts.end());
        if (m_hearts.isEmpty())
            m_tick.stop();
        update();
    });
}

void LikeLayer::tapAt(QPointF pos)
{
    if (m_like)
        m_like();
    if (m_hearts.size() >= kMaxHearts)
        m_hearts.removeFirst();
    Heart h{pos, {}, (int(m_hearts.size()) % 5 - 2) * 8.0};
    h.age.start();
    m_hearts << h;
    if (!m_tick.isActive())
        m_tick.start();
    update();
}

void LikeLayer::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        tapAt(e->position());
}

void LikeLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Heart &h : m_hearts) {
        const double t = std::min(1.0, h.age.elapsed() / 900.0);
        p.save();
        p.translate(h.at.x(), h.at.y() - 60 * t);
        p.rotate(h.tilt);
        paintHeart(p, {0, 0}, 34 + 10 * std::sin(std::min(1.0, t * 3) * M_PI), QColor(0xFFFF2D55), 1 - t * t);
        p.restore();
    }
}

FloatingHearts::FloatingHearts(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spawn.setInterval(140);
    connect(&m_spawn, &QTimer::timeout, this, [this] {
        if (m_queued <= 0) {
            m_spawn.stop();
            return;
        }
        --m_queued;
        static const QColor colors[] = {QColor(0xFFFF2D55), QColor(0xFFFF8A3D), QColor(0xFFFF5AC8),
                                        QColor(0xFFFFC24B), QColor(0xFFB36BFF)};
        Heart h{{}, ((m_seed * 37) % 21 - 10) / 10.0, colors[m_seed % 5]};
        ++m_seed;
        h.age.start();
        m_hearts << h;
        if (!m_tick.isActive())
            m_tick.start();
    });
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_hearts.erase(std::remove_if(m_hearts.begin(), m_hearts.end(),
                                      [](const Heart &h) { return h.age.elapsed() > 2200; }),
                       m_hearts.end());
        if (m_hearts.isEmpty())
            m_tick.stop();
        update();
    });
}

void FloatingHearts::burst(int count)
{
    m_queued += std::clamp(count, 0, 6);
    if (m_queued > 0 && !m_spawn.isActive()) {
        m_spawn.start();
    }
}

void FloatingHearts::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Heart &h : m_hearts) {
        const double t = std::min(1.0, h.age.elapsed() / 2200.0);
        const double x = width() / 2.0 + h.drift * 18 * std::sin(t * M_PI * 2);
        const double y = height() - 16 - t * (height() - 32);
        paintHeart(p, {x, y}, 14 + 6 * std::min(1.0, t * 4), h.color, 1 - t);
    }
}

std::optional<int> LiveClearSwipe::decide(int clearPage, double dx, double speed)
{
    if (std::abs(dx) <= kMinDistance && speed <= kMinSpeed)
        return std::nullopt;
    if (dx == 0)
        return std::nullopt;
    const int dir = dx > 0 ? 1 : -1;
    if (clearPage == 0)
        return dir;
    if (dir == -clearPage)
        return 0;
    return std::nullopt;
}

LiveClearSwipe::LiveClearSwipe(QWidget *area, std::function<int()> clearPage, std::function<void(int)> onChanged)
    : QObject(area), m_area(area), m_page(std::move(clearPage)), m_onChanged(std::move(onChanged))
{
    qApp->installEventFilter(this);
}

bool LiveClearSwipe::eventFilter(QObject *o, QEvent *e)
{
    if (!m_area || !o->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(o);
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
        return false;
    if (w != m_area && !m_area->isAncestorOf(w))
        return false;
    auto *me = static_cast<QMouseEvent *>(e);
    if (me->button() != Qt::LeftButton)
        return false;
    if (e->type() == QEvent::MouseButtonPress) {
        m_start = me->globalPosition();
        m_startMs = qint64(me->timestamp());
        return false;
    }
    if (!m_start)
        return false;
    const QPointF d = me->globalPosition() - *m_start;
    const double ms = std::max<qint64>(1, qint64(me->timestamp()) - m_startMs);
    m_start.reset();
    if (std::abs(d.x()) < std::abs(d.y()) * 1.5)
        return false;
    const double speed = std::abs(d.x()) * 1000.0 / ms;
    const auto next = decide(m_page ? m_page() : 0, d.x(), speed);
    if (!next || std::abs(d.x()) < 12)
        return false;
    if (*next != 0 && QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    if (m_onChanged)
        m_onChanged(*next);
    return true; // a swipe is not a tap
}

LiveHide::LiveHide(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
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
    const int dir = page != 0 ? page : m_page;
    m_page = page;
    m_child->setProperty("zomlyHideDir", dir);
    setAttribute(Qt::WA_TransparentForMouseEvents, page != 0);
    m_anim.stop();
    m_anim.setStartValue(m_t);
    m_anim.setEndValue(page != 0 ? 1.0 : 0.0);
    m_anim.start();
}

void LiveHide::_place()
{
    const int dir = m_child->property("zomlyHideDir").toInt();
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

double LiveKeyboardLift::lift(double keyboard, double bottomInset, double bottomGap)
{
    if (keyboard <= 0)
        return 0;
    return std::max(0.0, keyboard + 8 - bottomInset - bottomGap);
}

double LiveKeyboardLift::maxHeight(double window, double keyboard, double topInset, double topReserve)
{
    return std::max(150.0, window - keyboard - 8 - topInset - topReserve);
}
