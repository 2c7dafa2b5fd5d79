#include "component/Glyphs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace Glyphs {

QPainterPath path(const QString &name, qreal pixels, const QRectF &box)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setStyleStrategy(QFont::NoFontMerging);
    QPainterPath outline;
    outline.addText(0, 0, font, name);
    // Centre the icon's em square (its advance), not its ink, so every icon sits alike.
    const qreal em = font.pixelSize();
    const QFontMetricsF fm(font);
    const qreal top = -fm.ascent() + (fm.ascent() + fm.descent() - em) / 2;
    outline.translate(box.center().x() - em / 2, box.center().y() - em / 2 - top);
    return outline;
}

void paint(QPainter &p, const QString &name, qreal pixels, const QRectF &box, const QBrush &brush)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path(name, pixels, box));
    p.restore();
}

QLinearGradient primaryGradient()
{
    // From (-1, -0.4) to (1, 0.4) of the box in alignment units.
    QLinearGradient g(0, 0.3, 1, 0.7);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, QColor(0xFF2E93));
    g.setColorAt(0.45, QColor(0xFF2D3D));
    g.setColorAt(1, QColor(0xFF7A1A));
    return g;
}

} // namespace Glyphs
