/*
 * Draws a live picture scaled, cut and coloured to its box, with emoji stickers gliding over it in
 * a child layer. A timer in FxVideo compares the renderer's frame count and asks for a repaint
 * when it changed; paintEvent prepares the picture once per frame and geometry and reuses it for
 * later paints. Changes to the fit, effects, size or renderer go through announce, which tells the
 * renderer the box in use, and restack, which lays the stickers out again. The layer and the
 * picture compute their placement separately, so both must follow the same fit rule.
 */
#include "component/FxVideo.h"

#include "util/LiveFilters.h"

#include <media/Media.h>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>

namespace {

struct EmojiRow
{
    const char *emoji;
    double x, y, size;
};

struct EmojiSticker
{
    const char *id;
    QList<EmojiRow> rows;
};

// What viewers draw for a sticker: emoji centred at (x, y) of the face box, size a fraction of its width.
const QList<EmojiSticker> &emojiTable()
{
    static const QList<EmojiSticker> table{
        {"glasses", {{"\U0001F576\uFE0F", 0.5, 0.42, 1.0}}},
        {"crown", {{"\U0001F451", 0.5, -0.14, 0.8}}},
        {"clown", {{"\U0001F534", 0.5, 0.64, 0.24}}},
        {"hearts", {{"\U0001F495", 0.2, 0.7, 0.28}, {"\U0001F495", 0.8, 0.7, 0.28}}},
        {"stars", {{"\u2728", 0.08, -0.02, 0.32}, {"\u2728", 0.5, -0.22, 0.36}, {"\u2728", 0.92, -0.02, 0.32}}},
        {"bow", {{"\U0001F380", 0.5, -0.16, 0.55}}},
        {"flowers", {{"\U0001F338", 0.12, -0.06, 0.3}, {"\U0001F33C", 0.5, -0.2, 0.34}, {"\U0001F338", 0.88, -0.06, 0.3}}},
        {"butterflies", {{"\U0001F98B", 0.02, 0.12, 0.3}, {"\U0001F98B", 0.98, 0.12, 0.3}}},
    };
    return table;
}

// Null for an id without a row set, which layout answers with no boxes. The pointer leads into the
// static table and stays valid.
const QList<EmojiRow> *emojiRows(const QString &id)
{
    for (const EmojiSticker &s : emojiTable())
        if (id == QLatin1String(s.id))
            return &s.rows;
    return nullptr;
}

// One glyph at font size 100, kept so that scaling it is all a paint does.
const QImage &glyph(const QString &emoji)
{
    // The returned reference holds only until the next insert, which may move the entries;
    // paintEvent finishes drawing one glyph before it asks for another.
    static QHash<QString, QImage> cache;
    auto it = cache.find(emoji);
    if (it != cache.end())
        return *it;
    QFont f;
    f.setPixelSize(100);
    const QFontMetricsF fm(f);
    const double w = std::max(1.0, fm.horizontalAdvance(emoji));
    QImage img(QSize(int(std::ceil(w)), 100), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, img.width(), 100), Qt::AlignCenter, emoji);
    }
    return *cache.insert(emoji, img);
}

} // namespace

_Stickers::_Stickers(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_clock.start();
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        update();
        placeBoxes();
        const qint64 t = now();
        bool moving = false;
        // The timer stops itself once no box is within its glide time; build starts it again when
        // a box has to move.
        for (const Shown &s : std::as_const(m_boxes))
            moving |= t - s.start < glideMs;
        if (!moving)
            m_tick.stop();
    });
}

qint64 _Stickers::now() const { return m_now ? m_now() : m_clock.elapsed(); }

QStringList _Stickers::ids()
{
    QStringList ids;
    for (const EmojiSticker &s : emojiTable())
        ids << QString::fromLatin1(s.id);
    return ids;
}

// Scales the video to the box, then places each row by the face's fractions of the scaled video. A
// 200x200 video covering a 400x800 box gets k = 4, pw = ph = 800 and ox = -200. For a face at x
// 0.4, y 0.3, w 0.2, h 0.3, the crown's S is 0.8 * 0.2 * 800 = 128, left is 800 * 0.5 - 200 - 64 =
// 136 and top is 800 * 0.258 - 64 = 142.4.
QList<StickerBox> _Stickers::layout(const LiveFxState &fx, bool mirror, const QSizeF &box, const QSize &video)
{
    QList<StickerBox> out;
    const double W = box.width(), H = box.height();
    const double vw = video.width(), vh = video.height();
    if (!(vw > 0) || !(vh > 0))
        return out;
    const double k = fx.contain() ? std::min(W / vw, H / vh) : std::max(W / vw, H / vh);
    const double pw = vw * k, ph = vh * k;
    const double ox = (W - pw) / 2, oy = (H - ph) / 2;
    const QList<EmojiRow> *rows = emojiRows(fx.sticker);
    if (!rows)
        return out;
    int i = 0;
    for (const FaceBox &f : fx.faces) {
        // The left edge seen in the mirror: x 0.1 and w 0.2 give 0.7. The row's own x is not
        // turned, which makes no difference as the table's rows are symmetric about 0.5.
        const double e = mirror ? 1 - f.x - f.w : f.x;
        // Kept as written for the shared state; nothing sends faces yet to say which way roll turns.
        const double angle = mirror ? f.roll : -f.roll;
        for (const EmojiRow &r : *rows) {
            const double S = r.size * f.w * pw;
            const double left = pw * (r.x * f.w + e) + ox - S / 2;
            const double top = ph * (r.y * f.h + f.y) + oy - S / 2;
            // The number runs on over the faces, so with hearts the second face gets s2 and s3.
            // build matches old and new boxes by this key.
            out.append({QStringLiteral("s%1").arg(i++), QString::fromUtf8(r.emoji), QRectF(left, top, S, S), angle});
        }
    }
    return out;
}

void _Stickers::build(const LiveFxState &fx, bool mirror, const QSize &video)
{
    const QList<StickerBox> boxes = layout(fx, mirror, size(), video);
    const qint64 t = now();
    QHash<QString, Shown> next;
    m_order.clear();
    bool moving = false;
    for (const StickerBox &b : boxes) {
        // A start one whole glide ago means the glide is over, so a new box appears at its place
        // at once.
        Shown s{b, b.rect, t - glideMs};
        auto old = m_boxes.constFind(b.key);
        if (old != m_boxes.cend()) {
            // shownRect still reads the old m_boxes here, so the map may be replaced only after
            // the loop. A box caught in mid-glide starts a full new glide from the point it has
            // reached, without a jump.
            const QRectF was = shownRect(b.key);
            if (was != b.rect) {
                s.from = was;
                s.start = t;
                moving = true;
            }
        }
        next.insert(b.key, s);
        m_order << b.key;
    }
    m_boxes = std::move(next);
    // Each box is a child named by its key; the layer draws the emoji, so that a turned one is not cut at
    // its box's edge.
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        if (!m_boxes.contains(it.key())) {
            delete it.value();
            it = m_marks.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &key : std::as_const(m_order)) {
        if (m_marks.contains(key))
            continue;
        auto *mark = new QWidget(this);
        mark->setObjectName(key);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setAttribute(Qt::WA_NoSystemBackground);
        mark->show();
        m_marks.insert(key, mark);
    }
    placeBoxes();
    // With a clock set from outside the timer stays off, and the boxes advance only as that clock
    // is read.
    if (moving && !m_now)
        m_tick.start();
    update();
}

void _Stickers::placeBoxes()
{
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        it.value()->setGeometry(shownRect(it.key()).toRect());
}

QStringList _Stickers::keys() const { return m_order; }

std::optional<StickerBox> _Stickers::target(const QString &key) const
{
    auto it = m_boxes.constFind(key);
    if (it == m_boxes.cend())
        return std::nullopt;
    return it->box;
}

QRectF _Stickers::shownRect(const QString &key) const
{
    auto it = m_boxes.constFind(key);
    if (it == m_boxes.cend())
        return {};
    // Clamped, so a box rests at its target after the glide: 45 ms in, f is 0.25 and an x going
    // from 100 to 200 stands at 125.
    const double f = std::clamp(double(now() - it->start) / glideMs, 0.0, 1.0);
    const QRectF &a = it->from, &b = it->box.rect;
    return {a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f, a.width() + (b.width() - a.width()) * f,
            a.height() + (b.height() - a.height()) * f};
}

void _Stickers::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QString &key : std::as_const(m_order)) {
        const Shown &s = m_boxes[key];
        const QRectF r = shownRect(key);
        const QImage &g = glyph(s.box.emoji);
        // Fitted into the square like a text box of line height 1.
        const double scale = std::min(r.width() / g.width(), r.height() / g.height());
        // Written this way round so that a box of no size is skipped, and a scale that is not a
        // number as well.
        if (!(scale > 0))
            continue;
        p.save();
        // The order matters: with the origin at the box's centre first, the glyph turns and scales
        // about its own middle.
        p.translate(r.center());
        p.rotate(s.box.angle);
        p.scale(scale, scale);
        p.drawImage(QPointF(-g.width() / 2.0, -g.height() / 2.0), g);
        p.restore();
    }
}

FxVideo::FxVideo(media::VideoRenderer *renderer, const QString &fit, bool mirror, QWidget *parent)
    : QWidget(parent), m_renderer(renderer), m_mirror(mirror)
{
    m_fx.fit = fit;
    init();
}

FxVideo::FxVideo(media::VideoRenderer *renderer, const LiveFxState &fx, bool mirror, QWidget *parent)
    : QWidget(parent), m_renderer(renderer), m_fx(fx), m_mirror(mirror)
{
    init();
}

FxVideo::~FxVideo()
{
    // The renderer knows this view by its pointer, so the entry is emptied before the view goes.
    // The QPointer is null if the renderer went first.
    if (m_renderer)
        m_renderer->setViewBox(this, {}, false);
}

// A hidden or covered view reports an empty size. Call it after the members it reads have changed:
// m_renderer, m_covered and the fit.
void FxVideo::announce()
{
    if (m_renderer)
        m_renderer->setViewBox(this, isVisible() && !m_covered ? size() : QSize(), !m_fx.contain());
}

void FxVideo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Cleared before announce, which reads m_covered; the wait for a paint starts afresh with the
    // next frame.
    m_covered = m_awaitingPaint = false;
    announce();
}

void FxVideo::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    m_covered = m_awaitingPaint = false;
    announce();
}

void FxVideo::init()
{
    // Qt no longer clears the background for this widget, so paintEvent has to fill every pixel
    // the picture leaves open.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Frames arrive on the renderer; repaint when a new one came in.
    m_poll.setInterval(33);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!m_renderer)
            return;
        if (m_renderer->frames() != m_lastFrames) {
            m_lastFrames = m_renderer->frames();
            update();
            // The clock starts with the first frame that asks for a paint and is not restarted by
            // later ones; paintEvent clears the flag. If no paint comes, the first new frame seen
            // after more than 500 ms marks the view as covered.
            if (!m_awaitingPaint) {
                m_awaitingPaint = true;
                m_repaintAsked.start();
            } else if (!m_covered && isVisible() && m_repaintAsked.elapsed() > kUnpaintedMs) {
                m_covered = true;
                announce();
            }
        }
        // The emoji wait for a picture size; lay them out once there is one.
        if (videoSize() != m_lastVideo)
            restack();
    });
    m_poll.start();
    restack();
}

void FxVideo::setRenderer(media::VideoRenderer *renderer)
{
    if (renderer == m_renderer)
        return;
    if (m_renderer)
        m_renderer->setViewBox(this, {}, false);
    m_renderer = renderer;
    announce();
    // The count belongs to the former renderer; from 0, the first frame the new one has counted is
    // noticed.
    m_lastFrames = 0;
    restack();
    update();
}

void FxVideo::setFit(const QString &fit)
{
    if (fit == m_fx.fit)
        return;
    m_fx.fit = fit;
    announce();
    restack();
    update();
}

void FxVideo::setFx(const LiveFxState &fx)
{
    if (fx == m_fx)
        return;
    m_fx = fx;
    announce();
    restack();
    update();
}

void FxVideo::setMirror(bool mirror)
{
    if (mirror == m_mirror)
        return;
    // No announce here: mirroring changes neither the box nor the fit.
    m_mirror = mirror;
    restack();
    update();
}

void FxVideo::setPicture(const QImage &picture)
{
    m_picture = picture;
    restack();
    update();
}

media::VideoRenderer *FxVideo::renderer() const { return m_renderer.data(); }

_Stickers *FxVideo::stickers() const { return m_stickers; }

QImage FxVideo::frame() const { return m_renderer ? m_renderer->lastFrame() : m_picture; }

QSize FxVideo::videoSize() const
{
    if (m_renderer) {
        const QSize reported(m_renderer->videoWidth(), m_renderer->videoHeight());
        // A renderer that is never shown itself may not report its size: the frames tell it.
        return reported.isEmpty() ? m_renderer->lastFrame().size() : reported;
    }
    return m_picture.size();
}

void FxVideo::restack()
{
    m_lastVideo = videoSize();
    const bool wanted = m_fx.sticker != u"none" && !m_fx.faces.isEmpty();
    if (!wanted) {
        // The layer's marks and glides go with it, so a face that returns later has its stickers
        // appear in place. A pointer taken from stickers() must not be kept over this call.
        delete m_stickers;
        m_stickers = nullptr;
        return;
    }
    if (!m_stickers) {
        m_stickers = new _Stickers(this);
        m_stickers->setObjectName(QStringLiteral("stickers"));
        m_stickers->show();
    }
    // The geometry comes first because build lays the boxes out for the layer's own size.
    m_stickers->setGeometry(rect());
    m_stickers->raise();
    m_stickers->build(m_fx, m_mirror, m_lastVideo);
}

void FxVideo::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    announce();
    restack();
}

// Centres the scaled picture in the box; with cover it may reach outside. A 200x200 picture in a
// 400x800 box becomes 800x800 at x -200 for cover, and 400x400 at y 200 for contain.
QRectF FxVideo::placed(const QSizeF &picture, const QRectF &box, const QString &fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return box;
    QSizeF s = picture.scaled(box.size(), fit == u"contain" ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

QImage FxVideo::filtered(const QImage &frame, const QSize &shown, const QRect &visible, const QString &filter, bool mirror)
{
    if (frame.isNull() || shown.isEmpty() || visible.isEmpty())
        return {};
    // Cheap scaling: a live picture moves, smooth filtering buys little for its cost. Scaling, the cut and
    // the colour go in one pass over the pixels that are shown.
    return LiveFilters::scaled(filter, frame, shown, visible, mirror);
}

void FxVideo::paintEvent(QPaintEvent *)
{
    m_awaitingPaint = false;
    // A paint proves the view is on screen again, so the renderer is told its size anew.
    if (m_covered) {
        m_covered = false;
        announce();
    }
    QPainter p(this);
    const QImage f = frame();
    QRect visible;
    if (!f.isNull()) {
        const QRectF target = placed(f.size(), rect(), m_fx.contain() ? QStringLiteral("contain") : QStringLiteral("cover"));
        const QRect whole = target.toRect();
        // Only what the box shows is filtered; cover crops the rest.
        visible = whole.intersected(rect());
        if (!visible.isEmpty()) {
            // Holds all that the prepared picture depends on, so an equal key means m_shown can be
            // drawn again. An 800x800 picture at x -200 in a 400x800 box gives whole 800x800 and
            // the part 200,0,400x800. An input added to the filtering must be added here too.
            const QString key = QStringLiteral("%1|%2x%3|%4,%5,%6x%7|%8|%9")
                                    .arg(f.cacheKey())
                                    .arg(whole.width())
                                    .arg(whole.height())
                                    .arg(visible.x() - whole.x())
                                    .arg(visible.y() - whole.y())
                                    .arg(visible.width())
                                    .arg(visible.height())
                                    .arg(m_fx.filter)
                                    .arg(m_mirror);
            if (key != m_shownKey) {
                // The last picture's memory goes first, so that the new one can take it.
                m_shown = QImage();
                const QRect part = visible.translated(-whole.topLeft());
                if (f.size() == whole.size() && !m_mirror && !LiveFilters::matrix(m_fx.filter)) {
                    // The renderer converted it at the shown size already: drawn from the frame itself.
                    m_shown = f;
                    // m_shown is the full frame in this case, so the part is cut while drawing;
                    // the filtered picture is cut already and is drawn whole.
                    m_shownPart = part;
                } else {
                    m_shown = filtered(f, whole.size(), part, m_fx.filter, m_mirror);
                    m_shownPart = m_shown.rect();
                }
                m_shownKey = key;
                ++m_filteredCount;
            }
            // Mirrored, the pass already turned the picture round: it lands where its mirror image would.
            if (m_mirror)
                visible.moveLeft(width() - visible.x() - visible.width());
        }
    }
    // The background only where no opaque picture covers it.
    QRegion bare(rect());
    // A picture with an alpha channel keeps the background beneath it, since its clear pixels
    // would show whatever was there before.
    if (!visible.isEmpty() && !m_shown.isNull() && !m_shown.hasAlphaChannel())
        bare -= visible;
    if (m_fx.contain()) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x1A, 0x0B, 0x14));
        g.setColorAt(1, QColor(0x07, 0x06, 0x0C));
        // The gradient spans the widget's full height, so the bands above and below the picture
        // are pieces of one run of colour.
        for (const QRect &r : bare)
            p.fillRect(r, g);
    } else {
        for (const QRect &r : bare)
            p.fillRect(r, Qt::black);
    }
    if (!visible.isEmpty() && !m_shown.isNull())
        p.drawImage(visible.topLeft(), m_shown, m_shownPart);
}
