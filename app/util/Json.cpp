/*
 * Reads JSON values by strict kind and builds small JSON bodies. The one-value readers return an
 * optional that is empty for the wrong kind, and the key versions look the key up, call those
 * readers and put the fallback in place of an empty result. A missing key yields an undefined
 * value, which takes the same path as a wrong kind.
 */
#include "util/Json.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace Json {

std::optional<QString> str(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<double> number(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // A QJsonValue built in code can hold infinity or NaN, so the kind check alone is not enough.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> integer(const QJsonValue &v)
{
    const auto d = number(v);
    if (!d)
        return std::nullopt;
    // Cuts toward zero: 12.9 gives 12 and -2.7 gives -2.
    const double t = std::trunc(*d);
    // Out-of-range numbers saturate rather than invoke undefined conversion.
    if (t >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    // Qt keeps integers exactly when the document held them as integers.
    if (std::abs(t) >= 9007199254740992.0)
        return v.toInteger(static_cast<qint64>(t));
    // Below 2^53 in size a double holds every integer exactly, so the cast loses nothing.
    return static_cast<qint64>(t);
}

std::optional<QJsonObject> map(const QJsonValue &v)
{
    if (v.isObject())
        return v.toObject();
    return std::nullopt;
}

std::optional<QJsonArray> list(const QJsonValue &v)
{
    if (v.isArray())
        return v.toArray();
    return std::nullopt;
}

QString str(const QJsonObject &o, QStringView key, const QString &fallback)
{
    return str(o.value(key)).value_or(fallback);
}

qint64 integer(const QJsonObject &o, QStringView key, qint64 fallback)
{
    return integer(o.value(key)).value_or(fallback);
}

double number(const QJsonObject &o, QStringView key, double fallback)
{
    return number(o.value(key)).value_or(fallback);
}

bool isTrue(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return v.isBool() && v.toBool();
}

QJsonObject map(const QJsonObject &o, QStringView key) { return map(o.value(key)).value_or(QJsonObject{}); }

QJsonArray list(const QJsonObject &o, QStringView key) { return list(o.value(key)).value_or(QJsonArray{}); }

bool has(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

QList<QJsonObject> maps(const QJsonArray &a)
{
    QList<QJsonObject> out;
    out.reserve(a.size());
    for (const QJsonValue &v : a)
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

std::optional<qint64> integerOrText(const QJsonValue &v)
{
    if (v.isString()) {
        bool ok = false;
        // Spaces around the digits are allowed, but the text must be a whole number in range: " 12
        // " gives 12, while "12.9" gives none even though the JSON number 12.9 gives 12.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    return integer(v);
}

QJsonObject kv(const char *key, const QJsonValue &value)
{
    QJsonObject o;
    o.insert(QLatin1String(key), value);
    return o;
}

QJsonObject kv(const char *k1, const QJsonValue &v1, const char *k2, const QJsonValue &v2)
{
    QJsonObject o = kv(k1, v1);
    // If both keys are equal, the second value replaces the first.
    o.insert(QLatin1String(k2), v2);
    return o;
}

QByteArray ordered(const Pairs &pairs)
{
    // Each key and value written by QJsonDocument inside a one-element list, the brackets taken off.
    auto inner = [](const QJsonValue &v) {
        // Going through a list lets QJsonDocument do the quoting and escaping for bare values: the
        // text a becomes ["a"] and then "a".
        const QByteArray list = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return list.mid(1, list.size() - 2);
    };
    // The pairs b = 1 and a = "x" come out as {"b":1,"a":"x"}. A repeated key is written each time
    // it occurs.
    QByteArray out("{");
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (i)
            out += ',';
        out += inner(pairs.at(i).first) + ':' + inner(pairs.at(i).second);
    }
    return out + '}';
}

} // namespace Json
