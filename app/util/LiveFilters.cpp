/*
 * Recolours images with 4 by 5 colour matrices and holds the lookup tables for filters and
 * backgrounds. A filter id leads through matrix() to an optional matrix, from which apply() or
 * scaled() builds a ColorPass. That pass works in 16.16 integers when the matrix leaves alpha
 * alone and its sums fit; if usable() is false, callers must take applyFloat() instead, because
 * the pass then has no complete set of factors. scaled() also crops, mirrors and resizes, so
 * pixels outside the visible area are not coloured.
 */
#include "util/LiveFilters.h"

#include "util/I18n.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Wider vectors where the processor has them; the integer results are the same either way.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define LIVE_FILTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LIVE_FILTER_CLONES
#endif

namespace {

struct Named
{
    const char *id;
    const char *label;
};

// Ids and labels, in the panel's order.
constexpr Named filterNames[] = {
    {"none", "Normal"},    {"bright", "Iluminar"}, {"warm", "Quente"},        {"cool", "Frio"},
    {"rosy", "Rosado"},    {"vivid", "Vivo"},      {"bw", "Preto e branco"}, {"vintage", "Antigo"},
};

// Expects at most 20 values, row by row, since the copy has no bound of its own; fewer leave the
// rest at 0.
ColorMatrix rows(std::initializer_list<double> v)
{
    ColorMatrix m{};
    std::copy(v.begin(), v.end(), m.begin());
    return m;
}

inline int channel(double v)
{
    // NaN ends up as 0, like a value below the range.
    return v >= 255.0 ? 255 : v > 0.0 ? int(v + 0.5) : 0;
}

constexpr int fixedBits = 16;

inline qint32 clampChannel(qint32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One pixel through the 16.16 rows; alpha as it was.
inline QRgb mixPixel(const qint32 *k, quint32 c)
{
    const qint32 r = qint32((c >> 16) & 0xff), g = qint32((c >> 8) & 0xff), b = qint32(c & 0xff);
    // Each channel has three factors and an offset; a negative sum stays negative after the shift
    // and is clamped to 0. With the bright filter, 100 gives 70779 * 100 + 950272 = 8028172, and
    // the shift leaves 122, which is 1.08 * 100 + 14.
    const qint32 R = clampChannel((k[0] * r + k[1] * g + k[2] * b + k[3]) >> fixedBits);
    const qint32 G = clampChannel((k[4] * r + k[5] * g + k[6] * b + k[7]) >> fixedBits);
    const qint32 B = clampChannel((k[8] * r + k[9] * g + k[10] * b + k[11]) >> fixedBits);
    return (c & 0xff000000u) | quint32(R) << 16 | quint32(G) << 8 | quint32(B);
}

// __restrict promises the compiler that in and out do not overlap, so a row must not be coloured
// in place through run().
LIVE_FILTER_CLONES void mixRun(const qint32 *k, const QRgb *__restrict in, QRgb *__restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = mixPixel(k, in[i]);
}

LIVE_FILTER_CLONES void mixGather(const qint32 *k, const QRgb *__restrict row, const int *__restrict xs, QRgb *__restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = mixPixel(k, row[xs[i]]);
}

void copyGather(const QRgb *__restrict row, const int *__restrict xs, QRgb *__restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = row[xs[i]];
}

// The float path: any matrix, alpha included, on straight colours.
QImage applyFloat(const ColorMatrix &m, const QImage &image)
{
    // The copy shares its pixels with image when the format already matches; scanLine() detaches
    // it before the first write, so the caller's image keeps its colours.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    float k[20];
    for (int i = 0; i < 20; ++i)
        k[i] = float(m[size_t(i)]);
    for (int y = 0; y < out.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = px[x];
            const float r = float(qRed(c)), g = float(qGreen(c)), b = float(qBlue(c)), a = float(qAlpha(c));
            px[x] = qRgba(channel(k[0] * r + k[1] * g + k[2] * b + k[3] * a + k[4]),
                          channel(k[5] * r + k[6] * g + k[7] * b + k[8] * a + k[9]),
                          channel(k[10] * r + k[11] * g + k[12] * b + k[13] * a + k[14]),
                          channel(k[15] * r + k[16] * g + k[17] * b + k[18] * a + k[19]));
        }
    }
    if (image.format() != QImage::Format_ARGB32)
        out.convertTo(image.format());
    return out;
}

// Formats the integer pass reads as they are.
bool wordFormat(QImage::Format f) { return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32; }

} // namespace

ColorPass::ColorPass(const ColorMatrix &m)
{
    // Alpha kept as it is and read by no channel: the integer pass leaves the alpha byte alone.
    m_usable = m[3] == 0 && m[8] == 0 && m[13] == 0 && m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
    if (!m_usable)
        return;
    // 16.16 factors; a matrix whose sums could leave 32 bits (or holds no numbers) goes through the float path.
    for (int c = 0; c < 3; ++c) {
        const double *row = m.data() + c * 5;
        // Bounds a channel's sum for inputs up to 255; the bright row reaches 255 * 1.08 + 14 =
        // 289.4. The limit times 65536 is 1966080000, below the 2147483647 a qint32 holds, with
        // room for rounding. The negated test also refuses NaN, which fails the comparison.
        const double reach = 255 * (std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2])) + std::abs(row[4]);
        if (!(reach < 30000)) {
            m_usable = false;
            return;
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j)
            m_fixed[size_t(c * 4 + j)] = qint32(std::lround(m[size_t(c * 5 + j)] * (1 << fixedBits)));
        // The extra half, 32768, makes the later shift round to nearest instead of down: an offset
        // of 14 is stored as 917504 + 32768 = 950272.
        m_fixed[size_t(c * 4 + 3)] = qint32(std::lround(m[size_t(c * 5 + 4)] * (1 << fixedBits))) + (1 << (fixedBits - 1));
    }
}

void ColorPass::run(const QRgb *in, QRgb *out, int n) const { mixRun(m_fixed.data(), in, out, n); }

void ColorPass::gather(const QRgb *row, const int *xs, QRgb *out, int n) const { mixGather(m_fixed.data(), row, xs, out, n); }

const ColorMatrix &LiveFilters::identity()
{
    static const ColorMatrix m = rows({1, 0, 0, 0, 0,
                                       0, 1, 0, 0, 0,
                                       0, 0, 1, 0, 0,
                                       0, 0, 0, 1, 0});
    return m;
}

// s = 0 makes the three colour rows alike and so gives grey, s = 1 gives the identity, and more
// pushes colours apart. The weights add up to 1, so each colour row does too and greys keep their
// value.
ColorMatrix LiveFilters::_saturation(double s)
{
    const double r = 0.2126 * (1 - s);
    const double g = 0.7152 * (1 - s);
    const double b = 0.0722 * (1 - s);
    return rows({r + s, g, b, 0, 0,
                 r, g + s, b, 0, 0,
                 r, g, b + s, 0, 0,
                 0, 0, 0, 1, 0});
}

const QList<QPair<QString, std::optional<ColorMatrix>>> &LiveFilters::matrices()
{
    static const QList<QPair<QString, std::optional<ColorMatrix>>> all = [] {
        const std::optional<ColorMatrix> list[] = {
            std::nullopt,
            rows({1.08, 0, 0, 0, 14,
                  0, 1.08, 0, 0, 14,
                  0, 0, 1.08, 0, 14,
                  0, 0, 0, 1, 0}),
            rows({1.1, 0, 0, 0, 10,
                  0, 1.03, 0, 0, 4,
                  0, 0, 0.88, 0, -6,
                  0, 0, 0, 1, 0}),
            rows({0.92, 0, 0, 0, -4,
                  0, 1, 0, 0, 2,
                  0, 0, 1.12, 0, 12,
                  0, 0, 0, 1, 0}),
            rows({1.08, 0, 0, 0, 12,
                  0, 0.97, 0, 0, 0,
                  0, 0, 1.02, 0, 8,
                  0, 0, 0, 1, 0}),
            _saturation(1.45),
            _saturation(0),
            rows({0.393, 0.769, 0.189, 0, 0,
                  0.349, 0.686, 0.168, 0, 0,
                  0.272, 0.534, 0.131, 0, 0,
                  0, 0, 0, 1, 0}),
        };
        // Names and matrices are paired by position, so list needs an entry for each of
        // filterNames in the same order; a name added there alone would read past the end of list.
        QList<QPair<QString, std::optional<ColorMatrix>>> out;
        for (size_t i = 0; i < std::size(filterNames); ++i)
            out.append({QString::fromLatin1(filterNames[i].id), list[i]});
        return out;
    }();
    return all;
}

const QStringList &LiveFilters::ids()
{
    static const QStringList all = [] {
        QStringList out;
        for (const auto &[id, m] : matrices())
            out << id;
        return out;
    }();
    return all;
}

std::optional<ColorMatrix> LiveFilters::matrix(const QString &id)
{
    for (const auto &[key, m] : matrices())
        if (key == id)
            return m;
    return std::nullopt;
}

std::optional<ColorMatrix> LiveFilters::withAmount(const QString &id, double amount)
{
    const std::optional<ColorMatrix> m = matrix(id);
    // An empty result covers "none", an unknown id and an amount of 0 or below; the negated test
    // catches NaN as well.
    if (!m || !(amount > 0))
        return std::nullopt;
    const double t = std::min(amount, 1.0);
    const ColorMatrix &I = identity();
    ColorMatrix out{};
    // Moves each entry the fraction t away from the identity: bright at 0.5 gives a factor of 1.04
    // and an offset of 7. The alpha entries of the table's matrices equal the identity's, so they
    // stay exact and the integer pass can still take the blend.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = I[i] + ((*m)[i] - I[i]) * t;
    return out;
}

QImage LiveFilters::apply(const QString &id, const QImage &image)
{
    const std::optional<ColorMatrix> m = matrix(id);
    return m ? apply(*m, image) : image;
}

QImage LiveFilters::apply(const ColorMatrix &m, const QImage &image)
{
    if (image.isNull())
        return image;
    const ColorPass pass(m);
    if (!pass.usable())
        return applyFloat(m, image);
    // The matrix works on straight colours; other formats are turned into words for the pass and back.
    const QImage in = wordFormat(image.format()) ? image : image.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), in.format());
    if (out.isNull())
        return image;
    out.setDevicePixelRatio(in.devicePixelRatio());
    for (int y = 0; y < in.height(); ++y)
        pass.run(reinterpret_cast<const QRgb *>(in.constScanLine(y)), reinterpret_cast<QRgb *>(out.scanLine(y)), in.width());
    if (out.format() != image.format())
        out.convertTo(image.format());
    return out;
}

QImage LiveFilters::scaled(const QString &id, const QImage &frame, const QSize &shown, const QRect &visibleIn, bool mirror)
{
    // visibleIn is measured in the picture at its shown size. Clipping to that size also leaves
    // nothing visible when shown has a zero side, so the divisions by its width and height below
    // are not reached.
    const QRect visible = visibleIn.intersected(QRect(QPoint(), shown));
    if (frame.isNull() || visible.isEmpty())
        return {};
    const std::optional<ColorMatrix> m = matrix(id);
    std::optional<ColorPass> pass;
    if (m)
        pass.emplace(*m);
    if (pass && !pass->usable()) {
        QImage img = frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(visible);
        return applyFloat(*m, mirror ? img.mirrored(true, false) : img);
    }
    const QImage src = wordFormat(frame.format())
                           ? frame
                           : frame.convertToFormat(frame.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int fw = src.width(), fh = src.height(), w = visible.width(), h = visible.height();
    QImage out(visible.size(), src.format());
    if (out.isNull())
        return {};
    // Nearest pixel: each shown pixel takes the frame pixel under its centre.
    std::vector<int> xs(static_cast<size_t>(w));
    int lo = fw, hi = 0;
    for (int i = 0; i < w; ++i) {
        // Reverses the columns inside the visible area, as the float path does by cropping before
        // it mirrors. The 64-bit type keeps the products in the next step from overflowing.
        const qint64 x = visible.x() + (mirror ? w - 1 - i : i);
        // A frame 4 wide shown 8 wide maps columns 0 to 7 to 0, 0, 1, 1, 2, 2, 3, 3; shown 2 wide,
        // it takes 1 and 3.
        const int sx = int(std::min<qint64>(fw - 1, (2 * x + 1) * fw / (2 * qint64(shown.width()))));
        xs[size_t(i)] = sx;
        lo = std::min(lo, sx);
        hi = std::max(hi, sx);
    }
    const int span = hi - lo + 1;
    // The steps between neighbouring columns differ by at most one, so w columns that span w frame
    // pixels must be consecutive, and the row can be handled as one run.
    bool straight = !mirror && span == w;
    // Enlarged: each frame pixel is coloured once into a row, then copied out as often as it is shown.
    const bool enlarge = pass && !straight && span < w;
    std::vector<QRgb> coloured(enlarge ? size_t(span) : 0);
    // From here xs indexes coloured, which starts at lo, and no longer the frame row; the other
    // branches read the frame row and need xs unchanged.
    if (enlarge)
        for (int &x : xs)
            x -= lo;
    const size_t rowBytes = size_t(w) * sizeof(QRgb);
    int lastSy = -1;
    for (int j = 0; j < h; ++j) {
        const qint64 y = visible.y() + j;
        const int sy = int(std::min<qint64>(fh - 1, (2 * y + 1) * fh / (2 * qint64(shown.height()))));
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(j));
        // The same frame row gives the same output, so the row above is copied. lastSy starts at
        // -1, which no frame row matches, so row j - 1 is not read when j is 0.
        if (sy == lastSy) {
            std::memcpy(o, out.constScanLine(j - 1), rowBytes);
            continue;
        }
        lastSy = sy;
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(sy));
        if (straight) {
            if (pass)
                pass->run(row + lo, o, w);
            else
                std::memcpy(o, row + lo, rowBytes);
        } else if (enlarge) {
            pass->run(row + lo, coloured.data(), span);
            copyGather(coloured.data(), xs.data(), o, w);
        } else if (pass) {
            pass->gather(row, xs.data(), o, w);
        } else {
            copyGather(row, xs.data(), o, w);
        }
    }
    return out;
}

QString LiveFilters::label(const QString &id)
{
    for (const Named &n : filterNames)
        if (id == QLatin1String(n.id))
            return I18n::t(QString::fromUtf8(n.label));
    return I18n::t(QStringLiteral("Normal"));
}

const QStringList &LiveBackgrounds::ids()
{
    static const QStringList all{"none", "blur", "blurStrong", "dark", "photo", "zomly", "sunset", "ocean"};
    return all;
}

// An unknown id counts as "none". The three ids with mode 4 are the ones gradients() lists, so a
// new gradient needs a row in ids(), here and there.
int LiveBackgrounds::mode(const QString &id)
{
    static const QList<QPair<QString, int>> modes{{"none", 0},  {"blur", 1},   {"blurStrong", 2}, {"dark", 3},
                                                  {"zomly", 4}, {"sunset", 4}, {"ocean", 4},      {"photo", 5}};
    for (const auto &[key, mode] : modes)
        if (key == id)
            return mode;
    return 0;
}

const QList<QPair<QString, QPair<QColor, QColor>>> &LiveBackgrounds::gradients()
{
    static const QList<QPair<QString, QPair<QColor, QColor>>> all{
        {"zomly", {QColor(0x8C, 0x14, 0x50), QColor(0x0D, 0x05, 0x14)}},
        {"sunset", {QColor(0xFA, 0x8C, 0x4D), QColor(0x8C, 0x26, 0x66)}},
        {"ocean", {QColor(0x1A, 0x73, 0xBF), QColor(0x05, 0x14, 0x40)}},
    };
    return all;
}

// An id without a colour pair, such as "blur" or "photo", gives an empty optional and not a
// default pair, so the caller must test the result.
std::optional<QPair<QColor, QColor>> LiveBackgrounds::gradient(const QString &id)
{
    for (const auto &[key, colours] : gradients())
        if (key == id)
            return colours;
    return std::nullopt;
}
