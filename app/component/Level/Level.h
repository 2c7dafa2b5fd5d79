#pragma once
// Gifter levels: the level of a user record, its eleven tiers with their colours and privileges,
// and the top gifters list of a live.
#include <QColor>
#include <QJsonObject>
#include <QLinearGradient>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class Level
{
public:
    // The record's "level" with its fraction dropped; 0 for none, absent, null or not a number.
    static qint64 levelOf(const std::optional<QJsonObject> &user);

    // Refills `list` from the payload's "top" list and reports its count; nothing at all when
    // "top" is not a list.
    static void setTop(QList<QJsonObject> &list, const QJsonObject &payload,
                       const std::function<void(qint64)> &onCount);
};

// One privilege of a tier: a Material icon name and its translated text.
struct Perk
{
    QString icon;
    QString text;
    bool operator==(const Perk &) const = default;
};

// The badge gradients both level kinds paint, in object coordinates (0..1 of the painted box).
namespace LevelGradient {
// The top tiers' left-to-right sweep, gold to pink.
QLinearGradient sweep();
// A tier's pair, from the top-left corner to the bottom-right one.
QLinearGradient diagonal(const std::pair<QColor, QColor> &colors);
} // namespace LevelGradient

class GifterLevel
{
public:
    using Pair = std::pair<QColor, QColor>;

    static constexpr int kEntryShine = 35;
    static constexpr int kColouredName = 40;
    static constexpr int kPhotoFrame = 45;
    static constexpr int kExclusive = 50;

    static int tierOf(qint64 level);
    static QString rangeOf(int tier);
    static Pair colorsOf(qint64 level);
    // In object coordinates (0..1 of the painted box).
    static QLinearGradient gradientOf(qint64 level);
    static std::optional<QColor> nameColor(qint64 level);
    static QList<Perk> perksOf(int tier, qint64 entryLevel);
};
