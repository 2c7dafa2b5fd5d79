/*
 * Paints a round picture, or initials while there is none, inside an optional ring. setParams
 * works out the request URL, shows a cached image at once or starts _load, and PicturePlayer then
 * signals repaints as frames change. m_loading holds the URL wanted now and ties the two together:
 * a download that ends after it has changed is dropped.
 */
#include "component/Ui/Avatar.h"

#include "util/FileCache.h"
#include "component/PicturePlayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

Avatar::Avatar(Params p, QWidget *parent) : UiView(parent), m_picture(new PicturePlayer(this))
{
    connect(m_picture, &PicturePlayer::frameChanged, this, qOverload<>(&QWidget::update));
    setParams(std::move(p));
}

void Avatar::setParams(Params p)
{
    m_p = std::move(p);
    // m_p must be assigned first, as sizeHint and requestUrl both read it.
    setFixedSize(sizeHint());
    const QString url = requestUrl();
    if (url.isEmpty()) {
        m_picture->clear();
        // Emptying this also makes a download still under way fail the comparison in _load.
        m_loading.clear();
    } else if (url != m_loading) {
        m_picture->clear();
        m_loading = url;
        if (auto hit = CachedImage(url).peek())
            m_picture->show({*hit, {}});
        else
            _load(url);
    }
    update();
}

bool Avatar::hasPicture() const { return !m_picture->frame().isNull(); }

QImage Avatar::shownImage() const { return m_picture->frame(); }

bool Avatar::animating() const { return m_picture->running(); }

QString Avatar::initials() const { return Ui::initialsOf(m_p.nickname); }

QSize Avatar::sizeHint() const
{
    const int s = int(std::ceil(m_p.size));
    return {s, s};
}

// With size 40, ring 2.5 and gap 2 this is 40 - 5 - 4 = 31; a tight avatar has no gap and gets 35.
double Avatar::pictureDiameter() const
{
    double d = m_p.size;
    if (m_p.ring > 0) {
        d -= 2 * m_p.ring;
        if (!m_p.tight && m_p.gap > 0)
            d -= 2 * m_p.gap;
    }
    return std::max(0.0, d);
}

QString Avatar::requestUrl() const
{
    if (m_p.pictureUrl.isEmpty())
        return {};
    const double ratio = screen() ? screen()->devicePixelRatio() : 2.0;
    // Asks for device pixels: size 40 on a screen of ratio 2 requests 80. A ratio of zero or less
    // falls back to 2.
    return FileCache::cachedImage(m_p.pictureUrl, m_p.size * (ratio > 0 ? ratio : 2.0)).url();
}

QCoro::Task<void> Avatar::_load(QString url)
{
    QPointer<Avatar> self(this);
    Picture picture;
    try {
        picture = co_await CachedImage(url).picture();
    } catch (...) {
        co_return; // initials stay
    }
    // The avatar may have been destroyed or given another picture during the wait, so the guarded
    // pointer is tested before its members are touched.
    if (!self || self->m_loading != url)
        co_return;
    self->m_picture->show(picture);
    self->update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage &image = m_picture->frame();
    // Combines the values the drawing below depends on, including the frame's cache key. A new
    // input to the drawing belongs here too.
    const quint64 key = qHashMulti(0, image.cacheKey(), pal.bg.rgba(), pal.bg2.rgba(), pal.yellow.rgba(), initials(), m_p.size,
                                   m_p.ring, m_p.gap, m_p.tight);
    m_kept.paint(p, this, key, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        const QRectF outer(0, 0, m_p.size, m_p.size);
        QRectF inner = outer;
        if (m_p.ring > 0) {
            // The ring is made of stacked discs, not strokes: gradient, then background for the
            // gap, then the picture's disc.
            p.setBrush(ZomlyPalette::liveGradient.over(outer));
            p.drawEllipse(outer);
            inner = outer.adjusted(m_p.ring, m_p.ring, -m_p.ring, -m_p.ring);
            if (!m_p.tight && m_p.gap > 0) {
                p.setBrush(pal.bg);
                p.drawEllipse(inner);
                inner = inner.adjusted(m_p.gap, m_p.gap, -m_p.gap, -m_p.gap);
            }
        }
        p.setBrush(pal.bg2);
        p.drawEllipse(inner);
        if (!image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(inner);
            p.setClipPath(clip);
            // Cover: fill the circle, cut the longer side.
            const QSizeF img = image.size();
            // The larger ratio leaves no part of the circle empty. A 200 by 100 picture in a
            // circle of 31 gives 0.31, so a 100 by 100 square starting at x 50 is drawn.
            const double scale = std::max(inner.width() / img.width(), inner.height() / img.height());
            const QSizeF shown(inner.width() / scale, inner.height() / scale);
            const QRectF src((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(),
                             shown.height());
            p.drawImage(inner, image, src);
            return;
        }
        p.setFont(ZomlyTheme::font(0.34 * m_p.size, 800));
        p.setPen(pal.yellow);
        p.drawText(inner, Qt::AlignCenter, initials());
    });
}
