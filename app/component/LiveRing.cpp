/*
 * Keeps a process-wide registry of member id to live id and paints member pictures that react to
 * it. Payloads enter through LiveStatus::handle, which stores a change and emits changed(); each
 * LiveAvatar with an id listens, asks liveOf again and starts or stops its pulse. The registry's
 * answer, even a stored none, wins over the live id given in Params. One looping animation value
 * drives both the rings and the heartbeat in paintEvent, and it runs only while the widget is
 * shown.
 */
#include "component/LiveRing.h"

#include "component/Ui/Avatar.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Realtime.h"

#include <QEasingCurve>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// A member or live id as text: a text as it stands, a number by its integer digits.
std::optional<QString> idText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (const auto n = Json::number(v)) {
        const double d = *n;
        // Below 9.0e15 a double holds whole numbers exactly, so 42.0 becomes "42" and matches the
        // same id sent as text.
        if (d == std::floor(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return std::nullopt;
}


} // namespace

LiveStatus &LiveStatus::instance()
{
    static LiveStatus self;
    return self;
}

void LiveStatus::start()
{
    LiveStatus &s = instance();
    if (s.m_started)
        return;
    // Marked before registering, so later calls cannot add a second listener that would handle
    // each payload twice.
    s.m_started = true;
    Realtime::always(QStringLiteral("live:status"), [](const QJsonValue &payload) { handle(payload); });
}

std::optional<QString> LiveStatus::liveOf(const QString &userId, const std::optional<QString> &fallback)
{
    if (userId.isEmpty())
        return fallback;
    const LiveStatus &s = instance();
    const auto it = s.m_index.constFind(userId);
    // A known member with a stored none returns none, not the fallback; otherwise a caller's old
    // live id would keep an ended live showing.
    return it == s.m_index.cend() ? fallback : (*it)->second;
}

void LiveStatus::handle(const QJsonValue &payload)
{
    if (!payload.isObject())
        return;
    const QJsonObject o = payload.toObject();
    const auto userId = idText(o.value(QStringLiteral("UserId")));
    if (!userId)
        return;
    // A missing or unusable live id is not an error here: it is stored as none, meaning the member
    // is not live.
    const std::optional<QString> liveId = idText(o.value(QStringLiteral("liveId")));
    // Ids are short; the registry keeps up to maxEntries of them for the whole run, so a megabyte id is
    // never stored.
    if (userId->size() > kMaxIdLength || (liveId && liveId->size() > kMaxIdLength))
        return;

    LiveStatus &s = instance();
    const auto it = s.m_index.find(*userId);
    if (it != s.m_index.end()) {
        // A repeated status changes nothing, so no signal is sent and the listening pictures do
        // not repaint.
        if ((*it)->second == liveId)
            return;
        (*it)->second = liveId;
    } else {
        s.m_order.emplace_back(*userId, liveId);
        s.m_index.insert(*userId, std::prev(s.m_order.end()));
        // The 2001st member pushes out the one first inserted longest ago. The index entry goes
        // first because its key is read from the list node that pop_front destroys; the other
        // iterators in the index stay valid, as std::list guarantees.
        if (s.m_order.size() > size_t(maxEntries)) {
            s.m_index.remove(s.m_order.front().first);
            s.m_order.pop_front();
        }
    }
    emit s.changed();
}

LiveAvatar::LiveAvatar(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1300);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    _listen();
}

LiveAvatar::~LiveAvatar()
{
    disconnect(m_listener);
    // The picture is created without a parent, so no Qt parent deletes it.
    delete m_avatar;
}

void LiveAvatar::setParams(Params params)
{
    // Compared before the move overwrites m_params; an unchanged id keeps its connection.
    const bool idChanged = params.id != m_params.id;
    m_params = std::move(params);
    if (idChanged)
        _listen();
    updateGeometry();
    if (isVisible())
        _animate();
    update();
}

std::optional<QString> LiveAvatar::liveId() const
{
    const std::optional<QString> own = m_params.liveId.isEmpty() ? std::nullopt : std::optional(m_params.liveId);
    const auto id = LiveStatus::liveOf(m_params.id, own);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

bool LiveAvatar::pulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void LiveAvatar::_listen()
{
    // Dropping the old connection first keeps at most one per widget. An empty id has no registry
    // entry to follow, so it stays unconnected.
    disconnect(m_listener);
    m_listener = {};
    if (!m_params.id.isEmpty())
        m_listener = connect(&LiveStatus::instance(), &LiveStatus::changed, this, &LiveAvatar::_status);
}

void LiveAvatar::_status()
{
    // Hidden pictures skip the work; showEvent calls _animate, which reads the current status
    // then.
    if (!isVisible())
        return;
    _animate();
    updateGeometry();
    update();
}

void LiveAvatar::_animate()
{
    if (live()) {
        if (m_pulse->state() != QAbstractAnimation::Running)
            m_pulse->start();
    } else if (m_pulse->state() == QAbstractAnimation::Running) {
        m_pulse->stop();
    }
}

void LiveAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _animate();
}

void LiveAvatar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The animation loops forever, so it has to be stopped here or it would keep ticking for a
    // hidden widget.
    m_pulse->stop();
}

void LiveAvatar::open()
{
    // The first match wins: onTap, then the live, then onProfile, then openProfile by username. A
    // live member's tap ends at the live branch even when openLive is not set.
    if (m_params.onTap) {
        m_params.onTap();
        return;
    }
    if (const auto id = liveId()) {
        if (openLive)
            openLive(this, *id);
        return;
    }
    if (m_params.onProfile) {
        m_params.onProfile();
        return;
    }
    if (!m_params.username.isEmpty() && openProfile)
        openProfile(this, m_params.username);
}

void LiveAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    QWidget::mouseReleaseEvent(event);
}

QSize LiveAvatar::sizeHint() const
{
    const int s = m_params.size;
    // Size 44 asks for 56 by 56, or 56 by 62 when live, the extra height making room for the tag
    // below the picture.
    return {s + 12, s + (live() ? 18 : 12)};
}

void LiveAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_params.size;
    const bool isLive = live();
    const double v = isLive ? m_pulse->currentValue().toDouble() : 0.0;
    const double top = isLive ? 3.5 : 1.5;
    const QPointF centre(width() / 2.0, top + s / 2.0);
    const QColor pink = ZomlyPalette::liveGradient.stops.value(0).second;

    if (isLive) {
        const QEasingCurve ease(QEasingCurve::OutCubic);
        // Two rings run half a cycle apart, so one is spreading while the other fades. For size 44
        // the diameter grows from 50.4 towards 73.9 as t goes from 0 to 1, while the opacity falls
        // from 0.9 to 0 and the line thins from 3 to 1.5.
        for (const double phase : {0.0, 0.5}) {
            const double t = ease.valueForProgress(std::fmod(v + phase, 1.0));
            const double d = (s + 12) * (0.9 + 0.42 * t);
            QColor c = pink;
            c.setAlphaF(float(0.9 * (1 - t)));
            p.setPen(QPen(c, 3 - 1.5 * t));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, d / 2, d / 2);
        }
    }

    // A strong and then a weaker beat at the start of each cycle.
    double b = 0;
    if (isLive && v < 0.14)
        b = std::sin(M_PI * v / 0.14);
    else if (isLive && v > 0.2 && v < 0.32)
        b = 0.6 * std::sin(M_PI * (v - 0.2) / 0.12);
    if (!m_avatar)
        m_avatar = new Avatar({}, nullptr);
    m_avatar->setParams({m_params.nickname, m_params.pictureUrl, s, isLive, 2.5, isLive ? 0.0 : 2.0});
    p.save();
    p.translate(centre);
    // Scaling between the two translations keeps the picture's centre fixed. The first beat peaks
    // at v = 0.07 with scale 1.09, the second at v = 0.26 with 1.054; outside the beats b is 0 and
    // the scale is 1.
    p.scale(1 + 0.09 * b, 1 + 0.09 * b);
    const QSize as = m_avatar->sizeHint();
    p.translate(-as.width() / 2.0, -as.height() / 2.0);
    m_avatar->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();

    if (isLive) {
        const bool big = s >= 44;
        const TextStyle style = ZomlyTheme::body(big ? 9 : 7.5, 900, QColor(Qt::white));
        QFont f = style.font;
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        const QString tag = I18n::t(QStringLiteral("AO VIVO"));
        const double side = big ? 6 : 4;
        const QFontMetricsF fm(f);
        // The box is measured from the translated text, so it fits a tag of another length.
        const double w = fm.horizontalAdvance(tag) + 2 * side;
        const double h = fm.height() + 2;
        const QRectF box(width() / 2.0 - w / 2, s + 2, w, h);
        p.setPen(QPen(ZomlyPalette::of(this).bg, 1.2));
        p.setBrush(ZomlyPalette::liveGradient.over(box));
        p.drawRoundedRect(box, 6, 6);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, tag);
    }
}
