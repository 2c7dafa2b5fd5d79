#pragma once
// The live video view: the renderer's picture drawn with the live's fit (cover or contain), mirrored
// when asked. The renderer stays owned by its peer; this view only reads its frames.
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace media {
class VideoRenderer;
}

class FxVideo : public QWidget
{
    Q_OBJECT
public:
    FxVideo(media::VideoRenderer *renderer, const QString &fit = QStringLiteral("cover"), bool mirror = false,
            QWidget *parent = nullptr);
    void setRenderer(media::VideoRenderer *renderer);
    void setFit(const QString &fit);
    void setMirror(bool mirror);
    media::VideoRenderer *renderer() const;
    QString fit() const { return m_fit; }
    bool mirror() const { return m_mirror; }
    // Where a picture of that size lands in the box for the fit.
    static QRectF placed(const QSizeF &picture, const QRectF &box, const QString &fit);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPointer<media::VideoRenderer> m_renderer;
    QString m_fit;
    bool m_mirror;
    QTimer m_poll;
    quint64 m_lastFrames = 0;
};
