/*
 * Repaints a view's picture only when its key, pixel size or pixel ratio changes, and otherwise
 * copies the kept one.
 */
#include "component/Ui/KeptPaint.h"

#include <QPainter>
#include <QWidget>

void KeptPaint::paint(QPainter &p, const QWidget *w, quint64 key, const std::function<void(QPainter &)> &draw)
{
    const qreal dpr = w->devicePixelRatioF();
    const QSize pixels = (QSizeF(w->size()) * dpr).toSize();
    if (m_picture.isNull() || m_key != key || m_picture.size() != pixels || m_picture.devicePixelRatio() != dpr) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // An empty view or a failed allocation gives a null image, so the drawing goes straight to
        // the target.
        if (m_picture.isNull())
            return draw(p);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter q(&m_picture);
        q.setRenderHints(p.renderHints());
        q.setFont(p.font());
        draw(q);
        m_key = key;
    }
    p.drawImage(QPointF(0, 0), m_picture);
}
