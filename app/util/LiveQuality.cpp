/*
 * Turns a quality tier name and a table of bitrates into encoder settings. kbpsOf() builds the
 * table from JSON, filling gaps with defaults. videoSettings() and initialEncoding() then combine
 * its figures with a frame rate and a scale looked up by tier. Lookups give none for unknown
 * names, and the caller picks the fallback.
 */
#include "util/LiveQuality.h"

#include <QJsonObject>
#include <cmath>
#include <stdexcept>

std::optional<int> KbpsMap::value(const QString &key) const
{
    for (const auto &e : entries)
        if (e.first == key)
            return e.second;
    return std::nullopt;
}

// Changes an existing entry in place, so keys stay unique and their order, which text() shows,
// does not move.
void KbpsMap::set(const QString &key, int kbps)
{
    for (auto &e : entries)
        if (e.first == key) {
            e.second = kbps;
            return;
        }
    entries.append({key, kbps});
}

// Gives for example "{full: 1500, half: 500}"; LivePublisher::setQuality() compares this text to
// detect changes.
QString KbpsMap::text() const
{
    QStringList parts;
    for (const auto &e : entries)
        parts << e.first + QStringLiteral(": ") + QString::number(e.second);
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

// Anything but an object yields the defaults, and so does each missing key. A key that is present
// must hold a finite number, cut towards zero (1200.9 becomes 1200); null or text throws. Unknown
// keys are ignored.
KbpsMap LiveQuality::kbpsOf(const QJsonValue &value, int full)
{
    const QJsonObject m = value.isObject() ? value.toObject() : QJsonObject();
    const std::pair<const char *, int> defaults[] = {{"full", full}, {"half", 500}, {"quad", 300}, {"small", 120}, {"audio", audioKbps}};
    KbpsMap out;
    for (const auto &[key, fallback] : defaults) {
        const QJsonValue v = m.value(QLatin1String(key));
        if (v.isUndefined()) {
            out.entries.append({QLatin1String(key), fallback});
        } else if (v.isDouble() && std::isfinite(v.toDouble())) {
            out.entries.append({QLatin1String(key), int(std::trunc(v.toDouble()))});
        } else {
            throw std::invalid_argument("kbps value is not a number");
        }
    }
    return out;
}

std::optional<int> LiveQuality::frameRateOf(const QString &tier)
{
    if (tier == QLatin1String("full") || tier == QLatin1String("half"))
        return 30;
    if (tier == QLatin1String("quad"))
        return 24;
    if (tier == QLatin1String("small"))
        return 15;
    if (tier == QLatin1String("off"))
        return 1;
    return std::nullopt;
}

// Divides both sides of the picture: 720 by 1280 becomes about 540 by 960 at "half" and 360 by 640
// at "quad".
std::optional<double> LiveQuality::scaleOf(const QString &tier)
{
    if (tier == QLatin1String("full"))
        return 1.0;
    if (tier == QLatin1String("half"))
        return 1.333;
    if (tier == QLatin1String("quad"))
        return 2.0;
    if (tier == QLatin1String("small"))
        return 4.0;
    if (tier == QLatin1String("off"))
        return 8.0;
    return std::nullopt;
}

int LiveQuality::videoKbps(const QString &quality, const KbpsMap &kbps)
{
    // "off" borrows the "small" figure. A tier without an entry falls back to "full", and to 1500
    // if that is missing too.
    const QString key = quality == QLatin1String("off") ? QStringLiteral("small") : quality;
    if (auto v = kbps.value(key))
        return *v;
    return kbps.value(QStringLiteral("full")).value_or(1500);
}

VideoSettings LiveQuality::videoSettings(const QString &quality, bool video, const KbpsMap &kbps)
{
    const bool on = video && quality != QLatin1String("off");
    // Video that is off still gets a low bitrate, one frame per second and an eighth of each side.
    if (!on)
        return {offBitrate, 1, 8.0, QStringLiteral("balanced")};
    // The table holds kilobits and the encoder takes bits, so 500 becomes 500000. An unknown tier
    // gets the "small" rate and scale.
    return {videoKbps(quality, kbps) * 1000, frameRateOf(quality).value_or(15), scaleOf(quality).value_or(4.0),
            quality == QLatin1String("full") ? QStringLiteral("maintain-resolution") : QStringLiteral("balanced")};
}

VideoSettings LiveQuality::initialEncoding(const QString &quality, const KbpsMap &kbps)
{
    // Unlike videoSettings(), this ignores the tier's scale and starts at full size.
    return {videoKbps(quality, kbps) * 1000, frameRateOf(quality).value_or(30), 1.0, QStringLiteral("balanced")};
}
