/*
 * Turns the shared effects state into JSON objects and back, and any JSON value into text. Reading
 * starts from default-constructed objects and overwrites just the keys that hold a value, so a
 * partial map still gives a full state. Writing rounds the face numbers, so a state that is read
 * back can differ slightly from the one written.
 */
#include "util/LiveFx.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace {

// The text of the key's value; the fallback when it is missing or null.
QString textOr(const QJsonObject &map, QStringView key, const QString &fallback)
{
    const QJsonValue v = map.value(key);
    return v.isUndefined() || v.isNull() ? fallback : LiveFx::text(v);
}

double rounded(double v, int decimals)
{
    return QString::number(v, 'f', decimals).toDouble();
}

} // namespace

QString LiveFx::text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // A whole number takes the integer path, so 3.0 gives "3" and a large one gets no
        // exponent. The bound lies just under 2^53 (about 9.007e15), so the cast to qint64 stays
        // in range and exact.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined both end here. textOr tests for them first, so the word "null" does not
    // replace a default.
    default:
        return QStringLiteral("null");
    }
}

std::optional<FaceBox> FaceBox::fromMap(const QJsonObject &map)
{
    FaceBox f;
    const std::pair<const char *, double *> fields[] = {{"x", &f.x}, {"y", &f.y}, {"w", &f.w},
                                                        {"h", &f.h}, {"roll", &f.roll}, {"yaw", &f.yaw}};
    for (const auto &[key, out] : fields) {
        const QJsonValue v = map.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isDouble())
            return std::nullopt;
        *out = v.toDouble();
    }
    return f;
}

QJsonObject FaceBox::toMap() const
{
    QJsonObject m;
    m.insert(QStringLiteral("x"), rounded(x, 4));
    m.insert(QStringLiteral("y"), rounded(y, 4));
    m.insert(QStringLiteral("w"), rounded(w, 4));
    m.insert(QStringLiteral("h"), rounded(h, 4));
    m.insert(QStringLiteral("roll"), rounded(roll, 1));
    return m;
}

std::optional<LiveFxState> LiveFxState::fromMap(const std::optional<QJsonObject> &map)
{
    LiveFxState fx;
    // No map at all is valid input and gives the default state; nullopt is kept for a map that
    // cannot be read.
    if (!map)
        return fx;
    fx.filter = textOr(*map, u"filter", fx.filter);
    fx.sticker = textOr(*map, u"sticker", fx.sticker);
    fx.fit = textOr(*map, u"fit", fx.fit);
    const QJsonValue faces = map->value(u"faces");
    if (faces.isUndefined() || faces.isNull())
        return fx;
    if (!faces.isArray())
        return std::nullopt;
    for (const QJsonValue &item : faces.toArray()) {
        // An entry of another kind is dropped and the reading goes on, unlike a bad number inside
        // a face object, which rejects the whole state.
        if (!item.isObject())
            continue;
        const std::optional<FaceBox> face = FaceBox::fromMap(item.toObject());
        if (!face)
            return std::nullopt;
        fx.faces.append(*face);
    }
    return fx;
}

QJsonObject LiveFxState::toMap() const
{
    QJsonArray list;
    for (const FaceBox &f : faces)
        list.append(f.toMap());
    QJsonObject m;
    m.insert(QStringLiteral("filter"), filter);
    m.insert(QStringLiteral("sticker"), sticker);
    m.insert(QStringLiteral("fit"), fit);
    m.insert(QStringLiteral("faces"), list);
    return m;
}
