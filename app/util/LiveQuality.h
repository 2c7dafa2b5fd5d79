#pragma once
// Stage quality tiers and the bit-rate map that turns a tier into encoder settings.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// kbit/s by key, always "full", "half", "quad", "small", "audio" in this order.
class KbpsMap
{
public:
    std::optional<int> value(const QString &key) const;
    void set(const QString &key, int kbps);
    QString text() const; // the map's text rendering, order included
    QList<std::pair<QString, int>> entries;
    bool operator==(const KbpsMap &) const = default;
};

// What one application of the encoder settings writes to the video encoding.
struct VideoSettings
{
    int maxBitrate;   // bit/s
    int maxFramerate;
    double scaleDownBy;
    QString degradation; // "maintain-resolution" or "balanced"
    bool operator==(const VideoSettings &) const = default;
};

class LiveQuality
{
public:
    // The video bit rate (kbit/s) of a tier: "off" reads the "small" rate.
    static int videoKbps(const QString &quality, const KbpsMap &kbps);
    // The settings of a tier; a picture that is off, or the tier "off", sends only a trickle.
    static VideoSettings videoSettings(const QString &quality, bool video, const KbpsMap &kbps);
    // The encoding a new connection starts with (30 frames per second outside the table).
    static VideoSettings initialEncoding(const QString &quality, const KbpsMap &kbps);
    static int audioBitrate(const KbpsMap &kbps) { return kbps.value(QStringLiteral("audio")).value_or(audioKbps) * 1000; }

    static inline const QStringList tiers{QStringLiteral("full"), QStringLiteral("half"), QStringLiteral("quad"), QStringLiteral("small"), QStringLiteral("off")};
    // A map is read; anything else counts as an empty map. A present value that is not a number throws.
    static KbpsMap kbpsOf(const QJsonValue &map, int full = 1500);
    // Maximum frame rate and scale-down factor of a tier; nullopt outside the table.
    static std::optional<int> frameRateOf(const QString &tier);
    static std::optional<double> scaleOf(const QString &tier);
    static constexpr int offBitrate = 30000; // bit/s
    static constexpr int audioKbps = 32;
};
