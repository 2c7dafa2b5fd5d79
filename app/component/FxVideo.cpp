#include "component/FxVideo.h"

#include <media/Media.h>

#include <QPainter>

FxVideo::FxVideo(media::VideoRenderer *renderer, const QString &fit, bool mirror, QWidget *parent)
    : QWidget(parent), m_renderer(renderer), m_fit(fit), m_mirror(mirror)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Frames arrive on the renderer; repaint when a new one came in.
    m_poll.setInterval(33);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_renderer && m_renderer->frames() != m_lastFrames) {
            m_lastFrames = m_renderer->frames();
            update();
        }
    });
    m_poll.start();
}

void FxVideo::setRenderer(media::VideoRenderer *renderer)
{
    if (renderer == m_renderer)
        return;
    m_renderer = renderer;
    update();
}

void FxVideo::setFit(const QString &fit)
{
    m_fit = fit;
    update();
}

void FxVideo::setMirror(bool mirror)
{
    m_mirror = mirror;
    update();
}

QRectF FxVideo::placed(const QSizeF &picture, const QRectF &box, const QString &fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return box;
    QSizeF s = picture.scaled(box.size(), fit == u"contain" ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

void FxVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_renderer)
        return;
    const QImage frame = m_renderer->lastFrame();
    if (frame.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = placed(frame.size(), rect(), m_fit);
    if (m_mirror) {
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.setClipRect(rect());
    p.drawImage(target, frame);
}

media::VideoRenderer *FxVideo::renderer() const { return m_renderer.data(); }
