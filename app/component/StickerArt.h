#pragma once
// The sticker sprites, drawn by code onto transparent canvases of fixed sizes. Until the designs are
// drawn, every sprite has its canvas and no picture: the bridge to the plug-in skips what it cannot get.
#include "util/LiveStickers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <optional>

class StickerArt
{
public:
    // Sprite id and canvas size, in the sprite list's order.
    static const QList<QPair<QString, QSize>> &sprites();
    static std::optional<QSize> canvas(const QString &id);
    // The sprite at its canvas size as straight RGBA, or nothing.
    static QCoro::Task<std::optional<SpriteImage>> rgba(QString id);
};
