/*
 * Draws the guests of a live: tiles with video or avatar, free seats, the narrow side column, the
 * grid and the round seats of the talk stage. The containers receive tile builders or parameters
 * from the caller, become the parent of the widgets and place them by plain arithmetic in
 * resizeEvent instead of a Qt layout. A height asked for beforehand therefore has to follow the
 * same formulas as the later placement. Tiles and seats take their content at construction, so
 * resizing changes only geometry and the parts whose form depends on size.
 */
#include "component/Guests/GuestViews.h"

#include "component/FxVideo.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/SafeText.h"
#include "component/Guests/SpeakingRing.h"
#include "component/Ui/Avatar.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/ZomlyTheme.h"

#include <media/Media.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The name plate, rings and spinner over a tile: a layer of their own so that a video under them does
// not cover them.
class TileOverlay : public QWidget
{
public:
    TileOverlay(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        // Without this the layer would take the clicks meant for the tile under it, since it
        // covers the whole tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

const QColor kTileTop(0x24, 0x13, 0x28);
const QColor kTileBottom(0x0D, 0x0A, 0x16);
const QColor kGreen(0x2E, 0xE5, 0x9D);
const QColor kMicOff(0xFF, 0x7B, 0x86);
const QColor kGold(0xFF, 0xC2, 0x4A);
const QColor kSeatText(0xA8, 0xA0, 0xB4);
const QColor kBadgeFill(0x0D, 0x0A, 0x16);
const QColor kBadgeBorder(0x07, 0x06, 0x0C);
constexpr Icon kPauseCircle = 0xe035; // pause_circle_filled

QColor white(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

QColor black(double alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(alpha);
    return c;
}

// Width of a one-line text in a font.
double textWidth(const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); }

// A coin icon, a gap and a compact amount, all in gold; returns the width used.
double paintCoins(QPainter &p, QPointF at, double height, qint64 coins, double iconSize, double fontSize, double maxWidth)
{
    const QFont f = ZomlyTheme::font(fontSize, 800);
    const QString text = Format::compact(coins);
    Ui::paintIcon(p, QRectF(at.x(), at.y(), iconSize, height), Icons::coins, kGold, iconSize);
    const double tx = at.x() + iconSize + 3;
    // The amount gets what the icon and the gap of 3 leave over: with maxWidth 40 and an icon of
    // 12 that is at most 25. The outer max keeps the width from going negative in a very narrow
    // pill.
    const double tw = std::max(0.0, std::min(textWidth(text, f) + 1, maxWidth - iconSize - 3));
    p.save();
    p.setClipRect(QRectF(tx, at.y(), tw, height));
    // The text box keeps its full width and the clip does the cutting, so an amount that is too
    // long loses its end at the edge.
    Ui::paintText(p, QRectF(tx, at.y(), textWidth(text, f) + 1, height), text, f, kGold);
    p.restore();
    // The width really used, after any cut: icon, gap and visible text.
    return iconSize + 3 + tw;
}

// The mic badge of a talk seat: a dark circle with a green mic or a red crossed-out one.
class MicBadge : public QWidget
{
public:
    MicBadge(bool on, QWidget *parent) : QWidget(parent), m_on(on)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_on ? QStringLiteral("mic") : QStringLiteral("micOff"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBadgeBorder, 2));
        p.setBrush(kBadgeFill);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        Ui::paintIcon(p, QRectF(rect()), m_on ? LiveIcons::mic : LiveIcons::micOff, m_on ? kGreen : kMicOff, 11);
    }

private:
    bool m_on;
};

} // namespace

// Called on release. Qt sends the release to the widget that was pressed even if the pointer has
// left it meanwhile, so the test against the rectangle lets a user cancel a tap by dragging off
// the view.
bool Guests::isTap(const QWidget *view, const QMouseEvent *e)
{
    return e->button() == Qt::LeftButton && view->rect().contains(e->position().toPoint());
}

GuestSheetBody::GuestSheetBody(QWidget *parent) : QWidget(parent)
{
    // No layout of its own: a parent layout would ask that layout for the height instead of this view.
    m_box = new QWidget(this);
    m_outer = new QVBoxLayout(m_box);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(6);
    m_area = new QScrollArea(m_box);
    // The content takes the width of the area, so its height depends on that width; heightForWidth
    // below relies on this when it asks the column.
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Ui::styleScroll(m_area);
    // Painted in the sheet's colour: a live's picture behind must not show through.
    auto *content = new QWidget;
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, ZomlyPalette::dark().bg);
    content->setPalette(pal);
    content->setAutoFillBackground(true);
    m_col = new QVBoxLayout(content);
    m_area->setWidget(content);
    m_area->viewport()->setPalette(pal);
    m_area->viewport()->setAutoFillBackground(true);
    // The stretch makes the scroll area take the height left by the rows above it, so a short
    // sheet shrinks the scrolling part and leaves those rows whole.
    m_outer->addWidget(m_area, 1);
}

// Asks for the full content height, so scrolling starts only when the parent grants less. With one
// heading 40 high, a spacing of 6 and a column of 300 the result is 40 + 6 + 300 + 2 = 348. The
// scroll area itself is skipped in the loop because its own hint says nothing about how tall its
// content is.
int GuestSheetBody::heightForWidth(int w) const
{
    // Everything above the scroll area, plus all of its content at this width.
    int h = 0;
    for (int i = 0; i < m_outer->count(); ++i)
        if (QWidget *item = m_outer->itemAt(i)->widget(); item && item != m_area)
            h += (item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height()) + m_outer->spacing();
    h += m_col->hasHeightForWidth() ? m_col->totalHeightForWidth(w) : m_col->totalSizeHint().height();
    return h + 2;
}

QSize GuestSheetBody::sizeHint() const { return QSize(420, heightForWidth(420)); }

// The box is not in any layout, so its size has to be set by hand here; the layout inside it then
// arranges the rows.
void GuestSheetBody::resizeEvent(QResizeEvent *) { m_box->setGeometry(rect()); }

// Children are made from bottom to top: video or avatar, then the overlay, then the gift badge.
// The presence notice is left to resizeEvent, because its short or long form depends on the final
// size.
GuestTile::GuestTile(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(m_p.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumSize(m_p.compact ? QSize(40, 50) : QSize(60, 70));
    // With square corners the tile covers its whole rectangle and Qt may skip drawing what lies
    // behind. With rounded corners the area outside the curve must still show the parent, so the
    // promise is not made.
    setAttribute(Qt::WA_OpaquePaintEvent, radius() <= 0);
    if (m_p.video) {
        // The tile becomes the owner of the video widget. Changing the parent also hides a widget,
        // so visibility has to be set after this call.
        m_p.video->setParent(this);
        m_p.video->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_p.video->setVisible(videoShows());
    }
    if (!videoShows()) {
        // A first guess from the size at construction; resizeEvent corrects it once the tile has
        // its real size.
        m_avatarSize = avatarSizeFor(size());
        m_avatar = new Avatar({Json::str(m_p.user, u"nickname"), Json::str(m_p.user, u"pictureUrl"), m_avatarSize}, this);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_overlay = new TileOverlay([this](QPainter &p) { _paintOverlay(p); }, this);
    if (m_p.badge)
        m_badge = new GiftPlusBadge(*m_p.badge, this);
    const QString id = LiveParts::textOf(m_p.user.value(u"id")).value_or(QString());
    setObjectName(QStringLiteral("guestTile-") + id);
    setAccessibleName(shownName());
}

// The avatar is 44 % of the shorter side, held between 26 and 96. A tile of 100 x 200 gives 44,
// one of 40 x 50 would give 17.6 and gets 26, and one of 300 x 300 would give 132 and gets 96.
double GuestTile::avatarSizeFor(QSize size)
{
    const int side = std::min(size.width(), size.height());
    return std::clamp(0.44 * side, 26.0, 96.0);
}

// A large tile also falls back to the short notice when its shorter side is under 140. The answer
// can change with each resize, so it is asked again there and not stored.
bool GuestTile::noticeCompact() const { return m_p.compact || std::min(width(), height()) < 140; }

QString GuestTile::shownName() const
{
    return m_p.label ? *m_p.label : SafeText::name(m_p.user.value(u"nickname"));
}

void GuestTile::resizeEvent(QResizeEvent *)
{
    const double r = radius();
    if (m_p.video) {
        m_p.video->setGeometry(rect());
        if (r > 0) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), r, r);
            // The video is a widget of its own and does not follow the rounded background, so its
            // corners are cut off with a mask. The mask is tied to the current size and must be
            // rebuilt on every resize.
            m_p.video->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        } else {
            m_p.video->clearMask();
        }
    }
    if (m_avatar) {
        const double want = avatarSizeFor(size());
        // The clamp makes many sizes share one avatar size, so the avatar is set up again only
        // when the value really changes.
        if (want != m_avatarSize) {
            m_avatarSize = want;
            static_cast<Avatar *>(m_avatar)->setParams(
                {Json::str(m_p.user, u"nickname"), Json::str(m_p.user, u"pictureUrl"), m_avatarSize});
        }
        const QSize s = m_avatar->sizeHint();
        m_avatar->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
    m_overlay->setGeometry(rect());
    // The raise calls below fix the stacking: overlay over the picture, notice over the overlay's
    // dark veil, badge on top. Changing their order would dim the notice or hide the badge.
    m_overlay->raise();
    if (m_p.notice) {
        // The notice's form follows the tile's size.
        auto *old = static_cast<PresenceNotice *>(m_notice);
        // A notice keeps the form it was made with, so it is replaced when the tile crosses the
        // compact limit, and made here the first time. While the form stays the same only its
        // geometry is updated.
        if (!old || old->compact() != noticeCompact()) {
            delete m_notice;
            m_notice = new PresenceNotice(*m_p.notice, QString(), noticeCompact(), this);
            // A child added to a parent that is already on screen stays hidden until it is shown
            // explicitly.
            m_notice->show();
        }
        // Leaves at least 4 on each side of the notice: in a tile of 40 x 50 it can be no larger
        // than 32 x 42.
        const QSize s = m_notice->sizeHint().boundedTo(size() - QSize(8, 8));
        m_notice->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        m_notice->raise();
    }
    if (m_badge) {
        // The point handed over is the middle of the pill's top edge, chosen so that the pill sits
        // at the centre of the tile.
        m_badge->setGeometry(m_badge->geometryFor(QPoint(width() / 2, (height() - m_badge->pillSize().height()) / 2)));
        m_badge->raise();
    }
}

void GuestTile::paintEvent(QPaintEvent *)
{
    // A square-cornered video fills the tile, so the gradient would never be seen. With rounded
    // corners it is still painted beneath the masked picture.
    if (videoShows() && radius() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = radius();
    QLinearGradient bg(0, 0, width(), height());
    bg.setColorAt(0, kTileTop);
    bg.setColorAt(1, kTileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    if (r > 0)
        p.drawRoundedRect(QRectF(rect()), r, r);
    else
        p.drawRect(rect());
}

// Runs inside the overlay's paintEvent; the overlay has the tile's geometry, so the tile's own
// coordinates can be used. Later steps cover earlier ones: glow, spinner or veil, name, coins,
// bottom line and finally the frame.
void GuestTile::_paintOverlay(QPainter &p)
{
    const double r = radius();
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    // Keeps the veil and the bottom line, both plain rectangles, from showing outside rounded
    // corners.
    p.setClipPath(clip);
    const double side = std::min(width(), height());
    // Speaking glow around the avatar: a solid ring of 3 and a 22 % halo spreading 8.
    if (m_p.speaking && m_avatar) {
        // The centre comes from the avatar widget but the radius from m_avatarSize, since the
        // widget's hint need not equal the picture's size. For an avatar of 44 the radius is 22,
        // the halo reaches 30, and the ring of width 3 centred on 23.5 covers 22 to 25, just
        // outside the picture.
        const QPointF mid = QRectF(m_avatar->geometry()).center();
        const double ar = m_avatarSize / 2;
        p.setPen(Qt::NoPen);
        QColor halo = kGreen;
        halo.setAlphaF(0.22);
        p.setBrush(halo);
        p.drawEllipse(mid, ar + 8, ar + 8);
        p.setPen(QPen(kGreen, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mid, ar + 1.5, ar + 1.5);
    }
    if (m_p.waiting && !m_p.notice)
        Ui::paintSpinner(p, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), Qt::white, 2.2, 0);
    if (m_p.notice) {
        p.setPen(Qt::NoPen);
        // Dims the picture and the glow beneath; the notice is a separate widget above this layer
        // and stays bright.
        p.setBrush(black(0.45));
        p.drawRect(box);
    }
    // Name pill: 5 from the left, right and bottom edges.
    const bool compact = m_p.compact;
    const double fs = compact ? 10 : 11.5;
    const QFont nameFont = ZomlyTheme::font(fs, 800);
    const double pillH = compact ? 18 : 22;
    const double pad = compact ? 6 : 8;
    const double iconSize = compact ? 11 : 13;
    const QString name = SafeText::name(shownName());
    // The microphone takes room in the pill only when it is off; a microphone that is on has no
    // icon.
    const double micW = m_p.mic ? 0 : iconSize + 2;
    const double maxW = std::max(0.0, width() - 10.0);
    // The pill grows with the name up to 5 from the right edge. For a large tile 90 wide,
    // microphone off and a name 60 wide, 16 + 15 + 60 + 1 = 92 is cut to 80, which leaves 80 - 16
    // - 15 = 49 for the name.
    const double pillW = std::min(maxW, pad * 2 + micW + textWidth(name, nameFont) + 1);
    const QRectF pill(5, height() - 5 - pillH, pillW, pillH);
    p.setPen(Qt::NoPen);
    p.setBrush(black(0.45));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    double x = pill.left() + pad;
    if (!m_p.mic) {
        Ui::paintIcon(p, QRectF(x, pill.top(), iconSize, pillH), LiveIcons::micOff, kMicOff, iconSize);
        x += iconSize + 2;
    }
    Ui::paintText(p, QRectF(x, pill.top(), std::max(0.0, pill.right() - pad - x), pillH), name, nameFont, Qt::white);
    // Coins pill at the top-left corner.
    if (m_p.coins) {
        // The test above is for presence, not for amount, so a total of zero still gets its pill;
        // a tile without the value gets none.
        const double inset = compact ? 3 : 5;
        const double icon = compact ? 9 : 12;
        const double cfs = compact ? 8.5 : 10.5;
        const double ch = compact ? 15 : 20;
        const double cpad = compact ? 4 : 6;
        const QString text = Format::compact(*m_p.coins);
        double cw = cpad * 2 + icon + 3 + textWidth(text, ZomlyTheme::font(cfs, 800)) + 1;
        if (compact)
            cw = std::min(cw, width() - inset - 3);
        const QRectF cp(inset, inset, std::max(0.0, cw), ch);
        p.save();
        // Intersecting keeps the tile's rounded clip in force for the pill; a plain setClipRect
        // would replace it. The save and restore around this bring the tile's clip back for the
        // steps that follow.
        p.setClipRect(cp, Qt::IntersectClip);
        p.setBrush(black(0.45));
        p.drawRoundedRect(cp, ch / 2, ch / 2);
        paintCoins(p, QPointF(cp.left() + cpad, cp.top()), ch, *m_p.coins, icon, cfs, cp.width() - 2 * cpad);
        p.restore();
    }
    if (m_p.bottomLine) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_p.bottomLine);
        // The line takes the lowest 3 units and the name pill ends 5 above the edge, so they do
        // not touch.
        p.drawRect(QRectF(0, height() - 3, width(), 3));
    }
    // Frame: green while speaking over a picture, else the thin light outline.
    if (m_p.speaking && videoShows()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kGreen, 2));
        // A pen is centred on its path, so the box is moved in by half the pen width, 1 here and
        // 0.75 for the outline; otherwise the clip would cut away the outer half. The radius
        // shrinks by the same amount to stay parallel to the corner.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max(0.0, r - 1), std::max(0.0, r - 1));
    } else if (m_p.outline) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(white(0.35), 1.5));
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), std::max(0.0, r - 0.75), std::max(0.0, r - 0.75));
    }
    Q_UNUSED(side);
}

void GuestTile::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_p.onTap && Guests::isTap(this, e))
        m_p.onTap();
}

EmptySeat::EmptySeat(const QString &text, bool compact, std::function<void()> onTap, QWidget *parent)
    : UiView(parent), m_text(text), m_compact(compact), m_onTap(std::move(onTap))
{
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumSize(compact ? QSize(40, 50) : QSize(60, 70));
    setObjectName(QStringLiteral("emptySeat"));
    setAccessibleName(text);
}

void EmptySeat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = m_compact ? 10 : 0;
    // Half a unit inwards puts the centre of the 1 wide pen on the pixel row, so the border is not
    // cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(white(0.10), 1));
    p.setBrush(white(0.04));
    p.drawRoundedRect(box, r, r);
    const double fs = m_compact ? 10 : 11.5;
    const QFont f = ZomlyTheme::font(fs, 700);
    const QFontMetricsF fm(f);
    const QRectF textBox(4, 0, width() - 8, fm.lineSpacing() * 2);
    const QRectF needed = fm.boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    // The text may wrap but is given at most two lines; the clip set further down hides whatever a
    // longer text would draw below them.
    const double textH = std::min(needed.height(), fm.lineSpacing() * 2);
    const double total = 30 + 5 + textH;
    // Circle, gap and text are centred as one block. In a seat 100 high with one text line of 15
    // the block is 30 + 5 + 15 = 50, so the circle starts at 25 and the text at 60.
    const double top = (height() - total) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08));
    p.drawEllipse(QRectF(width() / 2.0 - 15, top, 30, 30));
    Ui::paintIcon(p, QRectF(width() / 2.0 - 15, top, 30, 30), LiveIcons::add, Qt::white, 18);
    p.setPen(kSeatText);
    p.setFont(f);
    p.setClipRect(QRectF(0, top + 35, width(), textH + 1));
    p.drawText(QRectF(4, top + 35, width() - 8, textH + 1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

void EmptySeat::mouseReleaseEvent(QMouseEvent *e)
{
    if (Guests::isTap(this, e))
        tap();
}

HiddenAudio::HiddenAudio(media::VideoRenderer *renderer, QWidget *parent) : QWidget(parent), m_renderer(renderer)
{
    setFixedSize(2, 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The stream keeps a view so its sound goes on; the view itself never draws.
    auto *view = new FxVideo(renderer, QStringLiteral("contain"), false, this);
    view->setGeometry(0, 0, 2, 2);
    view->setUpdatesEnabled(false);
}

media::VideoRenderer *HiddenAudio::renderer() const { return m_renderer.data(); }

PresenceNotice::PresenceNotice(const QString &kind, const QString &name, bool compact, QWidget *parent)
    : UiView(parent), m_kind(kind), m_name(name), m_compact(compact)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("presenceNotice"));
    setAccessibleName(title());
}

// Any kind other than "away" is read as a connection problem. The name is used only in the away
// text, and the compact form shortens only the problem text.
QString PresenceNotice::title() const
{
    if (m_kind == u"away")
        return m_name.isEmpty() ? I18n::t(QStringLiteral("Volta logo"))
                                : I18n::t(QStringLiteral("{0} volta logo"), {SafeText::name(m_name)});
    return m_compact ? I18n::t(QStringLiteral("Reconectando...")) : I18n::t(QStringLiteral("Problema na conexão"));
}

// Empty in the compact form, which has a single line; sizeHint and paintEvent skip the second line
// on the same condition.
QString PresenceNotice::line() const
{
    if (m_compact)
        return {};
    return m_kind == u"away" ? I18n::t(QStringLiteral("Saiu do app por um instante."))
                             : I18n::t(QStringLiteral("Tentando reconectar..."));
}

double PresenceNotice::iconSize() const
{
    if (m_kind == u"away")
        return m_compact ? 16 : 22;
    return m_compact ? 12 : 16;
}

// Paddings, gap, fonts and icon size here are the ones paintEvent uses; a change in one place has
// to be made in the other, or the text no longer fits its box.
QSize PresenceNotice::sizeHint() const
{
    const QFont tf = ZomlyTheme::font(m_compact ? 10.5 : 14, 800);
    const double padX = m_compact ? 8 : 14, padY = m_compact ? 5 : 10, gap = m_compact ? 5 : 8;
    double textW = textWidth(SafeText::filter(title()), tf);
    double textH = QFontMetricsF(tf).height();
    if (!m_compact) {
        const QFont lf = ZomlyTheme::font(11.5, 500);
        textW = std::max(textW, textWidth(line(), lf));
        textH += QFontMetricsF(lf).height() + 2;
    }
    // The taller of icon and text decides. A large notice with 38 of text and an icon of 16 needs
    // 38 + 2 * 10 = 58.
    const double h = std::max(iconSize(), textH) + 2 * padY;
    return QSize(int(std::ceil(padX * 2 + iconSize() + gap + textW + 1)), int(std::ceil(h)));
}

void PresenceNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = m_compact ? 10 : 14;
    p.setPen(Qt::NoPen);
    p.setBrush(black(0.60));
    p.drawRoundedRect(QRectF(rect()), r, r);
    const double padX = m_compact ? 8 : 14, gap = m_compact ? 5 : 8;
    const double is = iconSize();
    const QRectF iconBox(padX, (height() - is) / 2, is, is);
    if (m_kind == u"away")
        Ui::paintIcon(p, iconBox, kPauseCircle, kGold, is);
    else
        Ui::paintSpinner(p, iconBox, kGold, 2, 0);
    const double tx = padX + is + gap;
    // What remains after the icon and both paddings. It can be less than sizeHint asked for,
    // because the tile bounds the notice to its own size, hence the floor at zero.
    const double tw = std::max(0.0, width() - tx - padX);
    const QFont tf = ZomlyTheme::font(m_compact ? 10.5 : 14, 800);
    if (m_compact) {
        Ui::paintText(p, QRectF(tx, 0, tw, height()), SafeText::filter(title()), tf, Qt::white);
        return;
    }
    const QFont lf = ZomlyTheme::font(11.5, 500);
    const double th = QFontMetricsF(tf).height(), lh = QFontMetricsF(lf).height();
    // Both lines and the 2 between them are centred together: height 60 with lines of 20 and 16
    // starts at (60 - 38) / 2 = 11.
    const double top = (height() - th - lh - 2) / 2;
    Ui::paintText(p, QRectF(tx, top, tw, th), SafeText::filter(title()), tf, Qt::white);
    Ui::paintText(p, QRectF(tx, top + th + 2, tw, lh), line(), lf, white(0.70));
}

// ---- side column ----

namespace {

// The "+" pill over the side column: the first two overflow avatars overlapping and "+N".
class MorePill : public UiView
{
public:
    // Expects at least one overflow guest; GuestSide creates it only in that case. All positions
    // are worked out here once, which is enough because the size is fixed.
    MorePill(const QList<GuestInfo> &overflow, int width, std::function<void()> onMore, QWidget *parent)
        : UiView(parent), m_count(int(overflow.size())), m_onMore(std::move(onMore))
    {
        setFixedSize(width, 28);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("guestMore"));
        m_text = QStringLiteral("+") + QString::number(m_count);
        setAccessibleName(m_text);
        const int faces = std::min<int>(2, int(overflow.size()));
        // Width at full scale: a face of 18, a second one showing 9 more, a gap of 3 and the text.
        // Two faces and a text of 26 make 56.
        const double natural = 18 + (faces > 1 ? 9 : 0) + 3 + textWidth(m_text, ZomlyTheme::font(11, 800));
        // Shrinks everything to leave 10 free in the pill and never enlarges. In a pill 56 wide a
        // natural width of 56 has to fit into 46, a scale of about 0.82.
        m_scale = std::min(1.0, (width - 10) / natural);
        for (int i = 0; i < faces; ++i) {
            auto *a = new Avatar({Json::str(overflow[i].user, u"nickname"), Json::str(overflow[i].user, u"pictureUrl"),
                                  18 * m_scale, true, 1.5},
                                 this);
            a->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_faces << a;
        }
        const double contentW = natural * m_scale;
        double x = (width - contentW) / 2;
        for (int i = 0; i < m_faces.size(); ++i) {
            const QSize s = m_faces[i]->sizeHint();
            m_faces[i]->setGeometry(QRect(QPoint(int(x + i * 9 * m_scale), (28 - s.height()) / 2), s));
        }
        // Repeats the face and gap part of the natural width, so the text starts just after the
        // faces at the same scale.
        m_textX = x + (18 + (faces > 1 ? 9 : 0) + 3) * m_scale;
        if (!m_faces.isEmpty())
            m_faces.first()->raise(); // the second face lies under the first's right half
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.52));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        Ui::paintText(p, QRectF(m_textX, 0, width() - m_textX, height()), m_text, ZomlyTheme::font(11 * m_scale, 800),
                      Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onMore && Guests::isTap(this, e))
            m_onMore();
    }

private:
    int m_count;
    std::function<void()> m_onMore;
    QString m_text;
    double m_scale = 1;
    double m_textX = 0;
    QList<QWidget *> m_faces;
};

} // namespace

// The column takes 17 % of the screen within 56 to 68: a width of 360 gives 61, 320 would give 54
// and gets 56, 420 would give 71 and gets 68.
int GuestSide::widthFor(int screenWidth) { return std::clamp(int(screenWidth * 0.17), 56, 68); }

// The window's width is preferred. With no context, or a window without a width yet, the primary
// screen is used, and if there is none either, zero ends up as the minimum of 56.
int GuestSide::widthOf(const QWidget *context)
{
    const QWidget *w = context ? context->window() : nullptr;
    int width = w ? w->width() : 0;
    if (width <= 0 && QGuiApplication::primaryScreen())
        width = QGuiApplication::primaryScreen()->size().width();
    return widthFor(width);
}

// Takes over emptySeat in every case: it is either adopted or deleted here, so the caller must not
// use the pointer afterwards unless it knows the seat was kept. At most three guests get tiles;
// the fourth and later ones go into the pill.
GuestSide::GuestSide(const QWidget *context, const GuestsState &guests, const TileOf &tileOf, QWidget *emptySeat,
                     std::function<void()> onMore, QWidget *parent)
    : QWidget(parent), m_w(widthOf(context))
{
    setObjectName(QStringLiteral("sideColumn"));
    const QList<GuestInfo> shown = guests.shown();
    m_overflow = std::max(0, int(shown.size()) - 3);
    if (m_overflow > 0)
        m_more = new MorePill(shown.mid(3), m_w, std::move(onMore), this);
    for (int i = 0; i < shown.size() && i < 3; ++i)
        if (QWidget *t = tileOf ? tileOf(shown[i]) : nullptr) {
            t->setParent(this);
            m_tiles << t;
        }
    if (emptySeat && guests.hasRoom() && shown.size() < 3) {
        emptySeat->setParent(this);
        m_empty = emptySeat;
    } else {
        delete emptySeat;
    }
    setFixedWidth(m_w);
    resize(sizeHint());
}

// Tiles are 3 wide to 4 high and each one counts the gap of 5 below it. A column 60 wide with the
// pill and three tiles needs 33 + 3 * (80 + 5) = 288. resizeEvent walks down with the same steps,
// so the two must change together.
QSize GuestSide::sizeHint() const
{
    const int th = m_w * 4 / 3;
    int h = 0;
    if (m_more)
        h += 28 + 5;
    h += int(m_tiles.size()) * (th + 5);
    if (m_empty)
        h += th;
    return QSize(m_w, h);
}

void GuestSide::resizeEvent(QResizeEvent *)
{
    const int th = m_w * 4 / 3;
    int y = 0;
    if (m_more) {
        m_more->setGeometry(0, y, m_w, 28);
        y += 28 + 5;
    }
    for (QWidget *t : std::as_const(m_tiles)) {
        t->setGeometry(0, y, m_w, th);
        y += th + 5;
    }
    if (m_empty)
        m_empty->setGeometry(0, y, m_w, th);
}

// ---- grid ----

namespace {

// Splits `total` into n equal shares with `gap` between them; the last share takes the rounding.
QList<QPair<int, int>> shares(int total, int n, int gap)
{
    QList<QPair<int, int>> out;
    // The gaps are taken out before sharing, and a total too small for them gives lengths of zero
    // instead of negative ones.
    const int room = std::max(0, total - gap * (n - 1));
    int at = 0;
    for (int i = 0; i < n; ++i) {
        // The last share takes what the integer division drops, so the shares end exactly at the
        // total. For 101 in three with a gap of 2, room is 97 and the lengths are 32, 32 and 33,
        // starting at 0, 34 and 68.
        const int len = i == n - 1 ? room - (room / n) * (n - 1) : room / n;
        out.append({at, len});
        at += len + gap;
    }
    return out;
}

constexpr int kGap = 2;

} // namespace

// Sizes without a cell arrangement become 4. The count includes the host's place.
int GuestGrid::placesFor(int gridSize)
{
    switch (gridSize) {
    case 2:
    case 4:
    case 6:
    case 9:
        return gridSize;
    default:
        return 4;
    }
}

// Follows the width but is held to a part of the height so that tall grids leave room on the
// screen. On 400 x 800 two places take min(312, 336) = 312 and the others min(408, 416) = 408.
int GuestGrid::heightFor(int places, int screenW, int screenH)
{
    if (places == 2)
        return int(std::min(screenW * 0.78, screenH * 0.42));
    return int(std::min(screenW * 1.02, screenH * 0.52));
}

// The order of the rectangles is the order of the seats, with the first one for the host when
// there is a host tile; resizeEvent pairs them with the cells by index.
QList<QRect> GuestGrid::cellsFor(int places, QSize size)
{
    const int W = size.width(), H = size.height();
    QList<QRect> out;
    auto rowsOf = [&](int rows, int cols) {
        // Rows are the outer loop, so the cells run left to right and then down.
        for (const auto &[y, h] : shares(H, rows, kGap))
            for (const auto &[x, w] : shares(W, cols, kGap))
                out.append(QRect(x, y, w, h));
    };
    switch (places) {
    case 2:
        rowsOf(1, 2);
        break;
    case 6: {
        // The host two thirds wide in the upper two thirds; two tiles stacked beside it; three below.
        const int room = std::max(0, H - kGap);
        // For 302 x 302 the room is 300, so the big cell is 200 x 200, the two beside it are 100 x
        // 99 at y 0 and 101, and the lower row starts at y 202 with a height of 100.
        const int upper = room * 2 / 3;
        const int lower = room - upper;
        const int roomW = std::max(0, W - kGap);
        const int bigW = roomW * 2 / 3;
        out.append(QRect(0, 0, bigW, upper));
        for (const auto &[y, h] : shares(upper, 2, kGap))
            out.append(QRect(bigW + kGap, y, roomW - bigW, h));
        for (const auto &[x, w] : shares(W, 3, kGap))
            out.append(QRect(x, upper + kGap, w, lower));
        break;
    }
    case 9:
        rowsOf(3, 3);
        break;
    default:
        rowsOf(2, 2);
        break;
    }
    return out;
}

// Fills the cells in a fixed order: host, guests, then free seats. A guest whose builder returns
// null is passed over and the next widget moves up into that cell.
GuestGrid::GuestGrid(const GuestsState &guests, QWidget *hostTile, const TileOf &tileOf,
                     const std::function<QWidget *()> &emptyTile, QWidget *parent)
    : QWidget(parent), m_places(placesFor(guests.gridSize()))
{
    setObjectName(QStringLiteral("guestGrid"));
    QList<QWidget *> cells;
    if (hostTile)
        cells << hostTile;
    // One place is held back for the host, so guests beyond the remaining places get no tile.
    for (const GuestInfo &g : guests.guests.mid(0, m_places - 1))
        if (cells.size() < m_places && tileOf)
            if (QWidget *t = tileOf(g))
                cells << t;
    while (cells.size() < m_places && emptyTile) {
        QWidget *seat = emptyTile();
        if (!seat)
            break;
        cells << seat;
    }
    // From here the grid owns the tiles and deletes them with itself.
    for (QWidget *c : std::as_const(cells))
        c->setParent(this);
    m_cells = cells;
}

void GuestGrid::resizeEvent(QResizeEvent *)
{
    const QList<QRect> rects = cellsFor(m_places, size());
    // Stops at the shorter of the two lists, so a grid without a free-seat builder simply leaves
    // its last cells bare.
    for (int i = 0; i < m_cells.size() && i < rects.size(); ++i)
        m_cells[i]->setGeometry(rects[i]);
}

// ---- talk stage ----

namespace {

// The round seat of a person on the talk stage: ringed avatar, mic badge, gift badge, name, presence.
class TalkSeat : public UiView
{
public:
    struct Params
    {
        QJsonObject user;
        double size = 54;
        bool tight = false;
        bool speaking = false;
        bool mic = true;
        std::optional<GiftPlus> plus;
        std::optional<QString> presence;
        std::optional<qint64> coins; // the host's coin line
        double nameSize = 11;
        std::function<void()> onTap;
    };
    explicit TalkSeat(Params p, QWidget *parent = nullptr) : UiView(parent), m_p(std::move(p))
    {
        setCursor(m_p.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The avatar is made without a parent and handed to the ring. The seat then places only
        // the ring and works out the avatar's position from the ring's margin.
        auto *avatar = new Avatar({Json::str(m_p.user, u"nickname"), Json::str(m_p.user, u"pictureUrl"), m_p.size,
                                   m_p.tight},
                                  nullptr);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_ring = new SpeakingRing(m_p.speaking, avatar, this);
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_mic = new MicBadge(m_p.mic, this);
        if (m_p.plus)
            m_badge = new GiftPlusBadge(*m_p.plus, this);
        setObjectName(QStringLiteral("talkSeat-") + LiveParts::textOf(m_p.user.value(u"id")).value_or(QString()));
        setAccessibleName(SafeText::name(m_p.user.value(u"nickname")));
    }
    SpeakingRing *ring() const { return m_ring; }
    // Height of the seat's content below the ring's top.
    static double contentHeight(double size, bool presence, bool coins, double nameSize)
    {
        // Counts both ring margins, while paintEvent starts the name one margin above the ring's
        // bottom. That margin is spare height, which the stage takes off again when it sizes its
        // seats.
        double h = size + 2 * SpeakingRing::kMargin + 4 + QFontMetricsF(ZomlyTheme::font(nameSize, 800)).height();
        if (presence)
            h += QFontMetricsF(ZomlyTheme::font(10, 800)).height();
        if (coins)
            h += 16;
        return h;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize rs = m_ring->sizeHint();
        m_ring->setGeometry((width() - rs.width()) / 2, 0, rs.width(), rs.height());
        const QRect av(m_ring->x() + SpeakingRing::kMargin, SpeakingRing::kMargin, int(m_p.size), int(m_p.size));
        // Puts the 20 wide microphone badge 2 beyond the avatar's lower right corner.
        // QRect::right() is the last pixel inside, hence the extra 1: an avatar of 54 starting at
        // 0 has right() 53, so the badge starts at 36 and ends at 56.
        m_mic->move(av.right() + 2 - 20 + 1, av.bottom() + 2 - 20 + 1);
        m_mic->raise();
        if (m_badge)
            m_badge->setGeometry(m_badge->geometryFor(QPoint(width() / 2, av.top() - 6 - m_badge->pillSize().height())));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double y = m_ring->height() - SpeakingRing::kMargin + 4;
        const QFont nf = ZomlyTheme::font(m_p.nameSize, 800);
        const double nh = QFontMetricsF(nf).height();
        Ui::paintText(p, QRectF(0, y, width(), nh), SafeText::name(m_p.user.value(u"nickname")), nf,
                      Qt::white, Qt::AlignCenter);
        y += nh;
        if (m_p.presence) {
            const QFont pf = ZomlyTheme::font(10, 800);
            const double ph = QFontMetricsF(pf).height();
            const QString t = *m_p.presence == u"away" ? I18n::t(QStringLiteral("Volta logo"))
                                                       : I18n::t(QStringLiteral("Reconectando..."));
            Ui::paintText(p, QRectF(0, y, width(), ph), t, pf, kGold, Qt::AlignCenter);
            y += ph;
        }
        if (m_p.coins) {
            const QFont cf = ZomlyTheme::font(10.5, 800);
            // The same sum paintCoins uses for its icon, gap and text; if they differed, the coin
            // line would no longer be centred.
            const double w = 12 + 3 + textWidth(Format::compact(*m_p.coins), cf) + 1;
            paintCoins(p, QPointF((width() - w) / 2, y), 16, *m_p.coins, 12, 10.5, width());
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_p.onTap && Guests::isTap(this, e))
            m_p.onTap();
    }

private:
    Params m_p;
    SpeakingRing *m_ring = nullptr;
    QWidget *m_mic = nullptr;
    GiftPlusBadge *m_badge = nullptr;
};

// A free place on the talk stage.
class TalkFreeSeat : public UiView
{
public:
    TalkFreeSeat(double size, QString text, std::function<void()> onTap, QWidget *parent = nullptr)
        : UiView(parent), m_size(size), m_text(std::move(text)), m_onTap(std::move(onTap))
    {
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setObjectName(QStringLiteral("talkFree"));
        setAccessibleName(m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Uses the ring's margin as its top, so the circle lines up with the avatars of occupied
        // seats in the same row.
        const QRectF c(width() / 2.0 - m_size / 2, SpeakingRing::kMargin, m_size, m_size);
        p.setPen(QPen(white(0.16), 1));
        p.setBrush(white(0.05));
        p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
        Ui::paintIcon(p, c, LiveIcons::add, kSeatText, m_size * 0.4);
        const QFont f = ZomlyTheme::font(11, 700);
        Ui::paintText(p, QRectF(0, c.bottom() + 4, width(), QFontMetricsF(f).height()), m_text, f, kSeatText,
                      Qt::AlignCenter);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && Guests::isTap(this, e))
            m_onTap();
    }

private:
    double m_size;
    QString m_text;
    std::function<void()> m_onTap;
};

constexpr int kTalkMargin = 6;
constexpr int kTalkCols = 4;

} // namespace

// The requested number is limited, but the guests already present are not: a record asking for 3
// seats with 5 guests gives 5, so nobody on stage is left without a seat.
int TalkStage::seatsFor(const GuestsState &guests)
{
    const qint64 asked = std::clamp<qint64>(guests.seats, 0, kMaxSeats);
    return int(std::max<qint64>(asked, guests.guests.size()));
}

// Creates only the title and the host. The other seats wait for resizeEvent, which knows how many
// rows are visible.
TalkStage::TalkStage(const GuestsState &guests, Params p, QWidget *parent)
    : QWidget(parent), m_guests(guests.guests), m_p(std::move(p)), m_seats(seatsFor(guests))
{
    setObjectName(QStringLiteral("talkStage"));
    if (!m_p.title.isEmpty()) {
        auto *t = new SafeText(m_p.title, ZomlyTheme::body(12.5, 700, white(0.70)), this);
        t->setAlignment(Qt::AlignCenter);
        t->setMaxLines(2);
        t->setWordWrap(true);
        t->setElide(true);
        m_title = t;
    }
    const QString hostId = LiveParts::textOf(m_p.host.value(u"id")).value_or(QString());
    TalkSeat::Params hp;
    hp.user = m_p.host;
    // The sizes 64 and 76, like the name size 13 further down, return in _seatsTop and heightFor
    // and must stay equal there, or the host's seat gets the wrong height.
    hp.size = dense() ? 64 : 76;
    hp.tight = true;
    hp.speaking = m_p.speaking.contains(hostId);
    hp.mic = guests.hostMicOn;
    if (m_p.plus.contains(hostId))
        hp.plus = m_p.plus.value(hostId);
    if (m_p.presenceOf)
        hp.presence = m_p.presenceOf(hostId);
    hp.coins = guests.hostCoins;
    hp.nameSize = 13;
    if (m_p.onUser) {
        auto onUser = m_p.onUser;
        const QJsonObject host = m_p.host;
        // Host and callback are captured by copy, so the tap does not depend on the stage's own
        // members. The nullopt tells the receiver that no guest record belongs to this person.
        hp.onTap = [onUser, host] { onUser(host, std::nullopt); };
    }
    m_host = new TalkSeat(std::move(hp), this);
    m_host->setObjectName(QStringLiteral("talkHost"));
}

// Works with the current width, while heightFor repeats the sum for a width that is not set yet;
// the two have to stay alike.
int TalkStage::_seatsTop() const
{
    int y = 0;
    if (m_title)
        y += std::max(0, m_title->heightForWidth(std::max(1, width() - 2 * kTalkMargin))) + 8;
    const bool hostPresence = m_p.presenceOf &&
                              m_p.presenceOf(LiveParts::textOf(m_p.host.value(u"id")).value_or(QString())).has_value();
    // Room for the coin line is always counted, so the seats do not move with it; the presence
    // line is counted only when the host has one.
    y += int(std::ceil(TalkSeat::contentHeight(dense() ? 64 : 76, hostPresence, true, 13)));
    return y + (dense() ? 8 : 12);
}

int TalkStage::_seatHeight(int width) const
{
    // Four columns share the width left by two margins of 6 and three gaps of 6. A width of 390
    // gives (390 - 12 - 18) / 4 = 90, and so a seat height of 85 when dense and 97 otherwise.
    const double colW = (width - 2 * kTalkMargin - 6.0 * (kTalkCols - 1)) / kTalkCols;
    return int(colW / (dense() ? 1.05 : 0.92));
}

// Seats are numbered left to right, then down. At width 390 and not dense, seat 5 is in row 1 and
// column 1: x is 6 + 96 = 102 and y is 97 + 10 = 107 below the first row.
QRect TalkStage::_seatRect(int i, int width) const
{
    const double colW = (width - 2 * kTalkMargin - 6.0 * (kTalkCols - 1)) / kTalkCols;
    const int rowGap = dense() ? 6 : 10;
    const int row = i / kTalkCols, col = i % kTalkCols;
    const int x = int(kTalkMargin + col * (colW + 6));
    const int y = _seatsTop() + row * (_seatHeight(width) + rowGap);
    return QRect(x, y, int(colW), _seatHeight(width));
}

int TalkStage::heightFor(int width) const
{
    // Rounds up to whole rows: 9 seats make (9 + 3) / 4 = 3 rows, with two gaps between them.
    // Without any seats only the part above them counts.
    const int rows = (m_seats + kTalkCols - 1) / kTalkCols;
    const int rowGap = dense() ? 6 : 10;
    // Same top as the placed seats, at this width.
    int top = 0;
    if (m_title)
        top += std::max(0, m_title->heightForWidth(std::max(1, width - 2 * kTalkMargin))) + 8;
    const bool hostPresence = m_p.presenceOf &&
                              m_p.presenceOf(LiveParts::textOf(m_p.host.value(u"id")).value_or(QString())).has_value();
    top += int(std::ceil(TalkSeat::contentHeight(dense() ? 64 : 76, hostPresence, true, 13))) + (dense() ? 8 : 12);
    return top + rows * _seatHeight(width) + std::max(0, rows - 1) * rowGap;
}

// Adds the missing seats up to the given number and never removes any. The index in m_seatViews is
// also the seat number, so seats have to be appended without skipping one; guests come first and
// free places after them.
void TalkStage::_makeSeats(int upTo)
{
    const int s = seatSize();
    for (int i = int(m_seatViews.size()); i < upTo && i < m_seats; ++i) {
        QWidget *seat = nullptr;
        if (i < m_guests.size()) {
            const GuestInfo &g = m_guests[i];
            const QString id = g.id();
            TalkSeat::Params sp;
            sp.user = g.user;
            sp.size = s;
            sp.speaking = m_p.speaking.contains(id);
            sp.mic = g.mic;
            if (m_p.plus.contains(id))
                sp.plus = m_p.plus.value(id);
            if (m_p.presenceOf)
                sp.presence = m_p.presenceOf(id);
            if (m_p.onUser) {
                auto onUser = m_p.onUser;
                // The capture copies the record, although g itself is only a reference into the
                // list.
                sp.onTap = [onUser, g] { onUser(g.user, g); };
            }
            seat = new TalkSeat(std::move(sp), this);
        } else {
            seat = new TalkFreeSeat(s, m_p.freeText, m_p.onFree, this);
        }
        // Seats are made during a resize, possibly with the stage already on screen, where a new
        // child stays hidden unless it is shown.
        seat->show();
        m_seatViews << seat;
    }
}

void TalkStage::resizeEvent(QResizeEvent *)
{
    int y = 0;
    if (m_title) {
        const int th = m_title->heightForWidth(std::max(1, width() - 2 * kTalkMargin));
        m_title->setGeometry(kTalkMargin, 0, width() - 2 * kTalkMargin, th);
        y += th + 8;
    }
    const int hostW = std::min(width() - 2 * kTalkMargin, 200);
    // Takes off the same gap _seatsTop added, which leaves exactly the content height computed for
    // the host.
    m_host->setGeometry((width() - hostW) / 2, y, hostW, _seatsTop() - y - (dense() ? 8 : 12));
    // Only the rows that fit are made: a record with a thousand guests stays a handful of views.
    int fit = 0;
    // A row counts as soon as its top is above the lower edge, so a row that is only partly
    // visible is made too.
    while (fit < m_seats && _seatRect(fit, width()).top() < height())
        ++fit;
    // Rounds up to full rows and back down to the seats that exist: 10 of 10 seats become 12 and
    // then 10 again.
    fit = std::min(m_seats, ((fit + kTalkCols - 1) / kTalkCols) * kTalkCols);
    _makeSeats(fit);
    // A seat with a presence line may reach into the gap under its row.
    const int content = int(std::ceil(TalkSeat::contentHeight(seatSize(), true, false, 11)));
    for (int i = 0; i < m_seatViews.size(); ++i) {
        QRect r = _seatRect(i, width());
        r.setHeight(std::max(r.height(), content - SpeakingRing::kMargin + 4));
        m_seatViews[i]->setGeometry(r);
        // Seats made while the stage was taller are kept and only hidden, so they are ready when
        // it grows again.
        m_seatViews[i]->setVisible(i < fit);
    }
}
