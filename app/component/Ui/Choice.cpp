/*
 * Implements two custom-painted buttons whose visible state is set by their owner and not by the
 * click itself. Each keeps a logical state plus a fraction from 0 to 1 (m_fill, m_knob) that an
 * animation moves towards it, and painting mixes colours or places the knob by that fraction. A
 * Chip changes through setSelected, which reaches the toggled handler; a Switch changes through
 * setOn, called by the owner or by its own click handler.
 */
#include "component/Ui/Choice.h"

#include "component/Ui/Ui.h"
#include "util/ZomlyTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
// Shared by sizeHint and paintEvent, so the width reserved is measured in the font that is drawn.
QFont chipFont(bool dense) { return ZomlyTheme::font(dense ? 12 : 13, 600); }

QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

Chip::Chip(const QString &label, bool selected, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setChecked(selected);
    // Set by hand because setChecked above ran before the toggled handler was connected; a chip
    // created selected thus starts full, without animating.
    m_fill = selected ? 1 : 0;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fillAnim = new QVariantAnimation(this);
    m_fillAnim->setDuration(180);
    m_fillAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fillAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_fillAnim->stop();
        // A hidden chip jumps to its end state, so a page that opens later does not show an old
        // change playing.
        if (!isVisible()) {
            m_fill = on ? 1 : 0;
            return;
        }
        // Starting from the current fill lets a quick second change turn round midway instead of
        // jumping to an end.
        m_fillAnim->setStartValue(m_fill);
        m_fillAnim->setEndValue(on ? 1.0 : 0.0);
        m_fillAnim->start();
    });
}

void Chip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void Chip::setDense(bool dense)
{
    m_dense = dense;
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    QFont f = chipFont(m_dense);
    if (m_tone)
        f.setWeight(QFont::Bold);
    const QFontMetrics fm(f);
    // Two pixels over the padding so that the label never meets the elision at its own width.
    int w = fm.horizontalAdvance(text()) + (m_dense ? 22 : 26);
    // Zero is a count and is shown; only negative values hide it. The 14 is the badge's 10 pixels
    // of inner padding plus the 4 pixel gap that paintEvent leaves before it.
    if (m_count >= 0)
        w += fm.horizontalAdvance(QString::number(m_count)) + 14;
    return {w, m_dense ? 28 : kHeight};
}

void Chip::setTone(std::optional<QColor> tone)
{
    m_tone = tone;
    update();
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZomlyThemeData &t = ZomlyTheme::of(ZomlyPalette::of(this));
    // Half a pixel inwards keeps the one pixel border inside the widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    const bool on = isChecked();
    if (!isEnabled())
        p.setOpacity(0.5);
    // A toned chip ignores selection and hover in its fill and border, so m_fill has no effect
    // here.
    if (m_tone) {
        QColor side = *m_tone, fill = *m_tone;
        side.setAlphaF(0.4f);
        fill.setAlphaF(0.12f);
        p.setPen(QPen(side, 1));
        p.setBrush(fill);
    } else {
        const QColor side = underMouse() ? t.pal->border2 : t.chipSide;
        p.setPen(QPen(blend(side, t.chipSelectedSide, m_fill), 1));
        p.setBrush(blend(t.chipFill, t.chipSelectedFill, m_fill));
    }
    p.drawRoundedRect(box, r, r);
    QFont f = chipFont(m_dense);
    if (m_tone)
        f.setWeight(QFont::Bold);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int pad = m_dense ? 10 : 12;
    QRectF textBox = box.adjusted(pad, 0, -pad, 0);
    if (m_count >= 0) {
        const QString n = QString::number(m_count);
        const double nw = fm.horizontalAdvance(n) + 10;
        const QRectF badge(textBox.right() - nw, box.center().y() - 9, nw, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? t.chipSelectedSide : t.pal->surface2);
        p.drawRoundedRect(badge, 9, 9);
        p.setPen(t.pal->text);
        p.drawText(badge, Qt::AlignCenter, n);
        // The label gives up the badge's room, so a chip squeezed too narrow shortens its text
        // instead of drawing under the count.
        textBox.setRight(badge.left() - 4);
    }
    p.setPen(m_tone.value_or(t.pal->text));
    p.drawText(textBox, Qt::AlignCenter, fm.elidedText(text(), Qt::ElideRight, int(textBox.width())));
    if (hasFocus())
        Ui::paintFocusRing(p, this, box, r);
}

Switch::Switch(bool on, QWidget *parent) : QAbstractButton(parent), m_on(on), m_knob(on ? 1 : 0)
{
    // The state lives in m_on, so the base class's checked state plays no part.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("switch"));
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_knob = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &Switch::_clicked);
}

void Switch::_clicked()
{
    if (m_busy || !isEnabled())
        return;
    if (onChange) {
        onChange(!m_on); // the caller moves it once it agrees
        return;
    }
    setOn(!m_on);
}

// An unchanged value returns early, so switched() is emitted only on a real change. It goes out at
// once, while the knob may still be moving, and also when the caller and not the user made the
// change.
void Switch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_anim->stop();
    if (isVisible()) {
        m_anim->setStartValue(m_knob);
        m_anim->setEndValue(on ? 1.0 : 0.0);
        m_anim->start();
    } else {
        m_knob = on ? 1 : 0;
        update();
    }
    emit switched(on);
}

void Switch::setBusy(bool busy)
{
    m_busy = busy;
    setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
    update();
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (!isEnabled() || m_busy)
        p.setOpacity(0.5);
    // The track keeps its preferred size and is centred, so a layout that stretches the widget
    // does not stretch the switch.
    const QSizeF s = sizeHint();
    const QRectF track(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    const double r = track.height() / 2;
    // The track blends from the border colour into the brand gradient as the knob travels.
    p.setPen(Qt::NoPen);
    p.setBrush(pal.border2);
    p.drawRoundedRect(track, r, r);
    if (m_knob > 0) {
        p.save();
        // Multiplied with the opacity already set, so a busy switch halfway along paints the
        // gradient at 0.5 * 0.5 = 0.25.
        p.setOpacity(p.opacity() * m_knob);
        p.setBrush(ZomlyPalette::brandGradient.over(track));
        p.drawRoundedRect(track, r, r);
        p.restore();
    }
    const double d = track.height() - 6;
    // With a 46 by 28 track the knob is 22 wide and has 46 - 6 - 22 = 18 pixels to travel, from 3
    // to 21 past the left edge.
    const double x = track.left() + 3 + m_knob * (track.width() - 6 - d);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus())
        Ui::paintFocusRing(p, this, track, r);
}
