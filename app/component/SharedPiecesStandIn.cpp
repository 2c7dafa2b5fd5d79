// Until the shared chip, switch and browser opener land: the least that builds and behaves. Weak, so the real
// definitions win wherever both are linked; this file goes once they are on the main line.
#define ZOMLY_STANDIN_WEAK __attribute__((weak))
#include "component/Ui/Choice.h"
#include "component/Ui/Ui.h"
#include "util/Browser.h"

#include <QDesktopServices>
#include <QPainter>
#include <QVariantAnimation>

// The label is kept as the button's own text, which sizeHint() and paintEvent() read back. Being
// checkable, the chip is toggled by QAbstractButton on a click, and the painting follows
// isChecked().
ZOMLY_STANDIN_WEAK Chip::Chip(const QString &label, bool selected, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
}

ZOMLY_STANDIN_WEAK void Chip::setCount(int count)
{
    m_count = count;
    updateGeometry();
    update();
}

ZOMLY_STANDIN_WEAK void Chip::setDense(bool dense)
{
    m_dense = dense;
    updateGeometry();
}

ZOMLY_STANDIN_WEAK QSize Chip::sizeHint() const
{
    const QFontMetrics fm(ZomlyTheme::font(13, 700));
    // The 28 extra pixels leave 14 on each side of the text, measured in the same font that
    // paintEvent() uses.
    return {fm.horizontalAdvance(text()) + 28, m_dense ? 28 : kHeight};
}

ZOMLY_STANDIN_WEAK void Chip::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 pixel border falls inside the widget instead of being
    // clipped. A radius of half the height gives the pill shape.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ZomlyPalette::brandGradient.over(rect()));
    } else {
        p.setPen(QPen(pal.border2, 1));
        p.setBrush(pal.surface2);
    }
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(isChecked() ? QColor(Qt::white) : pal.text);
    p.setFont(ZomlyTheme::font(13, 700));
    p.drawText(box, Qt::AlignCenter, text());
}

ZOMLY_STANDIN_WEAK Switch::Switch(bool on, QWidget *parent) : QAbstractButton(parent), m_on(on), m_knob(on ? 1 : 0)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { _clicked(); });
}

// Sets the state without calling onChange or emitting switched, so an owner can call it from
// onChange without a loop.
ZOMLY_STANDIN_WEAK void Switch::setOn(bool on)
{
    m_on = on;
    m_knob = on ? 1 : 0;
    update();
}

ZOMLY_STANDIN_WEAK void Switch::setBusy(bool busy)
{
    m_busy = busy;
    update();
}

// With onChange set, the owner decides: it gets the wanted value (true for a switch that is off)
// and the switch stays as it was until setOn() is called. Without it, the switch flips itself and
// emits switched. Clicks while busy are ignored.
ZOMLY_STANDIN_WEAK void Switch::_clicked()
{
    if (m_busy)
        return;
    if (onChange) {
        onChange(!m_on);
        return;
    }
    setOn(!m_on);
    emit switched(m_on);
}

ZOMLY_STANDIN_WEAK void Switch::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_busy ? 0.5 : 1);
    const QRectF track = QRectF(0, (height() - 26) / 2.0, 44, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? pal.green : pal.border2);
    p.drawRoundedRect(track, 13, 13);
    p.setBrush(Qt::white);
    // The knob's left edge goes from 3 to 21 as m_knob goes from 0 to 1; 21 + 20 = 41 leaves the
    // same 3 pixel margin in the 44 wide track.
    p.drawEllipse(QRectF(track.left() + 3 + m_knob * 18, track.top() + 3, 20, 20));
}

// Accepts only web addresses with a host, so file: and mailto: links and relative addresses are
// refused.
ZOMLY_STANDIN_WEAK bool Browser::allowed(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

ZOMLY_STANDIN_WEAK bool Browser::open(const QUrl &url)
{
    if (!allowed(url))
        return false;
    // When set, opener replaces the desktop's handler, but only for addresses that passed
    // allowed().
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

#include "component/PullRefresh.h"
#include "component/Ui/MoneyField.h"

ZOMLY_STANDIN_WEAK bool PullRefresh::eventFilter(QObject *watched, QEvent *event) { return QObject::eventFilter(watched, event); }
ZOMLY_STANDIN_WEAK void MoneyField::_rebuild() {}
