#pragma once
// Colour filters of the camera look and the background choices a stored look carries.
//
// A colour matrix is 20 numbers, four rows of five (red, green, blue, alpha): four factors and an offset
// each, every channel and offset on a 0..255 scale.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

using ColorMatrix = std::array<double, 20>;

class LiveFilters
{
public:
    // The filters in the order the effects panel lists them; "none" holds no matrix.
    static const QList<QPair<QString, std::optional<ColorMatrix>>> &matrices();
    // The filter ids of that list, "none" first.
    static const QStringList &ids();
    static std::optional<ColorMatrix> matrix(const QString &id);
    static const ColorMatrix &identity();
    // BT.709 saturation: 0 is grey, 1 the picture itself.
    static ColorMatrix _saturation(double s);
    // The matrix moved toward the identity by the strength (clamped to 0..1); none without a matrix or
    // with a strength of 0 or less.
    static std::optional<ColorMatrix> withAmount(const QString &id, double amount);
    // The picture through the filter's full matrix; the picture itself for an id without one.
    static QImage apply(const QString &id, const QImage &image);
    static QImage apply(const ColorMatrix &m, const QImage &image);
    // The frame scaled by nearest pixel to `shown`, cut to `visible` (in the shown picture's coordinates),
    // mirrored left to right when asked and coloured through the filter's full matrix, in one pass that
    // touches only the pixels it keeps. An RGB32 or ARGB32 frame keeps its format and is not converted.
    static QImage scaled(const QString &id, const QImage &frame, const QSize &shown, const QRect &visible, bool mirror = false);
    // Translated; "Normal" for "none" and for any id outside the list.
    static QString label(const QString &id);
};

// A colour matrix made ready for many pixels: integer arithmetic with 16 fraction bits, eight pixels at a
// time where the processor can (per-channel tables measured slower than that, so even a matrix that mixes
// no channels takes this path). It covers matrices that keep alpha and read none of it (every filter of the
// list); `usable` is false for the others, which go through the float path.
class ColorPass
{
public:
    explicit ColorPass(const ColorMatrix &m);
    bool usable() const { return m_usable; }
    // out[i] = the colour of in[i]; 0xAARRGGBB words with straight colour. in and out do not overlap.
    void run(const QRgb *in, QRgb *out, int n) const;
    // out[i] = the colour of row[xs[i]].
    void gather(const QRgb *row, const int *xs, QRgb *out, int n) const;

private:
    bool m_usable = false;
    // Rows r, g, b: three factors and the offset (with the rounding half) in 16.16.
    std::array<qint32, 12> m_fixed{};
};

class LiveBackgrounds
{
public:
    // The eight background ids a look may store.
    static const QStringList &ids();
    // 0 none, 1 blur, 2 strong blur, 3 dark, 4 gradient, 5 photo; 0 for any other id.
    static int mode(const QString &id);
    // The gradient backgrounds and their first and second colours.
    static const QList<QPair<QString, QPair<QColor, QColor>>> &gradients();
    static std::optional<QPair<QColor, QColor>> gradient(const QString &id);
};
