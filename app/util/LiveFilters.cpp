#include "util/LiveFilters.h"

#include "util/I18n.h"

#include <algorithm>
#include <cmath>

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

} // namespace

const ColorMatrix &LiveFilters::identity()
{
    static const ColorMatrix m = rows({1, 0, 0, 0, 0,
                                       0, 1, 0, 0, 0,
                                       0, 0, 1, 0, 0,
                                       0, 0, 0, 1, 0});
    return m;
}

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
    if (!m || !(amount > 0))
        return std::nullopt;
    const double t = std::min(amount, 1.0);
    const ColorMatrix &I = identity();
    ColorMatrix out{};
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
    // The matrix works on straight colours.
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

std::optional<QPair<QColor, QColor>> LiveBackgrounds::gradient(const QString &id)
{
    for (const auto &[key, colours] : gradients())
        if (key == id)
            return colours;
    return std::nullopt;
}
