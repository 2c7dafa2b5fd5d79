#pragma once
// The face stickers a broadcaster can wear and, for each, where its sprites go: placement rows that travel
// to the effects plug-in as they stand, each with its sprite's width-to-height ratio "a" added.
#include <engine/EncodableValue.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One placement row: a sprite on each face, or over the whole picture ("anchor" "screen"); an animated
// row ("anim") moves n copies over a w x h area in cycles of p seconds.
struct StickerRow
{
    QString img;
    QString anim;   // empty: one still sprite
    QString anchor; // "screen", or empty: on each face
    double x = 0.5;
    double y = 0.5;
    std::optional<double> w, h;
    double s = 0.5;
    std::optional<int> n;
    std::optional<double> p;

    // The row as the plug-in reads it: "n" an integer, every other number a double.
    engine::EncodableMap toMap() const;
};

// A sprite rasterised to straight RGBA, rows from the top without padding.
struct SpriteImage
{
    int width = 0;
    int height = 0;
    QByteArray rgba;
};

// The sprites' drawings live with the screens' drawn parts; they register themselves here.
struct SpriteArt
{
    std::function<std::optional<QSize>(const QString &sprite)> canvas;
    std::function<QCoro::Task<std::optional<SpriteImage>>(QString sprite)> rgba;
};

class LiveStickers
{
public:
    // The seventeen ids in the panel's order, "none" first.
    static const QStringList &ids();
    // Translated; "Sem figurinha" for "none" and any id outside the list.
    static QString label(const QString &id);
    // "🚫" for every id without an icon of its own.
    static QString icon(const QString &id);
    static bool animated(const QString &id);
    static const QList<StickerRow> &rows(const QString &id);
    // The distinct sprite ids of the rows, in row order.
    static QStringList sprites(const QString &id);
    // One map a row, with "a" added: the sprite canvas' width over its height, 1.0 for an unknown sprite.
    static engine::EncodableList entries(const QString &id);
    static double aspect(const QString &sprite);

    static void setArt(SpriteArt art);
    static const SpriteArt &art();
};
