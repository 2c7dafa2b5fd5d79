/*
 * Paints one icon in a fixed square, taken either from an Icon value or from a glyph name handed
 * to Glyphs.
 */
#include "component/Ui/IconView.h"

#include "component/Glyphs.h"

#include <QPainter>
#include <cmath>

IconView::IconView(Icon icon, double size, const QColor &color, QWidget *parent)
    : UiView(parent), m_icon(icon), m_size(size), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

IconView::IconView(const QString &name, double size, const QColor &color, QWidget *parent)
    : IconView(Icons::none, size, color, parent)
{
    m_name = name;
}

void IconView::setIcon(Icon icon, const QColor &color)
{
    m_icon = icon;
    m_color = color;
    update();
}

QSize IconView::sizeHint() const
{
    // Rounded up so that a fractional size still fits: 18.5 gives a 19 pixel square.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A name, when there is one, wins over m_icon.
    if (!m_name.isEmpty())
        Glyphs::paint(p, m_name, m_size, QRectF(rect()), m_color);
    else
        Ui::paintIcon(p, QRectF(rect()), m_icon, m_color, m_size);
}
