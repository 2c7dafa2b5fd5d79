/*
 * Turns clicks and keys into one action call and paints the two button styles. Tappable handles
 * the input and asks the subclass, through enabledForTap, before it calls _tap. GradientButton
 * sends changes of its parameters through _apply, which brings shadow, cursor, size and spinner in
 * line with them; GhostButton has less state and updates directly. Both paint methods shorten the
 * label to the room left and centre it together with its icon.
 */
#include "component/Ui/Buttons.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Tappable::Tappable(QWidget *parent) : UiView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Tappable::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && enabledForTap()) {
        // A press only arms the control; the action waits for the release.
        m_down = true;
        e->accept();
        return;
    }
    UiView::mousePressEvent(e);
}

void Tappable::mouseReleaseEvent(QMouseEvent *e)
{
    const bool was = m_down;
    m_down = false;
    // Dragging off before letting go cancels the tap. The enabled state is asked again because it
    // may have changed since the press.
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && enabledForTap()) {
        e->accept();
        _tap();
        return;
    }
    UiView::mouseReleaseEvent(e);
}

bool Tappable::event(QEvent *e)
{
    // The focus ring is part of the painted picture, so gaining or losing focus needs a repaint.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        update();
    return UiView::event(e);
}

void Tappable::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && enabledForTap()) {
        _tap();
        return;
    }
    UiView::keyPressEvent(e);
}

GradientButton::GradientButton(Params p, QWidget *parent) : Tappable(parent), m_p(std::move(p))
{
    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setOffset(0, 8);
    m_shadow->setBlurRadius(24);
    setGraphicsEffect(m_shadow);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1000);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _apply();
}

void GradientButton::setParams(Params p)
{
    m_p = std::move(p);
    _apply();
}

void GradientButton::setBusy(bool busy)
{
    m_p.busy = busy;
    _apply();
}

// Run after each change of m_p, since the cursor, shadow and spinner do not read it by themselves.
// The shadow fades with the button: its alpha is 0.35 when enabled and 0.35 * 0.55, about 0.19,
// when not.
void GradientButton::_apply()
{
    setAccessibleName(m_p.label);
    QColor shadow = ZomlyPalette::primary;
    shadow.setAlphaF(float(0.35 * opacity()));
    m_shadow->setColor(shadow);
    setSizePolicy(m_p.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(enabledForTap() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A spinner already turning is left alone, so changing the label while busy does not disturb
    // it.
    if (m_p.busy && m_spin.state() != QAbstractAnimation::Running)
        m_spin.start();
    else if (!m_p.busy)
        m_spin.stop();
    updateGeometry();
    update();
}

QSize GradientButton::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(15.5, 800));
    // 48 pixels of side room, and 28 for a 20-pixel icon with its gap of 8. A 100-pixel label with
    // an icon asks for 176.
    int w = fm.horizontalAdvance(m_p.label) + 48;
    if (m_p.icon)
        w += 28;
    return {w, kHeight};
}

void GradientButton::_tap()
{
    if (m_p.onTap)
        m_p.onTap();
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF box = rect();
    const double r = box.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_p.gradient.over(box));
    p.drawRoundedRect(box, r, r);
    // White reads on every stop of the gradient, the yellow of other rings does not.
    Ui::paintFocusRing(p, this, box, r, Qt::white);
    // The spinner takes the place of icon and label. sizeHint ignores busy, so the button keeps
    // its width.
    if (m_p.busy) {
        const QRectF s(box.center().x() - 9, box.center().y() - 9, 18, 18);
        Ui::paintSpinner(p, s, Qt::white, 2.4, m_spin.currentValue().toDouble());
        return;
    }
    const QFont f = ZomlyTheme::font(15.5, 800);
    const QFontMetrics fm(f);
    const int iconW = m_p.icon ? 20 + 8 : 0;
    // In a 200-pixel box with an icon, 200 - 32 - 28 leaves 140 for the label. A label of 100
    // makes a group of 128 that starts at x 36, with the text at 64. In a very narrow box the room
    // is held at zero.
    const int avail = int(box.width()) - 32 - iconW;
    const QString label = fm.elidedText(m_p.label, Qt::ElideRight, std::max(0, avail));
    const int total = iconW + fm.horizontalAdvance(label);
    double x = box.center().x() - total / 2.0;
    if (m_p.icon) {
        Ui::paintIcon(p, QRectF(x, box.center().y() - 10, 20, 20), m_p.icon, Qt::white, 20);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(label) + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

GhostButton::GhostButton(Params p, QWidget *parent) : Tappable(parent), m_p(std::move(p))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_p.label);
}

void GhostButton::setParams(Params p)
{
    m_p = std::move(p);
    setAccessibleName(m_p.label);
    updateGeometry();
    update();
}

QSize GhostButton::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(15, 700));
    // The 26 is the 18-pixel icon and its gap of 8, the same sum paintEvent uses; change them
    // together.
    return {fm.horizontalAdvance(m_p.label) + 48 + (m_p.icon ? 26 : 0), kHeight};
}

void GhostButton::_tap()
{
    if (m_p.onTap)
        m_p.onTap();
}

void GhostButton::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabledForTap())
        p.setOpacity(0.38);
    // Half a pixel inward puts the one-pixel border on pixel centres, so it stays sharp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    p.setPen(QPen(pal.border2, 1));
    p.setBrush(pal.surface);
    p.drawRoundedRect(box, r, r);
    Ui::paintFocusRing(p, this, box, r);
    // The palette is read at paint time, so an unset colour follows the current theme.
    const QColor color = m_p.color.value_or(pal.text);
    const QFont f = ZomlyTheme::font(15, 700);
    const QFontMetrics fm(f);
    const int iconW = m_p.icon ? 18 + 8 : 0;
    const QString label = fm.elidedText(m_p.label, Qt::ElideRight, std::max(0, width() - 32 - iconW));
    const int total = iconW + fm.horizontalAdvance(label);
    double x = box.center().x() - total / 2.0;
    if (m_p.icon) {
        Ui::paintIcon(p, QRectF(x, box.center().y() - 9, 18, 18), m_p.icon, color, 18);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}
