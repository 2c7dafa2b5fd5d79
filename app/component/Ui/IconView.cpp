#include "component/Ui/IconView.h"

#include <QPainter>
#include <cmath>

IconView::IconView(Icon icon, double size, const QColor &color, QWidget *parent)
    : UiView(parent), m_icon(icon), m_size(size), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void IconView::setIcon(Icon icon, const QColor &color)
{
    m_icon = icon;
    m_color = color;
    update();
}

QSize IconView::sizeHint() const
{
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Ui::paintIcon(p, QRectF(rect()), m_icon, m_color, m_size);
}
