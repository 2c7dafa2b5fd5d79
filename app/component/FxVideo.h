#pragma once
// The live video view: the renderer's picture with the live's shared effects state drawn over it: the fit
// (cover or contain, with a dark gradient in the bands), the colour filter at full strength and emoji
// stickers on the shared face boxes. The renderer stays owned by its peer; this view only reads its frames.
#include "util/LiveFx.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace media {
class VideoRenderer;
}

// One emoji of the sticker layer, in the layer's coordinates.
struct StickerBox
{
    QString key; // "s0", "s1", ... over every face and row
    QString emoji;
    QRectF rect;
    double angle = 0; // degrees, positive clockwise
};

// The emoji stickers over the picture; pointer input passes through it.
class _Stickers : public QWidget
{
    Q_OBJECT
public:
    explicit _Stickers(QWidget *parent = nullptr);
    // The sticker ids viewers draw, in the emoji table's order.
    static QStringList ids();
    // The boxes for a box of size W x H and a video of vw x vh; none while the video size is 0.
    static QList<StickerBox> layout(const LiveFxState &fx, bool mirror, const QSizeF &box, const QSize &video);
    // Lays the boxes out again; boxes that stood elsewhere glide to their new place.
    void build(const LiveFxState &fx, bool mirror, const QSize &video);
    QStringList keys() const;
    // Where a box stands now (while it glides, between its old and new place).
    QRectF shownRect(const QString &key) const;
    std::optional<StickerBox> target(const QString &key) const;
    // Time source for the glide; tests step it by hand.
    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }
    static constexpr int glideMs = 180;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    struct Shown
    {
        StickerBox box;
        QRectF from;
        qint64 start = 0;
    };
    qint64 now() const;
    void placeBoxes();
    QHash<QString, Shown> m_boxes;
    QHash<QString, QWidget *> m_marks;
    QStringList m_order;
    QTimer m_tick;
    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
};

class FxVideo : public QWidget
{
    Q_OBJECT
public:
    FxVideo(media::VideoRenderer *renderer, const QString &fit = QStringLiteral("cover"), bool mirror = false,
            QWidget *parent = nullptr);
    FxVideo(media::VideoRenderer *renderer, const LiveFxState &fx, bool mirror, QWidget *parent = nullptr);
    ~FxVideo() override;
    void setRenderer(media::VideoRenderer *renderer);
    void setFit(const QString &fit);
    void setFx(const LiveFxState &fx);
    void setMirror(bool mirror);
    // A still picture shown while there is no renderer.
    void setPicture(const QImage &picture);
    media::VideoRenderer *renderer() const;
    QString fit() const { return m_fx.fit; }
    const LiveFxState &fx() const { return m_fx; }
    bool mirror() const { return m_mirror; }
    // The sticker layer, or null while the state has no sticker or no face.
    _Stickers *stickers() const;
    // Where a picture of that size lands in the box for the fit.
    static QRectF placed(const QSizeF &picture, const QRectF &box, const QString &fit);
    // The frame scaled to the shown size, cut to the visible part of it, mirrored when asked and coloured by
    // the filter's full matrix.
    static QImage filtered(const QImage &frame, const QSize &shown, const QRect &visible, const QString &filter,
                           bool mirror = false);
    // How many times a frame was filtered (each new frame once, not every paint).
    int filteredCount() const { return m_filteredCount; }
    // A view asked to repaint that the screen has not painted for this long (covered by an opaque sheet,
    // its window not exposed) stops asking its renderer for pictures; its next paint asks again.
    static constexpr int kUnpaintedMs = 500;
    bool covered() const { return m_covered; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void init();
    // Tells the renderer the box its picture is shown in while this view is visible.
    void announce();
    QImage frame() const;
    QSize videoSize() const;
    void restack();
    QPointer<media::VideoRenderer> m_renderer;
    LiveFxState m_fx;
    bool m_mirror;
    QImage m_picture;
    QTimer m_poll;
    quint64 m_lastFrames = 0;
    QSize m_lastVideo;
    // The last frame as shown: filtered once at the shown size.
    QImage m_shown;
    QRect m_shownPart; // the part of m_shown that is drawn
    QString m_shownKey;
    int m_filteredCount = 0;
    bool m_covered = false;
    bool m_awaitingPaint = false;
    QElapsedTimer m_repaintAsked;
    _Stickers *m_stickers = nullptr;
};
