/*
 * Turns a JSON field into display text, trying string first and then number, with anything else
 * giving none.
 */
#include "component/LiveParts/LiveText.h"

#include "util/Json.h"

#include <QLocale>
#include <cmath>

std::optional<QString> LiveParts::textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    const auto d = Json::number(v);
    if (!d)
        return std::nullopt;
    // Below 9.2e18 the cast fits a qint64, so 12.0 gives "12".
    if (std::trunc(*d) == *d && std::abs(*d) < 9.2e18)
        return QString::number(v.toInteger(static_cast<qint64>(*d)));
    return QString::number(*d, 'g', QLocale::FloatingPointShortest);
}
