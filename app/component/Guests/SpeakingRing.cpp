/*
 * Draws green rings behind a child widget that it keeps centred in itself with room for them.
 * setActive() switches the rings on or off and runs a looping animation whose value changes
 * request repaints; paintEvent() then reads pulse() and turns it into the outer ring's radius and
 * opacity. A value set through holdPulse() takes the place of the animated one.
 */
#include "component/Guests/SpeakingRing.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
const QColor kRingGreen(0x2E, 0xE5, 0x9D);

QSize childSize(const QWidget *child)
{
    if (!child)
        return {0, 0};
    // A plain widget without a layout reports an invalid hint, so its current size counts instead.
    const QSize hint = child->sizeHint();
    return hint.isValid() ? hint : child->size();
}
} // namespace

SpeakingRing::SpeakingRing(bool active, QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (child) {
        child->setParent(this);
        child->show();
    }
    setFixedSize(sizeHint());
    setActive(active);
}

QSize SpeakingRing::sizeHint() const
{
    return childSize(m_child) + QSize(2 * kMargin, 2 * kMargin);
}

void SpeakingRing::resizeEvent(QResizeEvent *)
{
    if (m_child) {
        const QSize c = childSize(m_child);
        m_child->setGeometry(QRect(QPoint((width() - c.width()) / 2, (height() - c.height()) / 2), c));
    }
}

void SpeakingRing::setActive(bool active)
{
    m_active = active;
    if (!active) {
        if (m_pulse)
            m_pulse->stop();
        update();
        return;
    }
    if (!m_pulse) {
        m_pulse = new QVariantAnimation(this);
        // One loop goes up and back in 1000 ms: 0 at the start, 1 at 500 ms and 0 again at the
        // end, so repeating shows no jump.
        m_pulse->setStartValue(0.0);
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setEndValue(0.0);
        m_pulse->setDuration(2 * kPulseMs);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    if (m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    update();
}

bool SpeakingRing::pulsing() const { return m_pulse && m_pulse->state() == QAbstractAnimation::Running; }

double SpeakingRing::pulse() const
{
    if (!m_active)
        return 0;
    // m_held starts at -1, so a negative value means that nothing is held.
    if (m_held >= 0)
        return m_held;
    return m_pulse ? m_pulse->currentValue().toDouble() : 0;
}

void SpeakingRing::holdPulse(double v)
{
    m_held = std::clamp(v, 0.0, 1.0);
    update();
}

void SpeakingRing::paintEvent(QPaintEvent *)
{
    if (!m_active || !m_child)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = QRectF(m_child->geometry());
    const QPointF mid = c.center();
    const double r = std::min(c.width(), c.height()) / 2;
    const double v = pulse();
    // Spread rings without blur: the outer translucent one under the opaque one.
    QColor outer = kRingGreen;
    outer.setAlphaF(outerOpacity(v));
    p.setPen(Qt::NoPen);
    p.setBrush(outer);
    // For a 40 by 40 child r is 20, so the outer radius runs from 28 at v = 0 to 31 at v = 1,
    // which uses up kMargin. Both circles are filled, and the child paints over their middle.
    const double ro = r + outerSpread(v);
    p.drawEllipse(mid, ro, ro);
    p.setBrush(kRingGreen);
    p.drawEllipse(mid, r + 3, r + 3);
}
