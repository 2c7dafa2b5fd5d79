/*
 * Paints gifter levels as a pill with an icon and digits, as a glowing frame around an avatar, and
 * as a band of light that sweeps over another widget. The badge and the avatar take their colours
 * from GifterLevel and fix their own size from sizeHint(), so painting and measuring have to use
 * the same proportions. The sweep is a graphics effect on the child: a looping animation feeds
 * setPhase(), which stores the phase in the effect and asks it to redraw.
 */
#include "component/Level/LevelBadge.h"

#include "component/Glyphs.h"
#include "component/Level/Level.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Ui.h"
#include "util/Json.h"
#include "util/I18n.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont digitsFont(int size)
{
    QFont f;
    // A size of 20 gives 13-pixel digits. The lower bound of 1 is there because Qt accepts only
    // pixel sizes above zero.
    f.setPixelSize(qMax(1, qRound(0.66 * size)));
    f.setWeight(QFont::Black);
    return f;
}

// A faint dark shadow under white text, standing in for a small blur.
void shadowedText(QPainter &p, const QRectF &box, const QString &text, const QColor &colour)
{
    // The three copies overlap, so the shadow is darkest under the middle of the strokes and fades
    // at their edges.
    const QPointF offsets[] = {{0, 0.6}, {0.5, 0.8}, {-0.5, 0.8}};
    p.setPen(QColor(0, 0, 0, 40));
    for (const QPointF &o : offsets)
        p.drawText(box.translated(o), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

LevelBadge::LevelBadge(qint64 level, int size, QWidget *parent)
    : UiView(parent), m_level(level), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    refresh();
}

void LevelBadge::setLevel(qint64 level)
{
    if (level == m_level)
        return;
    m_level = level;
    refresh();
}

void LevelBadge::setBadgeSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    refresh();
}

void LevelBadge::refresh()
{
    // Levels below 1 have no badge: the tooltip is empty, sizeHint() gives 0 by 0 and paintEvent()
    // draws nothing.
    setToolTip(m_level >= 1 ? I18n::t("Nível {0}", {m_level}) : QString());
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

qreal LevelBadge::widthFor(qint64 level, int size)
{
    if (level < 1)
        return 0;
    const QFontMetricsF fm(digitsFont(size));
    // Padding on both sides, the icon, the gap and the digits. At size 20 that is 12.8 + 13.6 +
    // 2.8 = 29.2 plus the width of the digits. paintEvent() lays out with the same factors, so a
    // change here must be made there too.
    return 2 * 0.32 * size + 0.68 * size + 0.14 * size + fm.horizontalAdvance(QString::number(level));
}

QSize LevelBadge::sizeHint() const
{
    if (m_level < 1)
        return {0, 0};
    return {qCeil(widthFor(m_level, m_size)), m_size};
}

void LevelBadge::paintEvent(QPaintEvent *)
{
    if (m_level < 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_size;
    // The inset is half the 0.6 pen width, which keeps the whole outline inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    p.setPen(QPen(QColor(255, 255, 255, 89), 0.6));
    p.setBrush(GifterLevel::gradientOf(m_level));
    p.drawRoundedRect(pill, 0.4 * s, 0.4 * s);

    const qreal x = 0.32 * s;
    const QRectF icon(x, (s - 0.68 * s) / 2, 0.68 * s, 0.68 * s);
    const QString glyph = m_level >= GifterLevel::kExclusive ? QStringLiteral("workspace_premium") : QStringLiteral("diamond");
    Glyphs::paint(p, glyph, 0.68 * s, icon, Qt::white);

    p.setFont(digitsFont(m_size));
    // The digits get what is left between the gap after the icon and the right padding. At size 20
    // the icon ends at 20 and this box starts at 22.8.
    const QRectF digits(icon.right() + 0.14 * s, 0, width() - (icon.right() + 0.14 * s) - x, s);
    shadowedText(p, digits, QString::number(m_level), Qt::white);
}

LevelAvatar::LevelAvatar(const QJsonObject &user, qreal size, QWidget *parent)
    : QWidget(parent), m_level(Level::levelOf(user)), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Avatar::Params params;
    params.nickname = Json::str(user, u"nickname");
    params.pictureUrl = Json::str(user, u"pictureUrl");
    params.size = size;
    m_avatar = new Avatar(params, this);
    m_avatar->move(qRound(margin()), qRound(margin()));
    setFixedSize(sizeHint());
}

QSize LevelAvatar::sizeHint() const
{
    // Rounded up so that a fractional size or margin is not cut off at the right and bottom edges.
    const int side = qCeil(m_size + 2 * margin());
    return {side, side};
}

void LevelAvatar::paintEvent(QPaintEvent *)
{
    if (!framed())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(margin() - kFrame, margin() - kFrame, m_size + 2 * kFrame, m_size + 2 * kFrame);
    QColor glow = GifterLevel::colorsOf(m_level).second;
    glow.setAlphaF(0.55);
    // The glow is painted first, so the frame lies on top of it.
    Ui::paintShadow(p, ring, ring.width() / 2, glow, QPointF(), 10);
    // The frame: a 2-pixel ring of the level's gradient just outside the avatar.
    QPainterPath frame;
    frame.addEllipse(ring);
    // With QPainterPath's default odd-even filling, the inner ellipse becomes a hole and only the
    // ring between the two is filled.
    frame.addEllipse(ring.adjusted(kFrame, kFrame, -kFrame, -kFrame));
    p.setPen(Qt::NoPen);
    p.setBrush(GifterLevel::gradientOf(m_level));
    p.drawPath(frame);
}

// Paints the child, then the band over it only where the child painted (source-atop).
class Shine::Effect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;
    // Progress of one pass, from 0 to 1, written by Shine::setPhase().
    qreal t = 0;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        QPixmap pm = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pm.isNull())
            return;
        {
            // This painter lives in its own block so that it has finished with the pixmap before
            // the pixmap is drawn below.
            QPainter p(&pm);
            // Logical width: painting on a pixmap with a device pixel ratio uses logical units,
            // not its raw pixels.
            const qreal w = pm.width() / pm.devicePixelRatio();
            // s runs from -1.5 to 1.5 in alignment units, -1 the left edge and +1 the right edge.
            const qreal s = 3 * t - 1.5;
            const auto toX = [w](qreal a) { return (a + 1) / 2 * w; };
            // For w = 100 the band covers 30 to 70 at t = 0.5. At t = 0 it covers -45 to -5 and at
            // t = 1 it covers 105 to 145, so it is out of sight at both ends and the jump from 1
            // back to 0 can't be seen.
            QLinearGradient band(toX(s - 0.4), 0, toX(s + 0.4), 0);
            band.setColorAt(0, QColor(255, 255, 255, 0));
            band.setColorAt(0.5, QColor(255, 255, 255, 115));
            band.setColorAt(1, QColor(255, 255, 255, 0));
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(QRectF(0, 0, w, pm.height() / pm.devicePixelRatio()), band);
        }
        painter->save();
        // The pixmap and its offset are in device coordinates, so the painter's transform must not
        // be applied to them a second time.
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, pm);
        painter->restore();
    }
};

Shine::Shine(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        auto *e = new Effect(child);
        // The child takes ownership of the effect. Without a child there is none, which is why
        // setPhase() and phase() check for null.
        child->setGraphicsEffect(e);
        m_effect = e;
    }
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setDuration(kPassMs);
    m_anim.setLoopCount(-1);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        setPhase(v.toReal());
    });
}

Shine::Effect *Shine::effect() const { return static_cast<Effect *>(m_effect.data()); }

void Shine::setPhase(qreal t)
{
    if (Effect *e = effect()) {
        e->t = t;
        e->update();
    }
}

qreal Shine::phase() const { return effect() ? effect()->t : 0; }

void Shine::showEvent(QShowEvent *)
{
    // A repeated show leaves a running sweep at its current phase.
    if (m_anim.state() != QAbstractAnimation::Running)
        m_anim.start();
}
