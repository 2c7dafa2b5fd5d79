/*
 * Paints the ground that short videos stand on and the round buttons beside them. A cover address
 * given to the backdrop is fetched asynchronously. The next paint then scales it down, blurs it
 * through a shared cache and composes it with the stage colours into one image, which later paints
 * copy until its key changes. The theme wrapper instead pushes a palette into its child through
 * Qt's palette and a brightness property. Both button kinds keep their look and tap handler in a
 * parameter struct that is replaced whole, and ask for a new layout when a label appears or
 * disappears.
 */
#include "activity/videos/Stage.h"

#include "component/Ui/Blur.h"
#include "component/VideoControls/VideoState.h"
#include "util/FileCache.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// StageWorld

StageWorld::StageWorld(const ZomlyPalette *palette, QWidget *child, QWidget *parent)
    : UiView(parent), m_palette(palette)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
    // With a palette of its own the world ignores theme changes. The pointer is kept rather than
    // copied, so that palette must outlive this view.
    if (!m_palette)
        connect(&AppTheme::instance(), &AppTheme::changed, this, &StageWorld::_apply);
    _apply();
}

const ZomlyPalette &StageWorld::worldPalette() const { return m_palette ? *m_palette : AppTheme::instance().palette(); }

void StageWorld::_rebuild() { _apply(); }

void StageWorld::_apply()
{
    const ZomlyPalette &pal = worldPalette();
    setProperty("zomly.brightness", pal.isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    QPalette qp = ZomlyTheme::of(pal).palette;
    qp.setColor(QPalette::WindowText, pal.text);
    qp.setColor(QPalette::Text, pal.text);
    setPalette(qp);
    update();
}

// VideoAmbient

namespace {

struct Blurred
{
    QImage image;
};

QCache<QString, Blurred> &blurredPictures()
{
    // Holds 24 pictures, as an entry costs 1 by default. The cache owns what is inserted and
    // deletes the least recently used entry when it is full.
    static QCache<QString, Blurred> cache(24);
    return cache;
}

int g_blurs = 0;

// The cover enlarged about the centre and blurred, made small: sigma 70 at full size is the same blur
// at a fraction of it, and the backdrop is drawn scaled up with smoothing.
QImage blurredCover(const QString &url, const QImage &picture, QSize size)
{
    // The palette is left out of the key because its colours are laid over the blurred picture
    // later, so a theme change does not blur again.
    const QString key = url + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    if (Blurred *hit = blurredPictures().object(key))
        return hit->image;
    // The longer side is brought down to 160 and smaller boxes keep their size. For 1280x720, k is
    // 0.125, the canvas is 160x90 and the blur below gets 70 * 0.125 = 8.75, rounded to 9.
    const double k = std::min(1.0, 160.0 / std::max(1, std::max(size.width(), size.height())));
    const QSize small(std::max(1, int(std::lround(size.width() * k))), std::max(1, int(std::lround(size.height() * k))));
    QImage canvas(small, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before blurImage works on the canvas.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Cover: fill the box, crop the overflow, then 1.3 times about the centre.
        const QSizeF pic = picture.size();
        // The larger ratio fills both sides. A 1080x1920 cover on a 160x90 canvas gives 160/1080 *
        // 1.3 = 0.193, so it is drawn about 208x370 from (-24, -140). An empty picture would
        // divide by zero, so callers check for that first.
        const double s = std::max(small.width() / pic.width(), small.height() / pic.height()) * VideoAmbient::zoom;
        const QSizeF drawn = pic * s;
        p.drawImage(QRectF(QPointF((small.width() - drawn.width()) / 2, (small.height() - drawn.height()) / 2), drawn),
                    picture);
    }
    blurImage(canvas, std::max(1, int(std::lround(VideoAmbient::sigma * k))));
    blurredPictures().insert(key, new Blurred{canvas});
    ++g_blurs;
    return canvas;
}

} // namespace

VideoAmbient::VideoAmbient(const QString &url, QWidget *parent) : UiView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUrl(url);
}

int VideoAmbient::blurs() { return g_blurs; }

void VideoAmbient::setUrl(const QString &url)
{
    // An address whose picture is still absent goes through again, so setting the same one retries
    // a cover that failed.
    if (url == m_url && (!m_picture.isNull() || url.isEmpty()))
        return;
    m_url = url;
    // The old picture goes together with its address: the blur cache is keyed by m_url, and a
    // picture left over from another address would be stored under the wrong key.
    m_picture = QImage();
    update();
    if (!url.isEmpty())
        _load(url);
}

// Takes the address by value, because the coroutine goes on after the caller's string may be gone.
QCoro::Task<void> VideoAmbient::_load(QString url)
{
    QPointer<VideoAmbient> self(this);
    QImage image;
    try {
        auto loading = FileCache::cachedImage(url).load();
        image = co_await std::move(loading);
    } catch (...) {
        co_return; // a cover that fails to load leaves the plain background
    }
    // During the wait the view may have been destroyed or given another address; a late picture
    // must not replace the newer one.
    if (!self || self->m_url != url)
        co_return;
    m_picture = image;
    update();
}

static QColor backdropBg()
{
    const ZomlyPalette &pal = stagePalette();
    return pal.isDark() ? pal.bg : QColor(Qt::white);
}

// Covers whatever paintBackdrop() draws from. The image's cacheKey() stands for the picture, so a
// cover that arrives late changes the key even though the address did not.
size_t VideoAmbient::backdropKey() const
{
    const ZomlyPalette &pal = stagePalette();
    const QColor bg = backdropBg();
    return qHashMulti(0, bg.rgba(), pal.isDark(), width(), height(), devicePixelRatioF(), m_picture.cacheKey());
}

void VideoAmbient::paintBackdrop(QPainter &painter)
{
    const ZomlyPalette &pal = stagePalette();
    const QColor bg = backdropBg();
    const double dpr = devicePixelRatioF();
    // Whatever lies over the backdrop (a playing video's card) repaints it every frame, and it changes only with
    // its picture, size and palette: composed once, then copied where it is exposed.
    if (const size_t key = backdropKey(); m_backdrop.isNull() || m_backdropKey != key) {
        // Sized in device pixels, while the ratio set next lets the painter below work in view
        // coordinates: 800x600 at 1.5 makes a 1200x900 image. No alpha is needed because the
        // background fills it first.
        m_backdrop = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        m_backdrop.setDevicePixelRatio(dpr);
        m_backdropKey = key;
        QPainter p(&m_backdrop);
        const QRectF box(QPointF(0, 0), QSizeF(size()));
        p.fillRect(box, bg);
        if (!m_picture.isNull() && width() > 0 && height() > 0) {
            const QImage blurred = blurredCover(m_url, m_picture, size());
            p.save();
            p.setOpacity(pal.isDark() ? 0.5 : 0.32);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, blurred);
            p.restore();
        }
        // In a 1000x600 view the radius is 540: the middle stays clear up to 189, then the
        // background thickens to 92% at 540. Beyond the radius the last colour continues, so the
        // corners keep that 92%.
        QRadialGradient vignette(box.center(), 0.9 * std::min(width(), height()));
        QColor edge = bg;
        edge.setAlphaF(0.92);
        QColor clear = bg;
        clear.setAlpha(0);
        vignette.setColorAt(0, clear);
        vignette.setColorAt(0.35, clear);
        vignette.setColorAt(1, edge);
        p.fillRect(box, vignette);
    }
    painter.drawImage(QPointF(0, 0), m_backdrop);
}

void VideoAmbient::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBackdrop(p);
}

// RoundAction

RoundAction::RoundAction(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(m_p.tooltip);
    setAccessibleName(m_p.tooltip);
}

void RoundAction::setParams(Params p)
{
    // The size depends on whether there is a label, not on its text, so a changed count repaints
    // without a new layout.
    const bool resized = p.label.has_value() != m_p.label.has_value();
    m_p = std::move(p);
    setToolTip(m_p.tooltip);
    setAccessibleName(m_p.tooltip);
    if (resized)
        updateGeometry();
    update();
}

void RoundAction::setScale(double scale)
{
    // The lower bound also keeps paintEvent() from dividing by zero.
    scale = std::clamp(scale, 0.1, 1.0);
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

QSize RoundAction::sizeHint() const
{
    // 48 of circle, 4 of gap and 17 of text. A labelled action is 64x69, and at scale 0.5 it asks
    // for 32x35.
    const QSizeF natural(64, m_p.label ? 48 + 4 + 17 : 48);
    return (natural * m_scale).toSize();
}

void RoundAction::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at the natural size in scaled coordinates.
    p.scale(m_scale, m_scale);
    // The view's size is taken back to natural units, since the painter is already scaled.
    const double width = this->width() / m_scale;
    const double height = this->height() / m_scale;
    const QRectF circle((width - 48) / 2.0, 0, 48, 48);
    QColor fill = pal.isDark() ? QColor(255, 255, 255, m_hover ? 40 : 22) : QColor(255, 255, 255, m_hover ? 255 : 230);
    if (!pal.isDark())
        Ui::paintShadow(p, circle, 24, QColor(0, 0, 0, 30), {0, 2}, 6);
    p.setPen(QPen(pal.isDark() ? QColor(255, 255, 255, 46) : QColor(Qt::white), 1));
    p.setBrush(fill);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    p.save();
    // Flips about the circle's centre: with the centre at 32, a point at 20 lands on 44. The
    // restore below comes before the label, so the text is not mirrored.
    if (m_p.mirror) {
        p.translate(circle.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    Ui::paintIcon(p, circle, m_p.icon, m_p.color.value_or(pal.text), 23);
    p.restore();
    if (m_p.label) {
        // One line that shrinks to fit the 64 of width.
        QFont f = ZomlyTheme::font(12, 700);
        const double w = QFontMetricsF(f).horizontalAdvance(*m_p.label);
        // A label 80 wide in a width of 64 gets int(12 * 64 / 80) = 9 pixels. Below 7 it stops
        // shrinking and may overflow.
        if (w > width)
            f.setPixelSize(std::max(7, int(12.0 * width / w)));
        p.setFont(f);
        p.setPen(pal.muted);
        p.drawText(QRectF(0, 52, width, height - 52), Qt::AlignHCenter | Qt::AlignTop, *m_p.label);
    }
}

void RoundAction::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing outside the view cancels the tap, and an action without a handler ignores it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_p.onTap)
        m_p.onTap();
}

void RoundAction::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void RoundAction::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// SideButton

SideButton::SideButton(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SideButton::setParams(Params p)
{
    const bool resized = p.label.has_value() != m_p.label.has_value();
    m_p = std::move(p);
    if (resized)
        updateGeometry();
    update();
}

QSize SideButton::sizeHint() const { return {56, m_p.label ? 40 + 18 : 40}; }

void SideButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - 40) / 2.0, 0, 40, 40);
    p.save();
    // The flip is undone before the label is drawn, and the shadow offsets are symmetric sideways,
    // so a mirrored icon keeps the same shadow.
    if (m_p.mirror) {
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    // The shadow keeps a white icon readable on a bright video.
    for (const QPointF off : {QPointF(0, 1.5), QPointF(0.8, 1), QPointF(-0.8, 1)})
        Ui::paintIcon(p, box.translated(off), m_p.icon, QColor(0, 0, 0, 70), 34);
    Ui::paintIcon(p, box, m_p.icon, m_p.color, 34);
    p.restore();
    if (m_p.label) {
        const QFont f = ZomlyTheme::font(12, 700);
        const QRectF text(0, 42, width(), height() - 42);
        Ui::paintText(p, text.translated(0, 1), *m_p.label, f, QColor(0, 0, 0, 120), Qt::AlignHCenter | Qt::AlignTop);
        Ui::paintText(p, text, *m_p.label, f, Qt::white, Qt::AlignHCenter | Qt::AlignTop);
    }
}

void SideButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_p.onTap)
        m_p.onTap();
}
