// The layouts of the video page: phone, clean and wide, with the pieces they share.
#include "activity/videos/Stage.h"
#include "activity/videos/VideoPost.h"

#include "Navigator.h"
#include "activity/userProfile/UserProfile.h"
#include "component/LiveRing.h"
#include "component/Popups.h"
#include "component/VideoControls/VideoClock.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/KeptPaint.h"
#include "component/VideoControls/SeekBar.h"
#include "component/VideoControls/SpeedSheet.h"
#include "component/VideoControls/VideoState.h"
#include "component/VideoControls/Zoom.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/VideoPlayer.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QRegion>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace {

// A widget drawn by a function; it lets pointers through unless it has a tap action.
class PaintBox : public QWidget
{
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    // The tap action settles pointer handling at construction: without one the box is transparent
    // to the mouse, so a click lands on whatever lies under it. The pause and heart icons rely on
    // this, since a click on them must still reach the zoom area. The paint function is called
    // unchecked, so it must not be empty.
    explicit PaintBox(Paint paint, QWidget *parent = nullptr, std::function<void()> onTap = {})
        : QWidget(parent), m_paint(std::move(paint)), m_onTap(std::move(onTap))
    {
        if (!m_onTap)
            setAttribute(Qt::WA_TransparentForMouseEvents);
        else
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }
    // A tap counts on release of the left button with the pointer still inside, so pressing and
    // then dragging off the box cancels it.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    Paint m_paint;
    std::function<void()> m_onTap;
};

// The picture of the page: the player's frame when ready, else the cover; black behind.
class VideoSurface : public QWidget
{
public:
    explicit VideoSurface(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("videoSurface"));
        // It fills its box: nothing under it is painted again for a new frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Guarded pointer: once the player is destroyed it reads as null and painting falls back to
    // the cover. _rebuild sets this and the next two fields before it asks for an update.
    QPointer<VideoPlayer> player;
    // Asks for filling the box by cropping. It takes effect for portrait or square pictures; a
    // landscape one is fitted whole with black around it even when this is true.
    bool cover = true;
    // The size the record gives. The cover is laid out by this rather than by the image's own
    // size, so it takes the place the video is expected to take when its first frame replaces it.
    QSize recordSize{9, 16};
    CoverPicture picture{this};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Black where the picture does not cover: under an opaque picture the fill would only be painted over.
        auto blackAround = [&](const QRectF &box, const QImage &img) {
            // The widget declares itself opaque, so it must paint every pixel itself. An image
            // with an alpha channel could let old pixels through, hence black goes under all of
            // it.
            if (img.hasAlphaChannel()) {
                p.fillRect(rect(), Qt::black);
                return;
            }
            // The whole pixels the picture covers fully: left and top round up, right and bottom
            // round down, with 1 taken off because a QRect's corner points are inclusive. A box
            // from x 10.4 to 50.6 gives pixels 11 to 49, so the partly covered pixels 10 and 50
            // get black under their blended edge.
            const QRect inner(QPoint(int(std::ceil(box.left())), int(std::ceil(box.top()))),
                              QPoint(int(std::floor(box.right())) - 1, int(std::floor(box.bottom())) - 1));
            // With a cropping fit the box reaches past the widget, nothing remains after the
            // subtraction, and no black is painted at all.
            for (const QRect &r : QRegion(rect()).subtracted(QRegion(inner)))
                p.fillRect(r, Qt::black);
        };
        const bool ready = player && player->value().initialized;
        // A player that has not shown a frame yet (one held under a sheet from the start) leaves the cover.
        const QImage f = ready ? player->frame() : QImage();
        if (!f.isNull()) {
            // The player's reported size gives the proportions; the frame itself may already have
            // been converted to the painted size, so its own size serves only when the player
            // reports none.
            const QSize sz = player->value().size.isEmpty() ? f.size() : player->value().size;
            const bool fill = cover && sz.width() <= sz.height();
            const QRectF box = VideoPost::fitRect(QSizeF(sz), QRectF(rect()), fill);
            // The player converts later pictures at the size they are painted at, so that painting one copies it.
            const QSize shown(qRound(box.width()), qRound(box.height()));
            player->setShownSize(shown);
            // A frame already converted to the painted size is drawn unscaled at a whole-pixel
            // position. One of another size, such as a frame converted before the last resize, is
            // scaled into the box instead.
            if (f.size() == shown && player->value().size != shown) {
                const QPoint at(qRound(box.x()), qRound(box.y()));
                blackAround(QRectF(at, f.size()), f);
                p.drawImage(at, f);
            } else {
                blackAround(box, f);
                p.drawImage(box, f);
            }
        } else if (const QImage &coverImage = picture.image(); !coverImage.isNull()) {
            const bool fill = cover && recordSize.width() <= recordSize.height();
            const QRectF box = VideoPost::fitRect(QSizeF(recordSize), QRectF(rect()), fill);
            blackAround(box, coverImage);
            p.drawImage(box, coverImage);
        } else {
            p.fillRect(rect(), Qt::black);
        }
    }
};

// The card's rounded corners with smooth edges, which a widget mask cannot give. A layer over each corner square
// paints what lies under the card there, through the part outside the rounded shape; the card itself stays
// opaque, so that a playing video repaints its picture and what lies on it, not the page under it.
class CardCorners : public QObject
{
public:
    // Paints, in the card's coordinates, what lies under the card in a rect; and a key of what that shows.
    using Behind = std::function<void(QPainter &, const QRect &)>;
    using BehindKey = std::function<size_t()>;

    // Both this object and its layers are children of the card and go away with it. The filter is
    // installed after the page's own filter on the card, so Qt calls this one first.
    CardCorners(QWidget *card, Behind behind, BehindKey key)
        : QObject(card), m_card(card), m_behind(std::move(behind)), m_behindKey(std::move(key))
    {
        for (auto &c : m_layers) {
            c = new Layer(this);
            c->hide();
        }
        card->installEventFilter(this);
    }

    // A radius of 0 hides the layers, which is how the phone layout and theater get square
    // corners.
    void setRadius(double radius)
    {
        m_radius = radius;
        place();
    }

    // Over whatever the card holds, also what was added or raised since.
    void raise()
    {
        for (Layer *c : m_layers)
            c->raise();
    }

    void place()
    {
        const QSize size = m_card->size();
        // The side of a corner square: the radius rounded up, but at most half the card in either
        // direction, so that the four squares never overlap. A radius of 18 gives 18 on a 400 x
        // 700 card, and 10 on a card only 20 wide.
        const int r = std::min({int(std::ceil(m_radius)), size.width() / 2, size.height() / 2});
        const QPoint at[4] = {{0, 0}, {size.width() - r, 0}, {0, size.height() - r}, {size.width() - r, size.height() - r}};
        for (int i = 0; i < 4; ++i) {
            m_layers[i]->setGeometry(QRect(at[i], QSize(r, r)));
            m_layers[i]->setVisible(r > 0);
            m_layers[i]->update();
        }
        raise();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_card && e->type() == QEvent::Resize)
            place();
        // The event is never consumed: the page's filter on the same card still has to see it,
        // above all the paint event it answers with black.
        return false;
    }

private:
    class Layer : public QWidget
    {
    public:
        explicit Layer(CardCorners *owner) : QWidget(owner->m_card), m_owner(owner)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        // Painted again with every frame of the card's video, while what it shows changes far more seldom.
        void paintEvent(QPaintEvent *) override
        {
            const QSize card = m_owner->m_card->size();
            // Everything the drawing below depends on goes into this key: what lies behind, which
            // corner this is, the card's size and the radius. A new input to the drawing must be
            // added here too, or the corner could go on showing a picture that no longer matches.
            const size_t key = qHashMulti(0, m_owner->m_behindKey(), pos().x(), pos().y(), card.width(), card.height(),
                                          m_owner->m_radius);
            QPainter p(this);
            m_kept.paint(p, this, key, [&](QPainter &u) {
                // Moves the painter into the card's coordinates, so the same backdrop call and the
                // same rounded shape serve all four layers. The top right layer of a 400 wide card
                // with radius 18 sits at (382, 0) and shows just that part of them.
                u.translate(-pos());
                m_owner->m_behind(u, geometry());
                // From here on filling erases: where the rounded shape covers the square, the
                // backdrop just drawn is taken away and the card shows through. Only the fill's
                // alpha matters, not its black. Antialiasing makes the erased edge partial, which
                // gives the smooth curve.
                u.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                u.setRenderHint(QPainter::Antialiasing);
                QPainterPath shape;
                shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card)), m_owner->m_radius, m_owner->m_radius);
                u.fillPath(shape, Qt::black);
            });
        }

    private:
        CardCorners *m_owner;
        KeptPaint m_kept;
    };

    QWidget *m_card;
    Behind m_behind;
    BehindKey m_behindKey;
    double m_radius = 0;
    std::array<Layer *, 4> m_layers{};
};

// The rect is the card grown by 110 on each side, and the two adjustments (80 and 30) bring it
// back to the card itself. _placeWide grows the shadow's geometry by the same 110, so the two must
// change together: a 400 wide card has a 620 wide shadow widget.
void paintCardShadow(QPainter &p, const QRectF &r)
{
    const QColor c = stagePalette().isDark() ? QColor(0, 0, 0, 230) : QColor(0, 0, 0, 90);
    Ui::paintShadow(p, r.adjusted(80, 80, -80, -80).adjusted(30, 30, -30, -30), 18, c, QPointF(0, 30), 80);
}

TextStyle shadowed(double size, int weight, QColor color)
{
    return ZomlyTheme::body(size, weight, color);
}

// Alpha runs from 0 to 1 and is truncated to a byte: 0.7 gives 178.
QColor white(double alpha) { return QColor(255, 255, 255, int(alpha * 255)); }

} // namespace

// The same URL returns at once, so _rebuild can call this every time without starting another
// load; it also means a cover that failed is not tried again until the URL changes. A new URL
// drops the old picture immediately, so one video's cover is not shown for another while the new
// one loads.
void CoverPicture::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    m_image = {};
    if (!url.isEmpty())
        _load(url);
}

// The URL is taken by value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<void> CoverPicture::_load(QString url)
{
    // The owner's pointer is read before the wait: this holder dies with it.
    QPointer<QWidget> owner = m_owner;
    try {
        auto load = FileCache::cachedImage(url).load();
        const QImage img = co_await std::move(load);
        // The owner is tested first because m_url lives inside it and may not be read once it is
        // destroyed. The comparison then drops a late answer: if the URL went from A to B during
        // the wait, A's picture arrives, finds B and is ignored.
        if (owner && m_url == url) {
            m_image = img;
            owner->update();
        }
    } catch (...) {
        // A cover that fails to load shows nothing.
    }
}

// Scales by the larger of the two ratios to cover, by the smaller to contain, and centres the
// result. A 9 x 16 picture in a 360 x 800 box has ratios 40 and 50: cover gives 450 x 800 starting
// at x -45, contain gives 360 x 640 starting at y 80. An empty picture or box returns the box
// unchanged, which avoids dividing by zero.
QRectF VideoPost::fitRect(QSizeF picture, QRectF box, bool cover)
{
    if (picture.width() <= 0 || picture.height() <= 0 || box.isEmpty())
        return box;
    const double sx = box.width() / picture.width(), sy = box.height() / picture.height();
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF sz = picture * s;
    return QRectF(box.center().x() - sz.width() / 2, box.center().y() - sz.height() / 2, sz.width(), sz.height());
}

// Tries the full available height first and derives the width from the aspect. A 1280 x 800 page
// at 0.5625 leaves 1048 x 696, so the card is 391.5 x 696 at (404.25, 64) and the actions start at
// x 811.75. Theater drops the margins and the actions column and gives the card the whole page.
VideoPost::WideBox VideoPost::wideBox(double w, double h, double aspect, bool theater)
{
    // Written as a negation so that NaN is replaced too, besides zero and negative values.
    if (!(aspect > 0))
        aspect = 0.5625;
    // The lower bounds keep the card's size positive on a tiny page, at the price of a card that
    // may reach past the page's edges.
    const double availW = std::max(120.0, theater ? w : w - 80 - 152);
    const double availH = std::max(160.0, theater ? h : h - 64 - 40);
    double ch = availH, cw = ch * aspect;
    // Too wide for the page, so the width leads instead. With 1048 x 696 available, a 16:9 video
    // would need a width of about 1237; it becomes 1048 x 589.5 and is then centred in the height
    // under the top margin of 64.
    if (cw > availW) {
        cw = availW;
        ch = availW / aspect;
    }
    // The 80 is the gap of 16 plus the actions column of 64, so the card and its actions are
    // centred together as one block.
    const double left = (w - cw - (theater ? 0 : 80)) / 2;
    const double top = theater ? (h - ch) / 2 : (availH - ch) / 2 + 64;
    WideBox b;
    b.card = QRectF(left, top, cw, ch);
    if (!theater)
        b.actions = QRectF(left + cw + 16, top, 64, ch);
    return b;
}

// The singular is used for exactly one view. In the plural form a value that is not a JSON number,
// a missing one included, is shown as 0.
QString VideoPost::viewsText(const QJsonObject &video)
{
    const QJsonValue v = video.value(u"views");
    if (Json::integer(v) == 1)
        return I18n::t(QStringLiteral("1 visualização"));
    return I18n::t(QStringLiteral("{0} visualizações"), {Format::compact(v.isDouble() ? v : QJsonValue(0))});
}

// The player's size wins once it is known; before that the record's width and height count, with 9
// x 16 for missing ones. A size that is not positive gives 0.5625. When the two sources differ,
// the wide card changes shape at the first placement after the player is ready.
double VideoPost::_aspect() const
{
    double w, h;
    if (ready() && !m_controller->value().size.isEmpty()) {
        w = m_controller->value().size.width();
        h = m_controller->value().size.height();
    } else {
        w = Json::number(*m_p.video, u"width", 9);
        h = Json::number(*m_p.video, u"height", 16);
    }
    return w > 0 && h > 0 ? w / h : 0.5625;
}

// Besides hovering, a pause, an open panel or a hold keeps the controls up, so dragging the seek
// bar does not lose it when the pointer leaves the card.
bool VideoPost::controlsShown() const { return ready() && (m_hovered || m_paused || !m_pop.isEmpty() || m_held); }

QRect VideoPost::cardRect() const { return m_frame->geometry(); }

// Creates the lasting widgets of all layouts once; it must run before _rebuild or _place, which
// use them unchecked. _rebuild later gives them text, icons and visibility, and _place their
// geometry. The seek bar, the panel and the zoom map are not made here, because they come and go
// with the state.
void VideoPost::_build()
{
    setFocusPolicy(Qt::StrongFocus);
    m_ambient = new VideoAmbient(QString(), this);
    m_cardShadow = new PaintBox(paintCardShadow, this);
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("videoCard"));
    m_frame->setAttribute(Qt::WA_Hover);
    // The card paints all of itself (its picture, else black; the corners' layers cut them), so that a new frame
    // does not paint what lies under the card again.
    m_frame->setAttribute(Qt::WA_OpaquePaintEvent);
    // The page answers for the card in eventFilter: it paints the card's black ground, which an
    // opaque plain widget would otherwise leave unpainted, and follows the pointer entering and
    // leaving.
    m_frame->installEventFilter(this);
    m_corners = new CardCorners(m_frame, [this](QPainter &p, const QRect &area) {
        // This page's own fill, then the backdrop and the card's shadow, as they are painted.
        p.save();
        // The painter arrives in the card's coordinates and is shifted to the page's, where the
        // backdrop and the shadow have their positions. With the card at (404, 64), the corner
        // area (0, 0) becomes (404, 64) on the page and still lands at the card's corner.
        p.translate(-m_frame->pos());
        p.fillRect(area.translated(m_frame->pos()), _fill());
        if (m_ambient->isVisible()) {
            p.translate(m_ambient->pos());
            m_ambient->paintBackdrop(p);
            p.translate(-m_ambient->pos());
        }
        if (m_cardShadow->isVisible()) {
            p.translate(m_cardShadow->pos());
            p.setRenderHint(QPainter::Antialiasing);
            paintCardShadow(p, QRectF(m_cardShadow->rect()));
        }
        p.restore();
    }, [this] {
        // The key mirrors the painter above: fill, positions, the backdrop's own key and the
        // shadow's geometry, with hidden pieces counted as zero or an empty rect. The dark flag is
        // there because paintCardShadow chooses its colour by it.
        const QRect shadow = m_cardShadow->isVisible() ? m_cardShadow->geometry() : QRect();
        return qHashMulti(0, _fill().rgba(), m_frame->pos().x(), m_frame->pos().y(), m_ambient->isVisible() ? m_ambient->backdropKey() : 0,
                          m_ambient->pos().x(), m_ambient->pos().y(), shadow.x(), shadow.y(), shadow.width(), shadow.height(),
                          stagePalette().isDark());
    });

    auto *surface = new VideoSurface;
    // Held as a plain QWidget because VideoSurface is known only in this source file; _rebuild
    // casts it back, so nothing else may be stored here.
    m_videoView = surface;
    m_zoomArea = new ZoomArea(m_zoom, surface, m_frame);
    m_zoomArea->installEventFilter(this);

    m_spinner = new ToolSpinner(44, m_frame);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_retry = new GhostButton({.label = I18n::t(QStringLiteral("Tentar de novo")),
                               .onTap = [this] {
                                   stop();
                                   _fire(start());
                               },
                               .icon = VideoIcons::refresh,
                               .color = QColor(Qt::white)},
                              m_frame);
    m_retry->setObjectName(QStringLiteral("videoRetry"));
    m_pauseIcon = new PaintBox([](QPainter &p, const QRectF &r) { Ui::paintIcon(p, r, VideoIcons::play, white(0.7), 90); }, m_frame);
    m_pauseIcon->setObjectName(QStringLiteral("videoPausedIcon"));
    m_heartIcon = new PaintBox([](QPainter &p, const QRectF &r) { Ui::paintIcon(p, r, VideoIcons::heart, VideoColors::pink(), 120); }, m_frame);
    m_heartIcon->setObjectName(QStringLiteral("videoHeart"));
    m_flashView = new VideoFlash(m_frame);

    // The strength is read from m_wide at each paint, so a change of layout needs no new widget:
    // the bottom alpha is 183 on the wide card and 137 on the phone.
    m_shade = new PaintBox(
        [this](QPainter &p, const QRectF &r) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, Qt::transparent);
            g.setColorAt(1, QColor(0, 0, 0, int((m_wide ? 0.72 : 0.54) * 255)));
            p.fillRect(r, g);
        },
        m_frame);

    // Author and caption.
    m_meta = new QWidget(m_frame);
    m_meta->setObjectName(QStringLiteral("videoMeta"));
    auto *metaCol = new QVBoxLayout(m_meta);
    metaCol->setContentsMargins(0, 0, 0, 0);
    metaCol->setSpacing(6);
    m_name = new SafeText;
    m_name->setObjectName(QStringLiteral("videoAuthor"));
    m_name->setMaxLines(1);
    m_name->setElide(true);
    m_name->setCursor(Qt::PointingHandCursor);
    // The name and the caption are plain text widgets; their clicks are handled in eventFilter,
    // which opens the author's profile or expands the caption.
    m_name->installEventFilter(this);
    m_caption = new SafeText;
    // The limit of 601 lies above the 300 characters to which _rebuild cuts the caption, with room
    // for two UTF-16 units per character.
    m_caption->setMaxLength(2 * 300 + 1);
    m_caption->setObjectName(QStringLiteral("videoCaption"));
    m_caption->setWordWrap(true);
    m_caption->setElide(true);
    m_caption->setCursor(Qt::PointingHandCursor);
    m_caption->installEventFilter(this);
    m_views = new SafeText;
    m_views->setObjectName(QStringLiteral("videoViews"));
    metaCol->addWidget(m_name);
    metaCol->addWidget(m_caption);
    metaCol->addWidget(m_views);

    // Chips.
    m_chips = new QWidget(m_frame);
    auto *chipRow = new QHBoxLayout(m_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // The layout is asked at the moment of the tap, because the same chip serves both: the wide
    // card opens its panel, the phone a sheet.
    m_speedChip = new VideoChip({.highlighted = true, .onTap = [this] {
                                     if (isWideLayout(this))
                                         togglePop(QStringLiteral("speed"));
                                     else
                                         _fire(showSpeedSheet(this));
                                 }});
    m_speedChip->setObjectName(QStringLiteral("speedChip"));
    m_zoomChip = new VideoChip({.icon = VideoIcons::zoomIn, .onTap = [this] { m_zoom->reset(); }});
    m_zoomChip->setObjectName(QStringLiteral("zoomChip"));
    chipRow->addWidget(m_speedChip);
    chipRow->addWidget(m_zoomChip);

    // Phone side column.
    m_side = new QWidget(m_frame);
    m_side->setObjectName(QStringLiteral("videoSide"));
    auto *sideCol = new QVBoxLayout(m_side);
    sideCol->setContentsMargins(0, 0, 0, 0);
    sideCol->setSpacing(14);
    m_sideAvatar = new LiveAvatar({.size = 46});
    sideCol->addWidget(m_sideAvatar, 0, Qt::AlignHCenter);
    // Calls append to the column, so their order below is the order on screen. The icons given
    // here are starting values; _rebuild sets icon, label and colour from the video's state.
    auto side = [&](const char *name, Icon icon, std::function<void()> tap, bool mirror = false) {
        auto *b = new SideButton({.icon = icon, .onTap = std::move(tap), .mirror = mirror});
        b->setObjectName(QString::fromLatin1(name));
        sideCol->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    m_sideLike = side("videoLike", VideoIcons::heartOutline, [this] { _fire(like()); });
    m_sideComments = side("videoComments", VideoIcons::chat, [this] { _fire(comments()); });
    m_sideShare = side("videoShare", VideoIcons::reply, [this] { share(); }, true);
    // The mute setting is reached without this page, as the lambda captures nothing: it is shared
    // state, and _rebuild merely reads it to choose the icon. The clean mode set by the button for
    // hiding works the same way.
    m_sideMute = side("videoMute", VideoIcons::volumeUp, [] { videoMuted().set(!videoMuted().value()); });
    m_sideMore = side("videoMore", VideoIcons::more, [this] { _fire(options()); });
    m_sideHide = side("videoHide", VideoIcons::eyeOff, [] { videoClean().set(true); });

    // Clean-mode bottom row.
    m_cleanRow = new QWidget(m_frame);
    m_cleanRow->setObjectName(QStringLiteral("videoCleanRow"));
    auto *cleanLine = new QHBoxLayout(m_cleanRow);
    cleanLine->setContentsMargins(10, 0, 2, 0);
    cleanLine->setSpacing(6);
    m_cleanSpeed = new VideoChip({.icon = VideoIcons::speed, .onTap = [this] { _fire(showSpeedSheet(this)); }});
    m_cleanSpeed->setObjectName(QStringLiteral("cleanSpeedChip"));
    m_cleanSpeed->setToolTip(I18n::t(QStringLiteral("Velocidade")));
    cleanLine->addWidget(m_cleanSpeed, 0, Qt::AlignBottom);
    // An empty slot of fixed height: _syncSeekBar puts the seek bar in it in clean mode, and the
    // row keeps its shape while there is no bar.
    m_cleanSeekSlot = new QWidget;
    m_cleanSeekSlot->setFixedHeight(40);
    auto *slotLine = new QVBoxLayout(m_cleanSeekSlot);
    slotLine->setContentsMargins(0, 0, 0, 6);
    cleanLine->addWidget(m_cleanSeekSlot, 1, Qt::AlignBottom);
    m_showAll = new PaintBox(
        [](QPainter &p, const QRectF &r) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 115));
            p.drawEllipse(r);
            Ui::paintIcon(p, r, VideoIcons::eye, Qt::white, 20);
        },
        nullptr, [] { videoClean().set(false); });
    m_showAll->setObjectName(QStringLiteral("videoShowAll"));
    m_showAll->setToolTip(I18n::t(QStringLiteral("Mostrar tudo")));
    m_showAll->setAccessibleName(I18n::t(QStringLiteral("Mostrar tudo")));
    m_showAll->setFixedSize(32, 32);
    cleanLine->addWidget(m_showAll, 0, Qt::AlignBottom);

    // Wide: progress line and control bar.
    m_progress = new PaintBox(
        [this](QPainter &p, const QRectF &r) {
            p.fillRect(r, white(0.24));
            if (!ready())
                return;
            const VideoValue v = m_controller->value();
            // An unknown duration of 0 counts as nothing played, and the clamp keeps a position
            // past the end inside the line. Position 3000 of 12000 gives 0.25, which fills 100 of
            // 400 pixels.
            const double f = v.duration > 0 ? std::clamp(double(v.position) / double(v.duration), 0.0, 1.0) : 0;
            QRectF done = r;
            done.setWidth(r.width() * f);
            // The brush is laid out over the whole line rather than the played part, so its
            // colours stay in place while that part grows.
            p.fillRect(done, QBrush(VideoColors::accent().over(r)));
        },
        m_frame);
    m_progress->setObjectName(QStringLiteral("videoProgress"));
    m_controlBar = new PaintBox(
        [](QPainter &p, const QRectF &r) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, Qt::transparent);
            g.setColorAt(1, QColor(0, 0, 0, int(0.78 * 255)));
            p.fillRect(r, g);
        },
        m_frame);
    // PaintBox made the bar transparent to the mouse because it has no tap action. This undoes it,
    // so that a click between two buttons stays on the bar and does not count as a tap on the
    // video under it.
    m_controlBar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_controlBar->setObjectName(QStringLiteral("videoControlBar"));
    auto *barCol = new QVBoxLayout(m_controlBar);
    barCol->setContentsMargins(10, 16, 10, 6);
    barCol->setSpacing(0);
    m_barSeekSlot = new QWidget;
    auto *seekLine = new QVBoxLayout(m_barSeekSlot);
    seekLine->setContentsMargins(0, 0, 0, 0);
    m_barSeekSlot->setFixedHeight(26);
    barCol->addWidget(m_barSeekSlot);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    auto ctrl = [&](const char *name, CtrlButton::Params p) {
        auto *b = new CtrlButton(std::move(p));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_playBtn = ctrl("videoPlayPause", {.icon = VideoIcons::pause, .onTap = [this] { togglePause(); }});
    m_backBtn = ctrl("videoBack5", {.icon = VideoIcons::replay5, .onTap = [this] { skip(-5); }});
    m_fwdBtn = ctrl("videoForward5", {.icon = VideoIcons::forward5, .onTap = [this] { skip(5); }});
    m_time = new SafeText;
    m_time->setObjectName(QStringLiteral("videoTime"));
    m_time->setMaxLines(1);
    m_time->setElide(true);
    // The text's own width is ignored and it takes what the buttons leave over, so a longer time
    // is elided rather than pushing the buttons out of the row.
    m_time->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_speedBtn = ctrl("videoSpeedButton", {.onTap = [this] { togglePop(QStringLiteral("speed")); }});
    m_zoomBtn = ctrl("videoZoomButton", {.icon = VideoIcons::zoomIn, .onTap = [this] { togglePop(QStringLiteral("zoom")); }});
    m_theaterBtn = ctrl("videoTheaterButton", {.icon = VideoIcons::fullscreen, .onTap = [this] { toggleTheater(); }});
    row->addWidget(m_playBtn);
    row->addWidget(m_backBtn);
    row->addWidget(m_fwdBtn);
    row->addSpacing(6);
    row->addWidget(m_time, 1);
    row->addWidget(m_speedBtn);
    row->addWidget(m_zoomBtn);
    row->addWidget(m_theaterBtn);
    barCol->addLayout(row);
    // Starts hidden to agree with m_barShown being false; _fadeBar compares against that flag and
    // not against the widget.
    m_controlBar->hide();

    // Wide actions column.
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("videoActions"));
    auto *actCol = new QVBoxLayout(m_actions);
    actCol->setContentsMargins(0, 0, 0, 0);
    actCol->setSpacing(0);
    // The stretch on top pushes the avatar and the actions to the bottom of the column when the
    // card is higher than they need.
    actCol->addStretch(1);
    m_wideAvatar = new LiveAvatar({.size = 48});
    actCol->addWidget(m_wideAvatar, 0, Qt::AlignHCenter);
    // Gaps are spacer items so that a low card can shrink them with the actions.
    auto gap = [&](int h) {
        auto *g = new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
        actCol->addSpacerItem(g);
        m_actionGaps << g;
    };
    gap(16);
    bool first = true;
    auto round = [&](const char *name, RoundAction::Params p) {
        // The first action gets no gap of its own, since the 16 under the avatar is already there.
        // Five actions thus make gaps of 16, 8, 8, 8 and 8, the sequence _fitActions counts on.
        if (!std::exchange(first, false))
            gap(8);
        auto *b = new RoundAction(std::move(p));
        b->setObjectName(QString::fromLatin1(name));
        actCol->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    m_wideLike = round("wideLike", {.icon = VideoIcons::heartOutline, .onTap = [this] { _fire(like()); }});
    m_wideComments = round("wideComments", {.icon = VideoIcons::chat, .onTap = [this] { _fire(comments()); }});
    m_wideShare = round("wideShare", {.icon = VideoIcons::reply, .onTap = [this] { share(); }, .mirror = true});
    m_wideMute = round("wideMute", {.icon = VideoIcons::volumeUp, .onTap = [] { videoMuted().set(!videoMuted().value()); }});
    m_wideMore = round("wideMore", {.icon = VideoIcons::more, .onTap = [this] { _fire(options()); }});

    auto *metaAnim = new QVariantAnimation(this);
    metaAnim->setDuration(250);
    metaAnim->setEasingCurve(QEasingCurve::OutCubic);
    // Every step places the whole page again, and the wide placement calls _moveMeta in turn. That
    // call finds the animation already running to the same target and returns, which is what keeps
    // the step from restarting it.
    connect(metaAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_metaBottom = v.toDouble();
        _place();
    });
    m_metaAnim = metaAnim;
}

// Meant to be cheap for an ordinary change of position: it updates the time and the progress line
// and stops there. The presence of the seek bar records whether the player was ready at the last
// rebuild, so a full rebuild follows only when that no longer matches the player.
void VideoPost::_playerChanged()
{
    if (!m_controller)
        return;
    const VideoValue v = m_controller->value();
    m_time->setText(clock(v.position) + QStringLiteral(" / ") + clock(v.duration));
    m_progress->update();
    const bool isReady = v.initialized;
    if (isReady != bool(m_seek))
        _rebuild();
}

void VideoPost::_syncSeekBar()
{
    // The mode picks the bar's home: -1 no bar while the player is not ready, 0 the wide control
    // bar, 1 the phone's bottom edge, 2 the clean row.
    const int mode = !ready() ? -1 : m_wide ? 0 : m_clean ? 2 : 1;
    // The player is part of the key, so a new player gets a new bar even in the same layout. While
    // the key stays the same the bar survives a rebuild; otherwise a rebuild during a drag would
    // delete the bar under the pointer.
    const QPair<VideoPlayer *, int> key{mode < 0 ? nullptr : m_controller.data(), mode};
    if (key == m_seekKey)
        return;
    delete m_seek;
    m_seek = nullptr;
    m_seekKey = key;
    if (mode < 0)
        return;
    auto onHold = [this](bool v) { hold(v); };
    if (mode == 0) {
        m_seek = new VideoSeekBar(m_controller, onHold, 26, false);
        m_barSeekSlot->layout()->addWidget(m_seek);
    } else if (mode == 1) {
        // This bar has no slot in a layout: it is a direct child of the card, so _placePhone sets
        // its geometry and _place raises it, recognising it by its parent.
        m_seek = new VideoSeekBar(m_controller, onHold, 30, true, m_frame);
    } else {
        m_seek = new VideoSeekBar(m_controller, onHold, 34, true);
        m_cleanSeekSlot->layout()->addWidget(m_seek);
    }
    m_seek->setObjectName(QStringLiteral("videoSeekBar"));
    m_seek->show();
}

void VideoPost::_syncPopPanel()
{
    // Panels belong to the wide card. In the other layouts the wish is empty, which deletes an
    // open panel but leaves m_pop as it is.
    const QString want = m_wide ? m_pop : QString();
    // The panel is made anew only when a different one is wanted. Rebuilds also run while the zoom
    // changes, and recreating the panel then would take the slider away in the middle of a drag.
    if (want != m_popShown) {
        delete m_popPanel;
        m_popPanel = nullptr;
        // Both pointers lead into the panel just deleted, so they are cleared with it; the refresh
        // at the end of this method tests them.
        m_zoomLabel = nullptr;
        m_zoomSlider = nullptr;
        m_popShown = want;
        if (want == QLatin1String("speed")) {
            auto *options = new SpeedOptions([this](double s) {
                videoSpeed().set(s);
                // Clearing the name does not remove the panel by itself: it goes at the next
                // _syncPopPanel, which finds that the panel shown is no longer wanted.
                m_pop.clear();
                showFlash(speedText(s));
            });
            m_popPanel = new VideoPopPanel(I18n::t(QStringLiteral("Velocidade")), {options}, m_frame);
        } else if (want == QLatin1String("zoom")) {
            m_zoomLabel = new SafeText(QString(), ZomlyTheme::display(22, QColor(Qt::white)));
            m_zoomLabel->setObjectName(QStringLiteral("zoomScale"));
            m_zoomLabel->setAlignment(Qt::AlignHCenter);
            auto *line = new QWidget;
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            auto *minus = new CtrlButton({.icon = VideoIcons::remove, .tooltip = I18n::t(QStringLiteral("Diminuir zoom")),
                                          .onTap = [this] { m_zoom->zoomTo(m_zoom->scale() - 0.5); }});
            minus->setObjectName(QStringLiteral("zoomMinus"));
            auto *slider = new QSlider(Qt::Horizontal);
            slider->setObjectName(QStringLiteral("zoomSlider"));
            slider->setRange(10, 40); // 30 steps of 0.1
            slider->setStyleSheet(QStringLiteral("QSlider::handle:horizontal{background:#FF7A1A;width:14px;margin:-5px 0;border-radius:7px}"
                                                 "QSlider::sub-page:horizontal{background:#FF7A1A;height:4px;border-radius:2px}"
                                                 "QSlider::groove:horizontal{background:rgba(255,255,255,60);height:4px;border-radius:2px}"));
            // The slider counts in tenths because QSlider holds whole numbers: its range of 10 to
            // 40 is a scale of 1.0 to 4.0, and 25 means 2.5.
            connect(slider, &QSlider::valueChanged, this, [this](int v) { m_zoom->zoomTo(v / 10.0); });
            m_zoomSlider = slider;
            auto *plus = new CtrlButton({.icon = VideoIcons::add, .tooltip = I18n::t(QStringLiteral("Aumentar zoom")),
                                         .onTap = [this] { m_zoom->zoomTo(m_zoom->scale() + 0.5); }});
            plus->setObjectName(QStringLiteral("zoomPlus"));
            row->addWidget(minus);
            row->addWidget(slider, 1);
            row->addWidget(plus);
            auto *fit = DialogFrame::textButton(I18n::t(QStringLiteral("Ajustar à tela")), VideoColors::orange());
            fit->setObjectName(QStringLiteral("zoomFit"));
            connect(fit, &QPushButton::clicked, this, [this] {
                m_zoom->reset();
                m_pop.clear();
                _rebuild();
            });
            auto *help = new SafeText(
                I18n::t(QStringLiteral("Com zoom, arraste o vídeo para mover. No trackpad, faça pinça; no mouse, Ctrl + rodinha.")),
                ZomlyTheme::body(11, 400, white(0.55)));
            help->setWordWrap(true);
            m_popPanel = new VideoPopPanel(I18n::t(QStringLiteral("Zoom")), QList<QWidget *>{m_zoomLabel, line, fit, help}, m_frame);
        }
        if (m_popPanel)
            m_popPanel->show();
    }
    // Runs at every rebuild, also when the panel was kept, so the label and the slider follow a
    // zoom changed by other means than this panel.
    if (m_zoomLabel)
        m_zoomLabel->setText(speedText(m_zoom->scale()));
    if (auto *slider = qobject_cast<QSlider *>(m_zoomSlider)) {
        // Without the blocker, setting the slider would call zoomTo with the rounded value and
        // alter the zoom it should only show: a scale of 2.34 puts the slider at 23, which would
        // come back as 2.3.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround(m_zoom->scale() * 10)));
    }
}

// m_barShown holds the state the bar is heading for, not the one it has reached, so the repeated
// calls made by each placement do not restart a running fade. Code that hides the bar directly
// must reset the flag as well.
void VideoPost::_fadeBar(bool show)
{
    if (show == m_barShown)
        return;
    m_barShown = show;
    auto *effect = new QGraphicsOpacityEffect(m_controlBar);
    effect->setOpacity(show ? 0 : 1);
    // The widget owns its effect and deletes the previous one here. The previous animation is a
    // child of that effect and goes with it, so an interrupted fade cannot finish later and hide a
    // bar that was just shown.
    m_controlBar->setGraphicsEffect(effect);
    // While fading out the bar is still visible but already lets the mouse through, so a click
    // goes to the video and not to a vanishing button.
    m_controlBar->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    m_controlBar->show();
    auto *anim = new QVariantAnimation(effect);
    anim->setDuration(200);
    anim->setStartValue(show ? 0.0 : 1.0);
    anim->setEndValue(show ? 1.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    QPointer<QWidget> bar(m_controlBar);
    // The effect lives only while the fade runs: a resting bar draws without one.
    connect(anim, &QVariantAnimation::finished, this, [bar, show] {
        if (!bar)
            return;
        bar->setGraphicsEffect(nullptr);
        bar->setVisible(show);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called at every wide placement, including those made by the animation's own steps. It returns
// when the block is already moving to this target or resting on it.
void VideoPost::_moveMeta(double bottom)
{
    auto *anim = static_cast<QVariantAnimation *>(m_metaAnim);
    if (anim->endValue().toDouble() == bottom && (anim->state() == QAbstractAnimation::Running || m_metaBottom == bottom))
        return;
    anim->stop();
    // Starts from where the block stands now, so a change of direction does not make it jump:
    // turned back at 50 on its way from 20 to 88, it runs from 50 to 20.
    anim->setStartValue(m_metaBottom);
    anim->setEndValue(bottom);
    anim->start();
}

// The one path from state to screen: a change sets its field and calls this, which derives every
// view from the record, the page's flags and the shared settings. It can run often, so its steps
// must cost little when nothing changed. The signal goes out last, when texts, pieces and geometry
// agree.
void VideoPost::_rebuild()
{
    if (m_p.active)
        makeCurrent();
    // The layout flags come first because the fill, the shade, the seek bar's mode, the panel and
    // the placement below all read them. Clean mode has no effect in the wide layout, whatever the
    // shared setting says.
    m_wide = isWideLayout(this);
    m_clean = !m_wide && videoClean().value();
    const QJsonObject &v = *m_p.video;
    const QJsonObject a = author();
    const bool isReady = ready();
    const bool theater = videoTheater().value();
    const bool liked = Json::isTrue(v, u"liked");
    const double speed = videoSpeed().value();
    // The small tolerance keeps a scale that came back to 1 with a rounding error from counting as
    // zoomed and leaving the chip and the map on screen.
    const bool zoomed = m_zoom->scale() > 1.001;

    auto *surface = static_cast<VideoSurface *>(m_videoView);
    surface->player = m_controller;
    // The phone page crops a portrait video to fill the screen; the wide card is already cut to
    // the video's proportions and shows it whole.
    surface->cover = !m_wide;
    surface->recordSize = QSize(int(Json::number(v, u"width", 9)), int(Json::number(v, u"height", 16)));
    surface->picture.setUrl(Json::str(v, u"coverUrl"));
    surface->update();
    m_ambient->setUrl(Json::str(v, u"coverUrl"));

    // The spinner belongs to the current page alone, so a neighbour in the pager shows its cover
    // quietly. A failure replaces it with the retry button; the two are never visible together.
    m_spinner->setVisible(!isReady && !m_failed && m_p.active);
    m_retry->setVisible(m_failed);
    m_pauseIcon->setVisible(m_paused && isReady && !m_held);
    m_heartIcon->setVisible(m_heart);
    m_flashView->setVisible(!m_flash.isEmpty());

    // Author block.
    m_name->setText(shownName(a));
    m_name->setStyle(shadowed(15.5, 900, Qt::white));
    const QString caption = Json::str(v, u"caption");
    m_caption->setVisible(!caption.isEmpty());
    // A caption is written with at most 300 characters; one from the service is cut there before any layout.
    m_caption->setText(SafeText::bound(caption, 300, SafeText::Count::chars));
    TextStyle cs = ZomlyTheme::body(14, 400, QColor(Qt::white));
    cs.height = 1.3;
    m_caption->setStyle(cs);
    m_caption->setMaxLines(m_expanded ? 12 : 2);
    m_views->setText(viewsText(v));
    m_views->setStyle(ZomlyTheme::body(12, 400, white(0.75)));

    // Chips.
    m_speedChip->setParams({.text = speedText(speed), .highlighted = true, .onTap = m_speedChip->params().onTap});
    m_speedChip->setVisible(speed != 1.0);
    m_zoomChip->setParams({.text = speedText(m_zoom->scale()), .icon = VideoIcons::zoomIn, .onTap = m_zoomChip->params().onTap});
    m_zoomChip->setVisible(zoomed);
    m_chips->setVisible(!m_clean && (speed != 1.0 || zoomed));
    m_chips->adjustSize();

    // Actions of both layouts.
    const LiveAvatar::Params av{.nickname = Json::str(a, u"nickname"),
                                .pictureUrl = Json::str(a, u"pictureUrl"),
                                .username = Json::str(a, u"username"),
                                .id = Json::integerOrText(a.value(u"id")) ? QString::number(*Json::integerOrText(a.value(u"id"))) : QString(),
                                .liveId = Json::str(a, u"liveId"),
                                .size = 46};
    m_sideAvatar->setParams(av);
    LiveAvatar::Params wav = av;
    // The current scale has to be applied here: a plain 48 would bring the avatar back to full
    // size beside shrunken actions, and _fitActions would not correct it, since it returns early
    // while the scale is unchanged.
    wav.size = int(48 * m_actionsScale);
    m_wideAvatar->setParams(wav);
    const QString likes = Format::compact(QJsonValue(Json::integer(v, u"likes")));
    const QString commentsN = Format::compact(QJsonValue(Json::integer(v, u"comments")));
    const QColor likeColor = liked ? VideoColors::pink() : QColor(Qt::white);
    const Icon likeIcon = liked ? VideoIcons::heart : VideoIcons::heartOutline;
    const bool muted = videoMuted().value();
    // Starts from a copy of the button's present parameters, so that the tap action and the
    // mirroring from _build are kept.
    auto sp = [](SideButton *b, Icon icon, std::optional<QString> label, QColor c) {
        SideButton::Params p = b->params();
        p.icon = icon;
        p.label = label;
        p.color = c;
        b->setParams(p);
    };
    sp(m_sideLike, likeIcon, likes, likeColor);
    m_sideLike->setAccessibleName(likes);
    sp(m_sideComments, VideoIcons::chat, commentsN, Qt::white);
    sp(m_sideShare, VideoIcons::reply, I18n::t(QStringLiteral("Compartilhar")), Qt::white);
    sp(m_sideMute, muted ? VideoIcons::volumeOff : VideoIcons::volumeUp, std::nullopt, Qt::white);
    sp(m_sideMore, VideoIcons::more, std::nullopt, Qt::white);
    sp(m_sideHide, VideoIcons::eyeOff, I18n::t(QStringLiteral("Ocultar")), Qt::white);
    // Also uses the tooltip as the accessible name, since a button without a label would have no
    // text to announce. An empty colour is passed on as such and leaves the choice to the button.
    auto rp = [](RoundAction *b, Icon icon, std::optional<QString> label, QString tip, std::optional<QColor> c) {
        RoundAction::Params p = b->params();
        p.icon = icon;
        p.label = label;
        p.tooltip = tip;
        p.color = c;
        b->setParams(p);
        b->setAccessibleName(tip);
    };
    rp(m_wideLike, likeIcon, likes, I18n::t(QStringLiteral("Curtir (L)")), liked ? std::optional(VideoColors::pink()) : std::nullopt);
    rp(m_wideComments, VideoIcons::chat, commentsN, I18n::t(QStringLiteral("Comentários (C)")), std::nullopt);
    rp(m_wideShare, VideoIcons::reply, I18n::t(QStringLiteral("Compartilhar")), I18n::t(QStringLiteral("Compartilhar")), std::nullopt);
    rp(m_wideMute, muted ? VideoIcons::volumeOff : VideoIcons::volumeUp, std::nullopt,
       muted ? I18n::t(QStringLiteral("Ligar o som (M)")) : I18n::t(QStringLiteral("Desligar o som (M)")), std::nullopt);
    rp(m_wideMore, VideoIcons::more, std::nullopt, I18n::t(QStringLiteral("Mais opções")), std::nullopt);

    // Clean row.
    m_cleanSpeed->setParams({.text = speedText(speed), .icon = VideoIcons::speed, .highlighted = speed != 1.0,
                             .onTap = m_cleanSpeed->params().onTap});

    // Control bar.
    auto cp = [](CtrlButton *b, CtrlButton::Params p) {
        p.onTap = b->params().onTap;
        b->setParams(std::move(p));
    };
    cp(m_playBtn, {.icon = m_paused ? VideoIcons::play : VideoIcons::pause,
                   .tooltip = m_paused ? I18n::t(QStringLiteral("Continuar (Espaço)")) : I18n::t(QStringLiteral("Pausar (Espaço)"))});
    cp(m_backBtn, {.icon = VideoIcons::replay5, .tooltip = I18n::t(QStringLiteral("Voltar 5 s (←)"))});
    cp(m_fwdBtn, {.icon = VideoIcons::forward5, .tooltip = I18n::t(QStringLiteral("Avançar 5 s (→)"))});
    cp(m_speedBtn, {.text = speedText(speed), .tooltip = I18n::t(QStringLiteral("Velocidade (< >)")),
                    .highlighted = speed != 1.0, .selected = m_pop == QLatin1String("speed")});
    cp(m_zoomBtn, {.icon = VideoIcons::zoomIn, .tooltip = I18n::t(QStringLiteral("Zoom (Z)")), .highlighted = zoomed,
                   .selected = m_pop == QLatin1String("zoom")});
    cp(m_theaterBtn, {.icon = theater ? VideoIcons::fullscreenExit : VideoIcons::fullscreen,
                      .tooltip = theater ? I18n::t(QStringLiteral("Sair da tela cheia (F)")) : I18n::t(QStringLiteral("Tela cheia (F)"))});
    m_time->setStyle(ZomlyTheme::body(12.5, 600, white(0.7)));
    if (isReady)
        m_time->setText(clock(m_controller->value().position) + QStringLiteral(" / ") + clock(m_controller->value().duration));

    // Zoom map: made again when the card's shape turns.
    const bool wantMap = m_wide && zoomed;
    if (!wantMap && m_zoomMap) {
        delete m_zoomMap;
        m_zoomMap = nullptr;
    } else if (wantMap && !m_zoomMap) {
        const bool landscape = _aspect() > 1;
        m_zoomMap = new ZoomMap(m_zoom, Json::str(v, u"coverUrl"), landscape ? 96 : 54, landscape ? 54 : 96, m_frame);
        m_zoomMap->setObjectName(QStringLiteral("zoomMap"));
        m_zoomMap->show();
    }

    // The seek bar and the panel are brought up to date before _place, which positions and raises
    // them if they exist.
    _syncSeekBar();
    _syncPopPanel();
    _place();
    emit rebuilt();
}

// Most resizes need new geometry only; the full rebuild is kept for crossing between the narrow
// and the wide layout, where other pieces are shown.
void VideoPost::resizeEvent(QResizeEvent *)
{
    const bool wide = isWideLayout(this);
    if (wide != m_wide)
        _rebuild();
    else
        _place();
}

// Sets geometry, visibility by layout and stacking, but no texts or icons, so a resize and every
// step of the caption's animation can afford it.
void VideoPost::_place()
{
    if (m_wide)
        _placeWide();
    else
        _placePhone(m_clean);
    // Overlays centred in the frame.
    const QRect f(QPoint(0, 0), m_frame->size());
    auto centre = [&f](QWidget *w, QSize s) { w->setGeometry(QRect(QPoint(f.center().x() - s.width() / 2, f.center().y() - s.height() / 2), s)); };
    m_zoomArea->setGeometry(f);
    centre(m_spinner, QSize(44, 44));
    centre(m_retry, m_retry->sizeHint());
    centre(m_pauseIcon, QSize(100, 100));
    centre(m_heartIcon, QSize(130, 130));
    const QSize fs = m_flashView->sizeHint();
    // m_flashX shifts the flash from the centre: -1 puts it against the left edge, 1 against the
    // right. For a flash 100 wide in a 400 wide card, 0 gives a centre of 200 and 1 gives 350, so
    // it spans 300 to 400.
    const double fx = f.width() / 2.0 + m_flashX * (f.width() - fs.width()) / 2.0;
    m_flashView->setGeometry(int(fx - fs.width() / 2.0), f.center().y() - fs.height() / 2, fs.width(), fs.height());
    // Keep the stacking order: video, overlays, then the rest.
    m_zoomArea->lower();
    // Each raise goes above the one before, so the order of these lists is the stacking from
    // bottom to top.
    for (QWidget *w : {static_cast<QWidget *>(m_shade), m_meta, m_progress, m_controlBar, m_side, m_cleanRow})
        w->raise();
    for (QWidget *w : {m_spinner, static_cast<QWidget *>(m_retry), m_pauseIcon, m_heartIcon, static_cast<QWidget *>(m_flashView)})
        w->raise();
    // Only the phone's bar lies directly on the card; in the other modes it sits in a slot and is
    // raised with the row or bar that holds it.
    if (m_seek && m_seek->parentWidget() == m_frame)
        m_seek->raise();
    m_chips->raise();
    if (m_zoomMap)
        m_zoomMap->raise();
    if (m_popPanel)
        m_popPanel->raise();
    m_retry->raise();
    // The corner layers come last, because they must cut everything the card holds, including a
    // panel or map added since.
    static_cast<CardCorners *>(m_corners)->raise();
}

// The card fills the page here, so the backdrop, shadow, actions and rounded corners of the wide
// layout are all put away. Clean mode keeps just the row at the bottom.
void VideoPost::_placePhone(bool clean)
{
    m_ambient->hide();
    m_cardShadow->hide();
    m_actions->hide();
    static_cast<CardCorners *>(m_corners)->setRadius(0);
    m_frame->setGeometry(rect());
    m_progress->hide();
    m_controlBar->hide();
    // The bar was hidden without a fade, so the flag follows. Left at true, _fadeBar would return
    // early on coming back to the wide layout and the bar would stay hidden.
    m_barShown = false;
    const int w = width(), h = height();
    m_shade->setVisible(!clean);
    m_meta->setVisible(!clean);
    m_side->setVisible(!clean);
    m_cleanRow->setVisible(clean);
    if (clean) {
        m_cleanRow->setGeometry(0, h - 44, w, 44);
        return;
    }
    m_shade->setGeometry(0, h - 260, w, 260);
    m_chips->move(w - 12 - m_chips->sizeHint().width(), 60);
    m_chips->resize(m_chips->sizeHint());
    const QSize side = m_side->sizeHint();
    // The bottom margin of 34 leaves the seek bar's 30 pixels at the page's lower edge free; the
    // caption block uses the same margin.
    m_side->setGeometry(w - 8 - side.width(), h - 34 - side.height(), side.width(), side.height());
    // Takes 14 on the left and 84 on the right for the side column: a 360 wide page leaves 262 for
    // the text.
    const int metaW = std::max(0, w - 14 - 84);
    // The caption wraps, so the block's height depends on its width. When the layout reports no
    // height for that width, the plain size hint is used.
    const int metaH = m_meta->layout()->heightForWidth(metaW) > 0 ? m_meta->layout()->heightForWidth(metaW) : m_meta->sizeHint().height();
    m_meta->setGeometry(14, h - 34 - metaH, metaW, metaH);
    if (m_seek)
        m_seek->setGeometry(0, h - 30, w, 30);
}

// Everything inside the card is placed in the card's own coordinates, while the backdrop, shadow,
// card and actions use the page's. Visibility of the controls is decided once and drives the
// caption's height, the progress line and the fade together.
void VideoPost::_placeWide()
{
    const bool theater = videoTheater().value();
    const WideBox box = wideBox(width(), height(), _aspect(), theater);
    // Widens to whole pixels, so a card from x 404.25 to 795.75 becomes 404 to 796 and loses
    // nothing at its edges.
    const QRect card = box.card.toAlignedRect();
    m_ambient->setGeometry(rect());
    m_ambient->show();
    m_ambient->lower();
    m_cardShadow->setVisible(!theater);
    m_cardShadow->setGeometry(card.adjusted(-110, -110, 110, 110));
    m_frame->setGeometry(card);
    static_cast<CardCorners *>(m_corners)->setRadius(theater ? 0 : cardRadius);
    m_actions->setVisible(!theater);
    if (!theater) {
        m_actions->setGeometry(box.actions.toAlignedRect());
        _fitActions(box.actions.height());
    }
    m_side->hide();
    m_cleanRow->hide();
    const int w = card.width(), h = card.height();
    m_shade->show();
    // The shade covers the lower 46 percent: on a card 696 high it starts at 375 and is 321 high.
    // Taking the height as the remainder avoids a gap from rounding.
    m_shade->setGeometry(0, int(h * 0.54), w, h - int(h * 0.54));
    const bool shown = controlsShown();
    m_meta->setVisible(!theater);
    // Lifts the caption block to 88 above the bottom while the control bar shows and lets it down
    // to 20 otherwise. The geometry below uses the animated m_metaBottom, not this target.
    _moveMeta(shown ? 88 : 20);
    const int metaW = std::max(0, w - 32);
    const int metaH = m_meta->layout()->heightForWidth(metaW) > 0 ? m_meta->layout()->heightForWidth(metaW) : m_meta->sizeHint().height();
    m_meta->setGeometry(16, h - int(m_metaBottom) - metaH, metaW, metaH);
    // The thin line stands in for the seek bar while the controls are hidden, so the two never
    // show the position at once.
    m_progress->setVisible(ready() && !shown);
    m_progress->setGeometry(0, h - 3, w, 3);
    const int barH = m_controlBar->sizeHint().height();
    m_controlBar->setGeometry(0, h - barH, w, barH);
    // A fade makes sense only with a player that is ready. Without one the bar goes at once, and
    // the flag is reset so that it fades in again later.
    if (ready())
        _fadeBar(shown);
    else {
        m_controlBar->hide();
        m_barShown = false;
    }
    m_chips->resize(m_chips->sizeHint());
    m_chips->move(w - 14 - m_chips->width(), 14);
    if (m_zoomMap) {
        const QSize s = m_zoomMap->sizeHint();
        // The map's widget is larger than the map by its shadow margin; the two corrections make
        // the map itself, not the margin, sit 14 from the right edge and 48 from the top.
        m_zoomMap->setGeometry(w - 14 - s.width() + ZoomMap::shadow, 48 - ZoomMap::shadow, s.width(), s.height());
    }
    if (m_popPanel) {
        const QSize s(VideoPopPanel::panelWidth, m_popPanel->sizeHint().height());
        m_popPanel->setGeometry(w - 10 - s.width(), h - 64 - s.height(), s.width(), s.height());
    }
}

// Finds the column's full height, then one factor for avatar, gaps and actions. With five actions
// of 64 the full height is 48 + 48 + 320 = 416; a card 312 high gives 0.75, so the avatar becomes
// 36 and the gaps 12 and 6. A column that fits is never enlarged.
void VideoPost::_fitActions(double height)
{
    // The column's height at full size: avatar, gaps and actions.
    double natural = 48;
    for (QSpacerItem *g : std::as_const(m_actionGaps))
        natural += g == m_actionGaps.first() ? 16 : 8;
    for (RoundAction *b : {m_wideLike, m_wideComments, m_wideShare, m_wideMute, m_wideMore})
        natural += b->sizeHint().height() / b->scale();
    const double k = height > 0 ? std::min(1.0, height / natural) : 1.0;
    // Placement runs at every animation step, and an unchanged factor must not resize the column
    // each time.
    if (k == m_actionsScale)
        return;
    m_actionsScale = k;
    for (QSpacerItem *g : std::as_const(m_actionGaps))
        g->changeSize(0, int((g == m_actionGaps.first() ? 16 : 8) * k), QSizePolicy::Minimum, QSizePolicy::Fixed);
    for (RoundAction *b : {m_wideLike, m_wideComments, m_wideShare, m_wideMute, m_wideMore})
        b->setScale(k);
    LiveAvatar::Params av = m_wideAvatar->params();
    av.size = int(48 * k);
    m_wideAvatar->setParams(av);
    // A layout does not notice a spacer's changed size on its own; it has to be invalidated to
    // compute the column again.
    m_actions->layout()->invalidate();
}

void VideoPost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), _fill());
}

// White is used only in the wide layout with a light palette; the phone page is always black. The
// corner layers paint and key with this same colour, so it must stay the single source for both.
QColor VideoPost::_fill() const { return m_wide && !stagePalette().isDark() ? QColor(Qt::white) : QColor(Qt::black); }

// A first click cannot yet be told from the start of a double click, so the tap waits out the
// double click interval. It runs only if no later click has raised the token in the meantime.
void VideoPost::_tapSoon()
{
    const int token = ++m_tapToken;
    QPointer<VideoPost> self(this);
    VideoClock::current().after(this, QApplication::doubleClickInterval(), [self, token] {
        if (self && self->m_tapToken == token)
            self->tap();
    });
}

bool VideoPost::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_zoomArea) {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            // The release that ends a double click is no tap of its own: it would pause the video just liked.
            if (!std::exchange(m_releaseOfDouble, false))
                _tapSoon();
        } else if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            // Qt sends press, release, double click, release. The first release scheduled a tap;
            // raising the token here cancels it, and the flag set next swallows the second
            // release. A double click therefore reaches doubleTap and never tap.
            ++m_tapToken;
            m_releaseOfDouble = true;
            doubleTap();
        }
    } else if (o == m_frame) {
        if (e->type() == QEvent::Paint) {
            QPainter p(m_frame);
            // The filter runs before the card's own painting and before its children are drawn, so
            // this black becomes the ground under the picture and the overlays.
            p.fillRect(static_cast<QPaintEvent *>(e)->rect(), Qt::black);
        } else if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
            const bool on = e->type() == QEvent::Enter;
            // Rebuilds only on a real change; the hover state feeds controlsShown, which decides
            // between the control bar and the thin progress line.
            if (on != m_hovered) {
                m_hovered = on;
                _rebuild();
            }
        }
    } else if (o == m_name && e->type() == QEvent::MouseButtonRelease) {
        const QString username = Json::str(author(), u"username");
        // An author without a username has no page to open, so the click does nothing.
        if (!username.isEmpty())
            if (Navigator *nav = Navigator::ofOrRoot(this))
                nav->push(new UserProfile(username));
    } else if (o == m_caption && e->type() == QEvent::MouseButtonRelease) {
        // Going between 2 and 12 lines changes the block's height, so a rebuild is needed to place
        // it again from the bottom up.
        m_expanded = !m_expanded;
        _rebuild();
    }
    return VideoScreen::eventFilter(o, e);
}
