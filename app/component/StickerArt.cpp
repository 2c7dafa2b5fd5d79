/*
 * Draws stickers as vector paths and turns them into pixels. A table pairs sprite ids with canvas
 * sizes and drawing functions; those functions build paths and hand them, with a Paint, to
 * StickerArt::draw, which fills, strokes or blurs them. Lookups by id all go through that table:
 * rasterise runs a design on a canvas-sized image and returns straight RGBA bytes, while preview
 * scales the painter so the same design fits an icon. StickerArtIcon caches the preview and
 * redraws it when its sprite or pixel size changes. The catalogue gets its two callbacks during
 * static initialisation.
 */
#include "component/StickerArt.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The look bridge reaches the drawings through the sticker catalogue, which sits below this layer.
const bool registered = [] {
    // Runs while globals are being constructed, so neither callback may rely on another global in
    // this file being ready. Both reach the sprite table through a function-local static, which is
    // built on first use and so works however early they are called.
    LiveStickers::setArt({&StickerArt::canvas, &StickerArt::rgba});
    return true;
}();

using Art = StickerArt;

// QColor's QRgb constructor ignores the top byte and starts out opaque, so colours are written as
// six hex digits and opacity comes only from alpha.
QColor hex(QRgb rgb, double alpha = 1.0)
{
    QColor c(rgb);
    c.setAlphaF(float(alpha));
    return c;
}

// A linear blend toward black; alpha stays.
QColor darkened(const QColor &c, double t)
{
    // With t = 0.4 each channel keeps 60 percent, so a channel at 255 becomes 153.
    return QColor::fromRgbF(float(c.redF() * (1 - t)), float(c.greenF() * (1 - t)), float(c.blueF() * (1 - t)), c.alphaF());
}

// Maps relative coordinates, -1 to 1 on each axis, into r. In a 100 by 100 box at the origin,
// (-0.3, -0.4) lands on (35, 30).
QPointF at(const QRectF &r, QPointF rel)
{
    return {r.center().x() + rel.x() * r.width() / 2, r.center().y() + rel.y() * r.height() / 2};
}

QPainterPath ellipse(const QRectF &r)
{
    QPainterPath p;
    p.addEllipse(r);
    return p;
}

QPainterPath circle(QPointF c, double radius) { return ellipse(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius)); }

QPainterPath rounded(const QRectF &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A box with one corner radius on top and another below.
QPainterPath roundedTopBottom(const QRectF &r, double top, double bottom)
{
    // Walks clockwise from the top edge; Qt counts arc angles anticlockwise, hence the sweeps of
    // -90. The radii must fit the box: two equal radii within the width, and top plus bottom
    // within the height, or the edges double back.
    QPainterPath p;
    p.moveTo(r.left() + top, r.top());
    p.lineTo(r.right() - top, r.top());
    p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    p.lineTo(r.right(), r.bottom() - bottom);
    p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    p.lineTo(r.left() + bottom, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    p.lineTo(r.left(), r.top() + top);
    p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    p.closeSubpath();
    return p;
}

void setStops(QGradient &g, const QList<QColor> &colours)
{
    const qsizetype n = colours.size();
    // Stops are spread evenly: three colours sit at 0, 0.5 and 1. A single colour goes at 0, which
    // avoids dividing by zero. Pad spread then extends the end colours past the gradient's ends.
    for (qsizetype i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), colours[i]);
    g.setSpread(QGradient::PadSpread);
}

// Blurs a coverage plane in place with a separable Gaussian cut at three standard deviations.
void gaussian(std::vector<float> &plane, int w, int h, double sigma)
{
    // A zero or negative sigma leaves the plane as it was. The plane must hold w * h values, row
    // by row.
    if (sigma <= 0 || w <= 0 || h <= 0)
        return;
    // Sigma 2 gives r = 6, a kernel of 13 weights. Dividing them by their sum keeps a uniformly
    // covered interior at its value instead of brightening or dimming it.
    const int r = int(std::ceil(3 * sigma));
    std::vector<float> k(size_t(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &v : k)
        v /= sum;
    std::vector<float> tmp(plane.size());
    for (int y = 0; y < h; ++y) {
        const float *row = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            // The limits clip the kernel to the row, so pixels outside count as empty and the
            // weights are not rescaled. Coverage therefore fades near a border, and callers that
            // need an uncut blur must pad the plane by three sigma.
            for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i)
                acc += row[x + i] * k[size_t(i + r)];
            tmp[size_t(y) * size_t(w) + size_t(x)] = acc;
        }
    }
    // The vertical pass reads the horizontal result from tmp; reading plane here would mix blurred
    // and unblurred values as it is overwritten.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i)
                acc += tmp[size_t(y + i) * size_t(w) + size_t(x)] * k[size_t(i + r)];
            plane[size_t(y) * size_t(w) + size_t(x)] = acc;
        }
}

// A layer of one colour whose opacity follows a blurred coverage.
QImage tinted(const std::vector<float> &coverage, int w, int h, const QColor &c)
{
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float a = c.alphaF();
    for (int y = 0; y < h; ++y) {
        auto *px = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Clamped because float rounding in the blur can push a value slightly past 1, which
            // would overflow the 8-bit alpha. Coverage 0.5 with colour alpha 0.55 gives 0.275,
            // stored as 70 of 255.
            const float cov = std::clamp(coverage[size_t(y) * size_t(w) + size_t(x)], 0.0f, 1.0f) * a;
            px[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), int(cov * 255 + 0.5f)));
        }
    }
    return out;
}

// Reads pixels as QRgb, so the image must be in a 32-bit ARGB format. Premultiplication doesn't
// matter here, as only alpha is used.
std::vector<float> alphaOf(const QImage &img)
{
    std::vector<float> plane(size_t(img.width()) * size_t(img.height()));
    for (int y = 0; y < img.height(); ++y) {
        const auto *px = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            plane[size_t(y) * size_t(img.width()) + size_t(x)] = float(qAlpha(px[x])) / 255.0f;
    }
    return plane;
}

// Blurs in device pixels: the path is mapped through the painter's transform, rendered as a white
// mask, blurred, tinted and drawn back with the transform reset. Only the brush's plain colour is
// used, so a gradient has no effect on a glow.
void glowPath(QPainter &p, const QPainterPath &path, const QBrush &brush, double sigma)
{
    const QTransform t = p.combinedTransform();
    // Sigma is in design pixels; a scaled drawing blurs in proportion.
    const double scale = std::sqrt(std::abs(t.determinant()));
    // The root of the determinant is the average scale: at 0.25 on both axes it is 0.0625, whose
    // root is 0.25, so sigma 8 becomes 2 pixels. The absolute value is needed for mirrored halves,
    // whose determinant is negative. A collapsed transform falls back to 1.
    const double s = sigma * (scale > 0 ? scale : 1.0);
    const QPainterPath onDevice = t.map(path);
    // The margin holds the full reach of the kernel plus two pixels for antialiasing and rounding;
    // with s = 8 that is 26 on each side. Less would cut the glow off in a straight edge.
    const QRect box = onDevice.boundingRect().adjusted(-3 * s - 2, -3 * s - 2, 3 * s + 2, 3 * s + 2).toAlignedRect();
    // A glow whose layer would exceed 64 Mi pixels is left out altogether rather than allocated.
    // The 64-bit product keeps the test from overflowing.
    if (box.isEmpty() || qint64(box.width()) * box.height() > 64LL * 1024 * 1024)
        return;
    QImage cover(box.size(), QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    {
        QPainter q(&cover);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(-box.topLeft());
        q.fillPath(onDevice, Qt::white);
    }
    // The painter on cover has ended with its block, so the mask is complete before its pixels are
    // read.
    std::vector<float> plane = alphaOf(cover);
    gaussian(plane, box.width(), box.height(), s);
    const QImage layer = tinted(plane, box.width(), box.height(), brush.color());
    p.save();
    // The layer is already in device pixels; drawing it under the old transform would scale and
    // place it a second time.
    p.resetTransform();
    p.drawImage(box.topLeft(), layer);
    p.restore();
}

// Mirrored halves: the half drawn for m = -1 and then m = +1, each in its own saved transform.
template <class F> void pair(QPainter &p, F half)
{
    // Only passes the sign: the callback has to mirror, shift or turn the painter itself. The save
    // around each call keeps the first half's transform from leaking into the second.
    for (int m : {-1, 1}) {
        p.save();
        half(double(m));
        p.restore();
    }
}

QPainterPath strokeOutline(const QPainterPath &path, double width)
{
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path);
}

// Particles.

void heart(QPainter &p, const QSizeF &sz)
{
    const QRectF R(14, 16, sz.width() - 28, sz.height() - 30);
    // The glow comes from a heart 6 pixels larger on each side and is drawn first, so the solid
    // heart covers its middle and only a rim of light shows.
    Art::draw(p, Art::_heartPath(R.adjusted(-6, -6, 6, 6)), Art::_glow(hex(0xFF3D7F, 0.55), 8));
    Art::draw(p, Art::_heartPath(R), Art::_radial(R, {hex(0xFF8FB8), hex(0xFF2E6E), hex(0xD6004F)}, {-0.3, -0.4}, 0.9));
    Art::_shine(p, {R.left() + 0.3 * R.width(), R.top() + 0.3 * R.height()}, 0.22 * R.width(), 0.14 * R.height(), 0.55);
}

void sparkle(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    const QPointF C(w / 2, h / 2);
    Art::draw(p, circle(C, 26), Art::_glow(hex(0xFFF2B8, 0.9), 16));
    QPainterPath s;
    s.moveTo(C.x(), 4);
    // Control points only 8 pixels from the centre pull the sides inward, which turns a diamond
    // into a four-pointed sparkle.
    s.quadTo(C.x() + 8, C.y() - 8, w - 4, C.y());
    s.quadTo(C.x() + 8, C.y() + 8, C.x(), h - 4);
    s.quadTo(C.x() - 8, C.y() + 8, 4, C.y());
    s.quadTo(C.x() - 8, C.y() - 8, C.x(), 4);
    s.closeSubpath();
    Art::draw(p, s, Art::_radial(QRectF(0, 0, w, h), {Qt::white, hex(0xFFF4C2), hex(0xFFD34D)}, {0, 0}, 0.5));
    Art::draw(p, circle(C, 7), Art::_fill(Qt::white));
}

void star(QPainter &p, const QSizeF &sz)
{
    // The star reaches 56 above its centre but only about 45 below it, so the centre is lowered by
    // 4 to balance it: on a 128 canvas it spans about 12 to 113.
    const QPointF C(sz.width() / 2, sz.height() / 2 + 4);
    const QPainterPath s = Art::_starPath(C);
    Art::draw(p, s, Art::_glow(hex(0xFFC83D, 0.7), 8));
    Art::draw(p, s, Art::_grad(QRectF(QPointF(), sz), {hex(0xFFF0A0), hex(0xFFC83D), hex(0xF59E0B)}));
    Art::draw(p, s, Art::_stroke(hex(0xE08A00), 3));
    Art::_shine(p, C + QPointF(-14, -16), 22, 12, 0.7);
}

void butterfly(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    const QRectF all(0, 0, w, h);
    pair(p, [&](double m) {
        // From here on the origin is the canvas centre and x grows outward on both sides, so one
        // wing's numbers serve for both.
        p.translate(w / 2, h / 2);
        p.scale(m, 1);
        QPainterPath U;
        U.moveTo(4, -4);
        U.cubicTo(20, -60, 76, -62, 72, -20);
        U.cubicTo(70, 0, 30, 6, 4, 2);
        U.closeSubpath();
        Art::draw(p, U, Art::_grad(all, {hex(0xB57BFF), hex(0xFF6FB5)}, {-1, -1}, {1, 1}));
        QPainterPath L;
        L.moveTo(4, 4);
        L.cubicTo(34, 6, 62, 24, 50, 46);
        L.cubicTo(38, 64, 10, 44, 4, 8);
        L.closeSubpath();
        Art::draw(p, L, Art::_grad(all, {hex(0xFF8FC8), hex(0x8A5CFF)}, {1, -1}, {-1, 1}));
        Art::draw(p, U, Art::_stroke(hex(0x4B2A7A), 3));
        Art::draw(p, L, Art::_stroke(hex(0x4B2A7A), 3));
        Art::draw(p, circle({48, -26}, 8), Art::_fill(hex(0xFFFFFF, 0.75)));
        Art::draw(p, circle({32, 30}, 6), Art::_fill(hex(0xFFFFFF, 0.6)));
        QPainterPath a;
        a.moveTo(2, -26);
        a.quadTo(8, -46, 20, -54);
        Art::draw(p, a, Art::_stroke(hex(0x3A2150), 3));
    });
    // Drawn after both halves so that the body covers the inner ends of the wings and the roots of
    // the antennae.
    Art::draw(p, rounded(QRectF(w / 2 - 5, h / 2 + 4 - 28, 10, 56), 5), Art::_fill(hex(0x3A2150)));
}

void petal(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    QPainterPath s;
    s.moveTo(w / 2, 6);
    s.cubicTo(0.95 * w, 0.2 * h, 0.85 * w, 0.82 * h, w / 2, h - 6);
    s.cubicTo(0.15 * w, 0.82 * h, 0.05 * w, 0.2 * h, w / 2, 6);
    s.closeSubpath();
    Art::draw(p, s, Art::_grad(QRectF(0, 0, w, h), {hex(0xFFE3EE), hex(0xFF9EC4), hex(0xF77AAE)}));
    QPainterPath v;
    v.moveTo(w / 2, 16);
    v.quadTo(0.56 * w, 0.5 * h, w / 2, h - 18);
    Art::draw(p, v, Art::_stroke(hex(0xFFFFFF, 0.6), 2.5));
}

// Head pieces.

void crown(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    QPainterPath body;
    body.moveTo(0.1 * w, 0.88 * h);
    // Fractions of the canvas, left to right: outer tip, valley, middle tip, valley, outer tip,
    // then the lower right corner. The balls drawn further down repeat the three tip positions, so
    // move both together.
    for (QPointF q : {QPointF(0.06, 0.3), QPointF(0.3, 0.55), QPointF(0.5, 0.14), QPointF(0.7, 0.55), QPointF(0.94, 0.3),
                      QPointF(0.9, 0.88)})
        body.lineTo(q.x() * w, q.y() * h);
    body.closeSubpath();
    Art::draw(p, body, Art::_glow(hex(0xFFB800, 0.45), 10));
    Art::draw(p, body, Art::_grad(QRectF(0, 0, w, h), {hex(0xFFF1A6), hex(0xFFC933), hex(0xE09400)}));
    Art::draw(p, body, Art::_stroke(hex(0xB87300), 5));
    const QRectF bandBox(QPointF(0.09 * w, 0.7 * h), QPointF(0.91 * w, 0.92 * h));
    const QPainterPath band = rounded(bandBox, 10);
    Art::draw(p, band, Art::_grad(bandBox, {hex(0xFFD54F), hex(0xD08600)}));
    Art::draw(p, band, Art::_stroke(hex(0xB87300), 4));
    for (QPointF tip : {QPointF(0.06 * w, 0.3 * h), QPointF(0.5 * w, 0.14 * h), QPointF(0.94 * w, 0.3 * h)})
        Art::draw(p, circle(tip, 13), Art::_grad(QRectF(tip.x() - 13, tip.y() - 13, 26, 26), {hex(0xFFF6C8), hex(0xF0A800)}));
    const QPair<double, QRgb> jewels[] = {{0.25, 0x2E86FF}, {0.5, 0xFF2E5B}, {0.75, 0x22C55E}};
    for (const auto &[x, rgb] : jewels) {
        // 0.81 is the middle of the band, which runs from 0.7 to 0.92 of the height.
        const QPointF c(x * w, 0.81 * h);
        const QColor jewel = hex(rgb);
        Art::draw(p, circle(c, 14),
                  Art::_radial(QRectF(c.x() - 14, c.y() - 14, 28, 28), {Qt::white, jewel, darkened(jewel, 0.4)}, {-0.4, -0.4}, 0.9));
    }
    Art::_shine(p, {0.32 * w, 0.45 * h}, 26, 10, 0.55);
}

void halo(QPainter &p, const QSizeF &sz)
{
    const QPainterPath ring = ellipse(QRectF(QPointF(24, 22), QPointF(sz.width() - 24, sz.height() - 22)));
    // Built by hand because _glow leaves width at 0, which would make the whole disc glow. A width
    // of 22 blurs a ring instead, wider than the 14 pixel stroke on top, so light shows on both
    // sides.
    Art::draw(p, ring, {.kind = Art::Paint::glow, .brush = hex(0xFFE27A), .width = 22, .sigma = 12});
    Art::draw(p, ring, Art::_stroke(hex(0xFFD23D), 14));
    Art::draw(p, ring, Art::_stroke(hex(0xFFF6C8), 5));
}

void flowerCrown(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    QPainterPath vine;
    vine.moveTo(0.03 * w, 0.76 * h);
    vine.quadTo(0.5 * w, -0.24 * h, 0.97 * w, 0.76 * h);
    Art::draw(p, vine, Art::_stroke(hex(0x4C8A3A), 8));
    const QRgb colours[] = {0xFF8FB8, 0xFFFFFF, 0xFFD34D, 0xFF8FB8, 0xC9A0FF, 0xFFFFFF, 0xFF8FB8};
    for (int i = 0; i <= 6; ++i) {
        const double t = i / 6.0;
        // Follows the vine, whose height works out to 0.76 - 2t(1 - t), with the flowers 0.02
        // higher. At t = 0.5 a flower sits at 0.24 of the height and the vine at 0.26. Changing
        // the vine's curve means changing this formula too.
        const double cx = (0.06 + 0.88 * t) * w, cy = (0.74 - 2 * t * (1 - t)) * h;
        // The middle flower is largest at 46, odd positions get 35 and the remaining even ones 40.
        const double d = i == 3 ? 46 : i % 2 ? 35 : 40;
        const QColor P = hex(colours[i]);
        for (double a : {-0.9, 0.9}) {
            p.save();
            p.translate(cx, cy);
            // Each flower has two leaves, 0.9 radians either side of a direction that turns with t
            // from -0.4 to 0.4 radians across the crown. They are drawn before the petals, which
            // hide their inner ends.
            p.rotate(qRadiansToDegrees(a + (t - 0.5) * 0.8));
            Art::draw(p, ellipse(QRectF(-0.275 * d, 0.9 * d - 0.55 * d, 0.55 * d, 1.1 * d)), Art::_fill(hex(0x5FA34A)));
            p.restore();
        }
        for (int k = 0; k < 5; ++k) {
            // The flower's index is added in radians, so neighbours never show the same angle.
            const double theta = 2 * k * M_PI / 5 + i;
            const QPainterPath petal = circle({cx + 0.55 * d * std::cos(theta), cy + 0.55 * d * std::sin(theta)}, 0.5 * d);
            Art::draw(p, petal, Art::_fill(P));
            Art::draw(p, petal, Art::_stroke(darkened(P, 0.15), 2));
        }
        const double r = 0.32 * d;
        Art::draw(p, circle({cx, cy}, r), Art::_radial(QRectF(cx - r, cy - r, 2 * r, 2 * r), {hex(0xFFF3B0), hex(0xF0A800)}));
    }
}

void bow(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    // The gradient box is in the half's own coordinates, so each side's colours are mirrored along
    // with its shape.
    const auto G = [&] { return Art::_grad(QRectF(0, 0, w, h), {hex(0xFF9EC8), hex(0xFF4F97), hex(0xE0287A)}); };
    const Art::Paint O = Art::_stroke(hex(0xB81862), 4);
    pair(p, [&](double m) {
        p.translate(0.5 * w, 0.45 * h);
        p.scale(m, 1);
        QPainterPath tail;
        // Tail first, then loop, so the loop overlaps the tail's root; the knot comes after both
        // halves and hides where they meet.
        tail.moveTo(4, 8);
        tail.lineTo(0.2 * w, 0.52 * h);
        tail.lineTo(0.1 * w, 0.46 * h);
        tail.lineTo(0.04 * w, 0.55 * h);
        tail.closeSubpath();
        Art::draw(p, tail, G());
        Art::draw(p, tail, O);
        QPainterPath loop;
        loop.moveTo(0, 0);
        loop.cubicTo(0.12 * w, -0.55 * h, 0.5 * w, -0.45 * h, 0.46 * w, 0.02 * h);
        loop.cubicTo(0.44 * w, 0.4 * h, 0.14 * w, 0.3 * h, 0, 0);
        loop.closeSubpath();
        Art::draw(p, loop, G());
        Art::draw(p, loop, O);
        QPainterPath hi;
        hi.moveTo(0.08 * w, -0.08 * h);
        hi.quadTo(0.25 * w, -0.3 * h, 0.38 * w, -0.12 * h);
        Art::draw(p, hi, Art::_stroke(hex(0xFFFFFF, 0.55), 6));
    });
    // Centred on (0.5 w, 0.45 h), the same point the halves use as their origin. Move the two
    // together.
    const QRectF knotBox(0.5 * w - 0.08 * w, 0.45 * h - 0.18 * h, 0.16 * w, 0.36 * h);
    const QPainterPath knot = rounded(knotBox, 14);
    Art::draw(p, knot, Art::_grad(knotBox, {hex(0xFF7AB4), hex(0xD01F6E)}));
    Art::draw(p, knot, O);
}

void devilHorns(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    pair(p, [&](double m) {
        // The shift must come before the mirroring because it already contains m. On a 512 canvas
        // the horns stand at 102.4 and 409.6; with the scale first, the left one would land at
        // -102.4, outside the canvas.
        p.translate(w / 2 + 0.3 * w * m, h);
        p.scale(m, 1);
        QPainterPath horn;
        horn.moveTo(-44, 0);
        horn.quadTo(-40, -0.6 * h, 20, -0.96 * h);
        horn.quadTo(4, -0.5 * h, 40, 0);
        horn.closeSubpath();
        Art::draw(p, horn, Art::_glow(hex(0xFF2020, 0.5), 8));
        Art::draw(p, horn, Art::_grad(QRectF(QPointF(-44, -h), QPointF(46, 0)), {hex(0xFF6B5B), hex(0xD11A1A), hex(0x8E0D0D)}));
        Art::draw(p, horn, Art::_stroke(hex(0x6E0909), 4));
    });
}

// Glasses.

void sunglasses(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    const QColor F = hex(0x15131A);
    Art::draw(p, rounded(QRectF(QPointF(0.02 * w, 0.18 * h), QPointF(0.98 * w, 0.3 * h)), 12), Art::_fill(F));
    const double LW = 0.4 * w;
    for (double x : {0.06 * w, 0.54 * w}) {
        const QRectF lens(QPointF(x, 0.18 * h), QPointF(x + LW, 0.84 * h));
        // The frame is the lens shape grown by 9 on each side with both radii grown by 9 as well
        // (22 to 31, 70 to 79), which keeps the rim equally thick around the corners.
        Art::draw(p, roundedTopBottom(lens.adjusted(-9, -9, 9, 9), 31, 79), Art::_fill(F));
        const QPainterPath glass = roundedTopBottom(lens, 22, 70);
        Art::draw(p, glass, Art::_grad(lens, {hex(0x3B3550), hex(0x141220), hex(0x2A2340)}));
        p.save();
        // Intersecting keeps any clip the caller has set, where replacing it would let the shine
        // paint outside. The restore below lifts the clip before the next lens and the bridge are
        // drawn.
        p.setClipPath(glass, Qt::IntersectClip);
        QPainterPath shine;
        shine.moveTo(x + 0.1 * LW, 0.84 * h);
        shine.lineTo(x + 0.55 * LW, 0.18 * h);
        shine.lineTo(x + 0.75 * LW, 0.18 * h);
        shine.lineTo(x + 0.3 * LW, 0.84 * h);
        shine.closeSubpath();
        Art::draw(p, shine, Art::_fill(hex(0xFFFFFF, 0.16)));
        p.restore();
    }
    QPainterPath bridge;
    bridge.moveTo(0.44 * w, 0.32 * h);
    bridge.quadTo(0.5 * w, 0.22 * h, 0.56 * w, 0.32 * h);
    Art::draw(p, bridge, Art::_stroke(F, 14));
}

void heartGlasses(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    QPainterPath bridge;
    bridge.moveTo(0.4 * w, 0.36 * h);
    bridge.quadTo(0.5 * w, 0.24 * h, 0.6 * w, 0.36 * h);
    // Drawn before the hearts, which begin at 0.45 and 0.55 of the width and so cover the bridge's
    // ends at 0.4 and 0.6.
    Art::draw(p, bridge, Art::_stroke(hex(0xD6004F), 12));
    for (double x : {0.03 * w, 0.55 * w}) {
        const QRectF Q(QPointF(x, 0.02 * h), QPointF(x + 0.42 * w, 0.96 * h));
        Art::draw(p, Art::_heartPath(Q), Art::_fill(hex(0xD6004F)));
        const QRectF Q2 = Q.adjusted(16, 16, -16, -16);
        // The lens is slightly transparent but lies on the opaque rim heart, so the rim's colour
        // shows through it, not what is behind the glasses.
        Art::draw(p, Art::_heartPath(Q2), Art::_grad(Q2, {hex(0xFF8FC0, 0.92), hex(0xFF2E7A, 0.9)}));
        const QPointF c(Q2.left() + 0.3 * Q2.width(), Q2.top() + 0.3 * Q2.height());
        Art::draw(p, ellipse(QRectF(c.x() - 17, c.y() - 8, 34, 16)), Art::_fill(hex(0xFFFFFF, 0.6)));
    }
}

// Animal features and noses.

void catEars(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    pair(p, [&](double m) {
        // The origin is the top of the canvas, 0.33 of the width from the middle; the shift
        // precedes the mirroring for the same reason as with the horns.
        p.translate(w / 2 + 0.33 * w * m, 0);
        p.scale(m, 1);
        QPainterPath outer;
        outer.moveTo(-70, 0.98 * h);
        outer.quadTo(-60, 0.2 * h, 10, 0.04 * h);
        outer.quadTo(60, 0.45 * h, 78, 0.98 * h);
        outer.closeSubpath();
        Art::draw(p, outer, Art::_grad(QRectF(QPointF(-70, 0), QPointF(80, h)), {hex(0x5B4B45), hex(0x3A2E2A)}));
        Art::draw(p, outer, Art::_stroke(hex(0x2A201D), 4));
        QPainterPath inner;
        inner.moveTo(-38, 0.9 * h);
        inner.quadTo(-30, 0.38 * h, 8, 0.22 * h);
        inner.quadTo(40, 0.52 * h, 48, 0.9 * h);
        inner.closeSubpath();
        Art::draw(p, inner, Art::_grad(QRectF(QPointF(-40, 0), QPointF(50, h)), {hex(0xFFC2D1), hex(0xFF8FAF)}));
    });
}

void catNose(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    for (double m : {-1.0, 1.0}) {
        const double x0 = w / 2 + 0.12 * w * m, x1 = w / 2 + 0.48 * w * m, xm = (x0 + x1) / 2;
        // The first number spaces the whiskers and the second adds tilt, so they fan out. At
        // height 160 the upper one runs from about 70 to 26, the middle one from 80 to 67 and the
        // lower one from about 90 to 109.
        for (QPointF ab : {QPointF(-0.16, -0.1), QPointF(0, 0), QPointF(0.16, 0.1)}) {
            const double y0 = (0.5 + 0.4 * ab.x()) * h;
            QPainterPath whisker;
            whisker.moveTo(x0, y0);
            whisker.quadTo(xm, y0 - 6, x1, (0.42 + ab.x() + ab.y()) * h);
            Art::draw(p, whisker, Art::_stroke(hex(0x2A201D, 0.85), 4));
        }
    }
    QPainterPath nose;
    nose.moveTo(0.42 * w, 0.3 * h);
    nose.quadTo(w / 2, 0.24 * h, 0.58 * w, 0.3 * h);
    nose.quadTo(0.6 * w, 0.36 * h, w / 2, 0.52 * h);
    nose.quadTo(0.4 * w, 0.36 * h, 0.42 * w, 0.3 * h);
    nose.closeSubpath();
    Art::draw(p, nose, Art::_grad(QRectF(QPointF(0.4 * w, 0.24 * h), QPointF(0.6 * w, 0.54 * h)), {hex(0xFFA3BC), hex(0xE5577E)}));
    Art::_shine(p, {0.47 * w, 0.32 * h}, 14, 7, 0.7);
}

void bunnyEars(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    pair(p, [&](double m) {
        p.translate(w / 2 + 0.2 * w * m, h);
        // Turned copies, not mirror images.
        p.rotate(qRadiansToDegrees(0.18 * m));
        const QRectF outerBox(-48, -0.5 * h - 0.49 * h, 96, 0.98 * h);
        const QPainterPath outer = ellipse(outerBox);
        Art::draw(p, outer, Art::_grad(outerBox, {Qt::white, hex(0xEDE6EA)}));
        Art::draw(p, outer, Art::_stroke(hex(0xC9BCC3), 4));
        const QRectF innerBox(-23, -0.48 * h - 0.39 * h, 46, 0.78 * h);
        Art::draw(p, ellipse(innerBox), Art::_grad(innerBox, {hex(0xFFC7D6), hex(0xFF9BB7)}));
    });
}

void bunnyNose(QPainter &p, const QSizeF &sz)
{
    const QRectF N(QPointF(10, 10), QPointF(sz.width() - 10, sz.height() - 14));
    Art::draw(p, ellipse(N), Art::_radial(N, {hex(0xFFC2D1), hex(0xF0739A)}, {-0.3, -0.4}, 0.8));
    Art::_shine(p, {N.left() + 0.35 * N.width(), N.top() + 0.3 * N.height()}, 16, 8, 0.7);
}

void dogEar(QPainter &p, const QSizeF &sz, bool mirrored)
{
    const double w = sz.width(), h = sz.height();
    p.save();
    if (mirrored) {
        // Maps x to w - x: on the 180 wide canvas the ear's start at 111.6 moves to 68.4, and the
        // ear stays within the canvas.
        p.translate(w, 0);
        p.scale(-1, 1);
    }
    QPainterPath ear;
    ear.moveTo(0.62 * w, 0.03 * h);
    ear.cubicTo(0.15 * w, 0.02 * h, 0, 0.55 * h, 0.2 * w, 0.95 * h);
    ear.cubicTo(0.34 * w, 1.02 * h, 0.6 * w, 0.9 * h, 0.7 * w, 0.62 * h);
    ear.cubicTo(0.82 * w, 0.32 * h, 0.95 * w, 0.1 * h, 0.62 * w, 0.03 * h);
    ear.closeSubpath();
    Art::draw(p, ear, Art::_grad(QRectF(0, 0, w, h), {hex(0x9A6A45), hex(0x6B4528)}));
    Art::draw(p, ear, Art::_stroke(hex(0x4A2F1B), 5));
    QPainterPath inner;
    inner.moveTo(0.56 * w, 0.14 * h);
    inner.cubicTo(0.3 * w, 0.16 * h, 0.22 * w, 0.55 * h, 0.3 * w, 0.82 * h);
    inner.cubicTo(0.48 * w, 0.8 * h, 0.62 * w, 0.4 * h, 0.56 * w, 0.14 * h);
    inner.closeSubpath();
    Art::draw(p, inner, Art::_fill(hex(0xC79A74, 0.55)));
    p.restore();
}

void dogNose(QPainter &p, const QSizeF &sz)
{
    const double w = sz.width(), h = sz.height();
    QPainterPath nose;
    nose.moveTo(0.12 * w, 0.3 * h);
    nose.quadTo(0.5 * w, 0.02 * h, 0.88 * w, 0.3 * h);
    nose.quadTo(0.92 * w, 0.62 * h, 0.5 * w, 0.92 * h);
    nose.quadTo(0.08 * w, 0.62 * h, 0.12 * w, 0.3 * h);
    nose.closeSubpath();
    Art::draw(p, nose, Art::_radial(QRectF(0, 0, w, h), {hex(0x4A4048), hex(0x151116)}, {-0.2, -0.4}, 0.9));
    Art::_shine(p, {0.38 * w, 0.3 * h}, 30, 12, 0.6);
}

void clownNose(QPainter &p, const QSizeF &sz)
{
    const QPointF C(sz.width() / 2, sz.height() / 2);
    // The glow's radius is 2 larger than the ball's and is painted underneath, so it shows only as
    // a soft rim.
    Art::draw(p, circle(C, 54), Art::_glow(hex(0xFF2020, 0.4), 6));
    Art::draw(p, circle(C, 52),
              Art::_radial(QRectF(C.x() - 52, C.y() - 52, 104, 104), {hex(0xFF8A8A), hex(0xE81515), hex(0x9E0A0A)}, {-0.35, -0.4}, 0.9));
    Art::_shine(p, C + QPointF(-16, -18), 30, 18, 0.7);
}

// One row of the sprite table. Designs mix fractions of the canvas with fixed pixel numbers, so
// paint keeps its proportions only when given exactly this size; to draw larger or smaller, scale
// the painter instead.
struct Sprite
{
    QString id;
    QSize size;
    StickerArt::Painter paint;
};

// Built once on first use and never changed, so pointers into it stay valid for the rest of the
// program. Its order is the order that sprites() reports, and ids should be unique because lookups
// stop at the first match.
const QList<Sprite> &all()
{
    static const QList<Sprite> list{
        {"heart", {128, 128}, heart},
        {"sparkle", {128, 128}, sparkle},
        {"star", {128, 128}, star},
        {"butterfly", {160, 128}, butterfly},
        {"petal", {96, 96}, petal},
        {"crown", {256, 192}, crown},
        {"sunglasses", {512, 192}, sunglasses},
        {"heartGlasses", {512, 200}, heartGlasses},
        {"catEars", {512, 200}, catEars},
        {"catNose", {320, 160}, catNose},
        {"bunnyEars", {512, 300}, bunnyEars},
        {"bunnyNose", {96, 80}, bunnyNose},
        {"dogEarL", {180, 256}, [](QPainter &p, const QSizeF &s) { dogEar(p, s, false); }},
        {"dogEarR", {180, 256}, [](QPainter &p, const QSizeF &s) { dogEar(p, s, true); }},
        {"dogNose", {160, 120}, dogNose},
        {"devilHorns", {512, 170}, devilHorns},
        {"halo", {384, 120}, halo},
        {"flowerCrown", {512, 200}, flowerCrown},
        {"bow", {256, 160}, bow},
        {"clownNose", {128, 128}, clownNose},
    };
    return list;
}

// Exact, case-sensitive match; returns null for an unknown id, which every caller checks. The
// pointer belongs to the table.
const Sprite *find(const QString &id)
{
    for (const Sprite &s : all())
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

const QList<QPair<QString, QSize>> &StickerArt::sprites()
{
    // Copied from the table once, so later calls return the same list and the reference stays
    // valid.
    static const QList<QPair<QString, QSize>> list = [] {
        QList<QPair<QString, QSize>> out;
        for (const Sprite &s : all())
            out.append({s.id, s.size});
        return out;
    }();
    return list;
}

std::optional<QSize> StickerArt::canvas(const QString &id)
{
    if (const Sprite *s = find(id))
        return s->size;
    return std::nullopt;
}

StickerArt::Painter StickerArt::painter(const QString &id)
{
    const Sprite *s = find(id);
    // An unknown id gives an empty function, and calling that throws std::bad_function_call, so
    // test the result before using it.
    return s ? s->paint : Painter();
}

StickerArt::Paint StickerArt::_fill(const QColor &c) { return {.kind = Paint::fill, .brush = c}; }

StickerArt::Paint StickerArt::_stroke(const QColor &c, double width) { return {.kind = Paint::stroke, .brush = c, .width = width}; }

// Width stays 0, which tells draw to blur the filled shape, not its outline.
StickerArt::Paint StickerArt::_glow(const QColor &c, double sigma) { return {.kind = Paint::glow, .brush = c, .sigma = sigma}; }

StickerArt::Paint StickerArt::_grad(const QRectF &r, const QList<QColor> &colours, QPointF begin, QPointF end)
{
    // The end points are in the same coordinates as the path, so the gradient moves, scales and
    // mirrors with the shape.
    QLinearGradient g(at(r, begin), at(r, end));
    setStops(g, colours);
    return {.kind = Paint::fill, .brush = QBrush(g)};
}

StickerArt::Paint StickerArt::_radial(const QRectF &r, const QList<QColor> &colours, QPointF centre, double radius)
{
    // The radius is a multiple of the shorter side: 0.5 gives the circle that just fits in the
    // box. Beyond it the last colour continues, so a shape larger than the circle is still filled.
    QRadialGradient g(at(r, centre), radius * std::min(r.width(), r.height()));
    setStops(g, colours);
    return {.kind = Paint::fill, .brush = QBrush(g)};
}

void StickerArt::draw(QPainter &p, const QPainterPath &path, const Paint &paint)
{
    switch (paint.kind) {
    case Paint::fill:
        p.fillPath(path, paint.brush);
        return;
    case Paint::stroke: {
        QPen pen(paint.brush, paint.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(path, pen);
        return;
    }
    case Paint::glow:
        // A positive width first turns the path into the outline of its stroke, and that outline
        // is what gets blurred.
        glowPath(p, paint.width > 0 ? strokeOutline(path, paint.width) : path, paint.brush, paint.sigma);
        return;
    }
}

void StickerArt::_shine(QPainter &p, QPointF centre, double w, double h, double opacity)
{
    // w and h are full widths, not radii, and centre is the middle of the ellipse.
    draw(p, ellipse(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h)), _fill(hex(0xFFFFFF, opacity)));
}

QPainterPath StickerArt::_heartPath(const QRectF &r)
{
    const double L = r.left(), T = r.top(), W = r.width(), H = r.height();
    QPainterPath p;
    // Starts at the bottom point, goes up the left lobe to the notch and down the right one, whose
    // x factors are 1 minus the left's (-0.18 and 1.18, 0.2 and 0.8). Control points lie outside
    // r, but the curve stays inside, leaving about 0.12 of the width free at each side.
    p.moveTo(L + 0.5 * W, T + 0.92 * H);
    p.cubicTo(L - 0.18 * W, T + 0.45 * H, L + 0.2 * W, T - 0.12 * H, L + 0.5 * W, T + 0.24 * H);
    p.cubicTo(L + 0.8 * W, T - 0.12 * H, L + 1.18 * W, T + 0.45 * H, L + 0.5 * W, T + 0.92 * H);
    p.closeSubpath();
    return p;
}

QPainterPath StickerArt::_starPath(QPointF c)
{
    QPainterPath p;
    for (int k = 0; k < 10; ++k) {
        // Ten corners, 36 degrees apart, alternate between radius 56 and 24, beginning straight
        // up. Corner 0 is (0, -56) from the centre and corner 1 about (14.1, -19.4). The size is
        // fixed, so it doesn't follow the canvas.
        const double r = k % 2 ? 24 : 56, a = k * M_PI / 5 - M_PI / 2;
        const QPointF q(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        k ? p.lineTo(q) : p.moveTo(q);
    }
    p.closeSubpath();
    return p;
}

std::optional<SpriteImage> StickerArt::rasterise(const QString &id)
{
    const Sprite *s = find(id);
    if (!s)
        return std::nullopt;
    const int w = s->size.width(), h = s->size.height();
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        s->paint(p, QSizeF(w, h));
    }
    // Painting uses premultiplied pixels, while the result needs straight colour in R, G, B, A
    // byte order. The painter's block has to end first so that the image is finished.
    const QImage straight = img.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    bytes.reserve(qsizetype(w) * h * 4);
    // Rows are copied one by one at exactly w * 4 bytes, so the result is tightly packed whatever
    // the image's stride: a 128 by 128 sprite gives 65536 bytes.
    for (int y = 0; y < h; ++y)
        bytes.append(reinterpret_cast<const char *>(straight.constScanLine(y)), qsizetype(w) * 4);
    if (bytes.isEmpty())
        return std::nullopt;
    return SpriteImage{w, h, bytes};
}

// There is nothing to await, and QCoro tasks start at once, so the drawing happens on the calling
// thread before the task is handed back. The id is taken by value so that the coroutine owns its
// copy.
QCoro::Task<std::optional<SpriteImage>> StickerArt::rgba(QString id)
{
    std::optional<SpriteImage> out = rasterise(id);
    co_return out;
}

void StickerArt::preview(QPainter &p, const QString &id, const QSizeF &box)
{
    // An unknown id or an empty box draws nothing and leaves the painter untouched.
    const Sprite *s = find(id);
    if (!s || box.isEmpty())
        return;
    const double cw = s->size.width(), ch = s->size.height();
    // The smaller ratio makes the whole canvas fit, and the rest is split evenly. Sunglasses of
    // 512 by 192 in a 48 by 48 box get k = 0.09375, become 48 by 18 and start 15 down.
    const double k = std::min(box.width() / cw, box.height() / ch);
    const double dx = (box.width() - cw * k) / 2, dy = (box.height() - ch * k) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (id == u"sunglasses") {
        // A soft white halo keeps the dark glasses readable on the dark panel.
        const QTransform t = p.combinedTransform();
        // The box's area in device pixels. The layer covers just this, so the halo ends at the
        // edge of the box.
        const QRect area = t.mapRect(QRectF(QPointF(), box)).toAlignedRect();
        if (!area.isEmpty()) {
            QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter q(&layer);
                q.setRenderHint(QPainter::Antialiasing);
                q.translate(-area.topLeft());
                // Combining puts the caller's transform inside the shift above: points go to
                // device pixels first and then to the layer's own origin. Replacing instead would
                // drop that shift.
                q.setTransform(t, true);
                q.translate(dx, dy);
                q.scale(k, k);
                s->paint(q, QSizeF(cw, ch));
            }
            std::vector<float> plane = alphaOf(layer);
            const double scale = std::sqrt(std::abs(t.determinant()));
            // The blur is 2 units of the box, not of the design, so k is left out and the halo
            // keeps its width whatever the canvas size.
            gaussian(plane, area.width(), area.height(), 2 * (scale > 0 ? scale : 1.0));
            p.save();
            p.resetTransform();
            p.drawImage(area.topLeft(), tinted(plane, area.width(), area.height(), hex(0xFFFFFF, 0.9)));
            p.restore();
        }
    }
    // The transform was restored after the halo, so the sprite is placed from the caller's
    // coordinates and lands exactly over its own silhouette.
    p.translate(dx, dy);
    p.scale(k, k);
    s->paint(p, QSizeF(cw, ch));
    p.restore();
}

StickerArtIcon::StickerArtIcon(const QString &img, int size, QWidget *parent) : QWidget(parent), m_img(img)
{
    setFixedSize(size, size);
    // Mouse events pass through to whatever lies beneath, so the icon doesn't swallow clicks meant
    // for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StickerArtIcon::setSprite(const QString &img)
{
    if (img == m_img)
        return;
    m_img = img;
    // Only schedules a repaint; paintEvent notices that the cached name differs and redraws then.
    update();
}

void StickerArtIcon::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    // The cache is measured in real pixels: a 48 unit icon at ratio 1.5 needs 72. Comparing that
    // size also forces a redraw when the widget moves to a screen with another ratio.
    const QSize px = (QSizeF(size()) * dpr).toSize();
    if (!m_cacheValid || m_cachedFor != m_img || m_cache.size() != px) {
        m_cache = QImage(px, QImage::Format_ARGB32_Premultiplied);
        m_cache.fill(Qt::transparent);
        {
            // Scaled by hand so that the halo's layer sees the real pixels.
            QPainter q(&m_cache);
            q.scale(dpr, dpr);
            StickerArt::preview(q, m_img, QSizeF(size()));
        }
        // Set only after painting, since a ratio on the image would add its own scale to the one
        // applied by hand. From here on it makes the image show at the widget's size.
        m_cache.setDevicePixelRatio(dpr);
        // Recorded even when the id is unknown and the picture is blank, so such a sprite isn't
        // tried again at each paint.
        m_cachedFor = m_img;
        m_cacheValid = true;
        ++m_drawn;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_cache);
}
