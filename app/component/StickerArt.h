#pragma once
// The sticker sprites, drawn by code onto transparent canvases of fixed sizes: rasterised as straight RGBA
// for the effects plug-in, and painted scaled down as the panel's sticker icons.
#include "util/LiveStickers.h"

#include <QBrush>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

class StickerArt
{
public:
    // Draws a design into (0, 0)-(size) of the painter's current coordinates.
    using Painter = std::function<void(QPainter &p, const QSizeF &size)>;

    // Sprite id and canvas size, in the sprite list's order.
    static const QList<QPair<QString, QSize>> &sprites();
    static std::optional<QSize> canvas(const QString &id);
    static Painter painter(const QString &id);
    // The sprite at its canvas size as straight RGBA, or nothing for an unknown id.
    static QCoro::Task<std::optional<SpriteImage>> rgba(QString id);
    // The same, synchronously: what rgba hands back.
    static std::optional<SpriteImage> rasterise(const QString &id);
    // The design fitted and centred in a box of that size, as the panel's icon shows it.
    static void preview(QPainter &p, const QString &id, const QSizeF &box);

    // How a shape is painted.
    struct Paint
    {
        enum Kind { fill, stroke, glow } kind = fill;
        QBrush brush;
        double width = 0; // stroke width, or the outline width of a glow drawn as an outline
        double sigma = 0;
    };
    static Paint _fill(const QColor &c);
    static Paint _stroke(const QColor &c, double width);
    static Paint _glow(const QColor &c, double sigma);
    // Points are relative to the rectangle: (-1, -1) its top-left, (0, 0) its centre, (1, 1) its bottom-right.
    static Paint _grad(const QRectF &r, const QList<QColor> &colours, QPointF begin = {0, -1}, QPointF end = {0, 1});
    static Paint _radial(const QRectF &r, const QList<QColor> &colours, QPointF centre = {0, 0}, double radius = 0.5);
    static void draw(QPainter &p, const QPainterPath &path, const Paint &paint);

    static void _shine(QPainter &p, QPointF centre, double w, double h, double opacity = 0.55);
    static QPainterPath _heartPath(const QRectF &r);
    static QPainterPath _starPath(QPointF centre);
};

// A sticker's icon: the sprite fitted into a square, redrawn only when the sprite changes.
class StickerArtIcon : public QWidget
{
    Q_OBJECT
public:
    StickerArtIcon(const QString &img, int size, QWidget *parent = nullptr);
    void setSprite(const QString &img);
    QString sprite() const { return m_img; }
    // How many times the picture was drawn (not shown) since the icon was made.
    int drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_img;
    QImage m_cache;
    QString m_cachedFor;
    bool m_cacheValid = false;
    int m_drawn = 0;
};
