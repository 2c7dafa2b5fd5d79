#pragma once
// Material icons drawn as outlines, so they can be filled with any brush (gradients included).
#include <QBrush>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace Glyphs {

// The icon's outline, `pixels` high, centred in `box`.
QPainterPath path(const QString &name, qreal pixels, const QRectF &box);
void paint(QPainter &p, const QString &name, qreal pixels, const QRectF &box, const QBrush &brush);

// The primary gradient of the brand (pink, red, orange), in object coordinates of the filled shape.
QLinearGradient primaryGradient();

} // namespace Glyphs
