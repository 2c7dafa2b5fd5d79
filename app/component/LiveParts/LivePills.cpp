/*
 * Paints the small pieces laid over a live: pills, round buttons, the likes count, the gift and
 * entry banners and the bar of a pinned message. Holders push new state in through the setters,
 * which store it, refresh the accessible name or size where these depend on it, and ask for a
 * repaint. Costly drawing is kept as pictures or a laid-out document under a key made of what was
 * drawn, so a setter or key that misses an input would leave an old picture on screen. The banners
 * cross from a grabbed picture of the old content to the new.
 */
#include "component/LiveParts/LivePills.h"

#include "component/EmojiPictures.h"
#include "component/GiftFx/GiftBadges.h"
#include "component/Glyphs.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/LiveExtras/LiveLayers.h"
#include "component/LiveExtras/Mentions.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveChat.h"
#include "component/Member/Member.h"
#include "component/Member/MemberBadge.h"
#include "component/SafeSpans.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Realtime.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kGlass(0x59000000);

// A radius of half the height makes both ends full half circles, whatever the size. The painter
// keeps the pen and brush set here.
void capsule(QPainter &p, const QRectF &r, const std::optional<Gradient> &g)
{
    p.setPen(Qt::NoPen);
    if (g)
        p.setBrush(g->over(r));
    else
        p.setBrush(kGlass);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// A press that is dragged off the widget before the release does not count as a tap.
bool pillsReleased(QMouseEvent *e, QWidget *w)
{
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

} // namespace

LivePill::LivePill(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The parameter is taken by value, so m_p is copied before setParams moves the copy back into
    // it.
    setParams(m_p);
}

void LivePill::setParams(Params p)
{
    m_p = std::move(p);
    setCursor(m_p.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_p.text);
    // Has to follow the assignment of m_p, since sizeHint measures the new text and font size.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

// Waits out short drops before calling the connection lost. A drop starts the grace timer, and a
// reconnection within it stops the timer without any signal, because m_lost was still false. The
// pill starts hidden and does not show itself: it emits changed and leaves that to whoever
// listens.
ConnectionPill::ConnectionPill(QWidget *parent)
    : LivePill({Icons::none, I18n::t(QStringLiteral("Sem conexão com o Zomly. Tentando reconectar...")), {}, {}, 12.5},
               parent)
{
    setObjectName(QStringLiteral("connectionBanner"));
    m_grace.setSingleShot(true);
    m_grace.setInterval(kGraceMs);
    // Asks the link again at the end of the grace instead of assuming that it is still down.
    connect(&m_grace, &QTimer::timeout, this, [this] { _set(!Realtime::connected()); });
    connect(&Realtime::link(), &RealtimeLink::changed, this, [this](bool up) {
        if (up) {
            m_grace.stop();
            _set(false);
        } else if (!m_grace.isActive() && !m_lost) {
            // Repeated reports of a drop do not restart a running grace, so they cannot put off
            // the moment the loss is announced.
            m_grace.start();
        }
    });
    // Opened while the connection is already down (or not up yet): the same grace.
    if (!Realtime::connected())
        m_grace.start();
    hide();
}

void ConnectionPill::_set(bool lost)
{
    if (lost == m_lost)
        return;
    m_lost = lost;
    emit changed();
}

QSize LivePill::sizeHint() const
{
    // At font size 12.5 the height is int(28.75) = 28. The width adds 20 for an icon and 21 for
    // the padding, so a 40 pixel text with an icon gives 81.
    const int h = int(m_p.fontSize * 2.3);
    // Layouts ask for the hint often and measuring text is slow, so the width is kept until the
    // font size or the text changes.
    if (m_hintFontSize != m_p.fontSize || m_hintText != m_p.text) {
        m_hintFontSize = m_p.fontSize;
        m_hintText = m_p.text;
        m_hintTextW = QFontMetrics(ZomlyTheme::font(m_p.fontSize, 700)).horizontalAdvance(SafeText::body(m_p.text));
    }
    const int textW = m_hintTextW;
    return {textW + (m_p.icon ? int(m_p.fontSize * 1.6) : 0) + int(m_p.fontSize * 1.7), h};
}

void LivePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    capsule(p, r, m_p.gradient);
    // The text keeps 0.8 of the font size at the left and 0.6 at the right. Together that is 1.4
    // of the 1.7 sizeHint adds, which leaves a little slack against rounding.
    double x = m_p.fontSize * 0.8;
    if (m_p.icon) {
        Ui::paintIcon(p, QRectF(x, 0, m_p.fontSize * 1.3, r.height()), m_p.icon, m_p.iconColor, m_p.fontSize * 1.2);
        x += m_p.fontSize * 1.6;
    }
    Ui::paintText(p, QRectF(x, 0, r.width() - x - m_p.fontSize * 0.6, r.height()), SafeText::body(m_p.text),
                  ZomlyTheme::font(m_p.fontSize, 700), Qt::white);
}

void LivePill::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_p.onTap && pillsReleased(e, this))
        m_p.onTap();
}

LiveRoundButton::LiveRoundButton(Icon icon, const QString &label, std::function<void()> onTap,
                                 std::optional<Gradient> gradient, int size, QWidget *parent)
    : UiView(parent), m_icon(icon), m_onTap(std::move(onTap)), m_gradient(std::move(gradient)), m_size(size)
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(diameter(), diameter());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ripple.setStartValue(0.0);
    m_ripple.setEndValue(1.0);
    m_ripple.setDuration(kRippleMs);
    m_ripple.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_ripple, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_ripple, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
}

// Empty as soon as the animation stops, which is how paintEvent knows to go back to the kept
// picture.
std::optional<double> LiveRoundButton::ripple() const
{
    if (m_ripple.state() != QAbstractAnimation::Running)
        return std::nullopt;
    return m_ripple.currentValue().toDouble();
}

void LiveRoundButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return UiView::mousePressEvent(e);
    m_rippleAt = e->position();
    // A running animation ignores start, so it is stopped first; a quick second press then begins
    // a new ripple at its own point.
    m_ripple.stop();
    m_ripple.start();
    e->accept();
}

int LiveRoundButton::diameter() const
{
    // A size given at construction wins; 0 or less asks for the automatic one, which depends on
    // the width of the screen and may change once the button is shown.
    if (m_size > 0)
        return m_size;
    return LiveParts::liveNarrow(this) ? 40 : 44;
}

void LiveRoundButton::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // The window is known once shown: the automatic size follows its width.
    if (size() != QSize(diameter(), diameter()))
        setFixedSize(diameter(), diameter());
}

void LiveRoundButton::tap()
{
    if (m_onTap)
        m_onTap();
}

void LiveRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = underMouse() && isEnabled();
    const auto ripple = this->ripple();
    // Draws the button from back to front: circle, hover veil, ripple, icon, badge. The same steps
    // serve the live ripple and the kept picture, so the two cannot drift apart.
    auto look = [&](QPainter &p, bool withRipple) {
        p.setPen(m_gradient ? Qt::NoPen : QPen(QColor(255, 255, 255, 61), 1));
        p.setBrush(m_gradient ? QBrush(m_gradient->over(r)) : QBrush(QColor(0, 0, 0, 102)));
        p.drawEllipse(r);
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 28));
            p.drawEllipse(r);
        }
        if (withRipple && ripple) {
            // Grows from the press to cover the whole circle, fading as it spreads; clipped to the circle.
            QPainterPath circle;
            circle.addEllipse(r);
            p.save();
            p.setClipPath(circle);
            p.setPen(Qt::NoPen);
            // The opacity falls from 72 at the press to 36 at half the spread and 0 at the end.
            p.setBrush(QColor(255, 255, 255, int(std::round(72 * (1 - *ripple)))));
            // Visible at once under the finger, then spreading past the far edge.
            const double reach = width() * (0.25 + 1.75 * *ripple);
            // On a 44 pixel button the radius grows from 11 to 88, twice the width, so even a
            // press at the edge ends up covering the whole circle.
            p.drawEllipse(m_rippleAt, reach, reach);
            p.restore();
        }
        Ui::paintIcon(p, r, m_icon, Qt::white, width() * 0.5);
        if (m_badge > 0) {
            // Two fifths of the width but at least 14, so the number stays readable: 17.6 on a 44
            // pixel button, 14 on one of 30. It sits in the top right corner.
            const double d = std::max(14.0, width() * 0.4);
            const QRectF b(width() - d, 0, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFFE53935));
            p.drawEllipse(b);
            Ui::paintText(p, b, QString::number(m_badge), ZomlyTheme::font(d * 0.62, 800), Qt::white, Qt::AlignCenter);
        }
    };
    // The ripple is brief and changes at every frame: painted as it goes.
    if (ripple)
        return look(p, true);
    // The lowest bit of the key holds the hover state and the rest the version: version 3 gives 6
    // at rest and 7 under the mouse. Anything else that changes the look must raise m_lookVersion.
    m_kept.paint(p, this, m_lookVersion << 1 | quint64(hover), [&](QPainter &q) { look(q, false); });
}

void LiveRoundButton::setLook(Icon icon, const QString &label, std::optional<Gradient> gradient)
{
    m_icon = icon;
    m_gradient = std::move(gradient);
    // Marks the kept picture as out of date; update alone would repaint under the same key.
    ++m_lookVersion;
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void LiveRoundButton::setBadge(int count)
{
    // A negative count becomes 0, and 0 draws no badge.
    m_badge = std::max(0, count);
    ++m_lookVersion;
    update();
}

void LiveRoundButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (pillsReleased(e, this))
        tap();
}

LivePill *makeViewersPill(qint64 viewers, std::function<void()> onTap, QWidget *parent)
{
    // The count is formatted once here, so a new number has to be given through setParams. The
    // parent owns the pill.
    auto *pill = new LivePill({LiveIcons::eye, Format::compact(viewers), std::move(onTap), {}, 12.5}, parent);
    pill->setObjectName(QStringLiteral("viewersPill"));
    pill->setToolTip(I18n::t(QStringLiteral("Assistindo agora")));
    return pill;
}

LiveNowPill::LiveNowPill(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("liveNowPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text());
    setFixedSize(sizeHint());
}

QString LiveNowPill::text() const { return I18n::t(QStringLiteral("AO VIVO")); }

namespace {
// Shared by sizeHint and paintEvent, so the letter spacing that is measured is also the one drawn.
QFont liveNowFont()
{
    QFont f = ZomlyTheme::font(11, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}
} // namespace

QSize LiveNowPill::sizeHint() const
{
    // The first three numbers are the left padding, the dot and the gap: they add up to 23, where
    // paintEvent starts the text. The last 10 is the right padding.
    return {10 + 6 + 7 + QFontMetrics(liveNowFont()).horizontalAdvance(text()) + 10, 24};
}

void LiveNowPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyed on the translated text, so a change of language draws a new picture.
    m_kept.paint(p, this, qHash(text()), [this](QPainter &p) {
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 102));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The centre at 13 puts the inner dot of radius 3 from 10 to 16, right after the padding;
        // the paler circle around it reaches from 7 to 19.
        const QPointF dot(13, r.height() / 2);
        p.setBrush(QColor(0xFF, 0x2D, 0x3D, 89));
        p.drawEllipse(dot, 6, 6);
        p.setBrush(QColor(0xFF, 0x2D, 0x3D));
        p.drawEllipse(dot, 3, 3);
        Ui::paintText(p, QRectF(23, 0, r.width() - 23, r.height()), text(), liveNowFont(), Qt::white);
    });
}

LikesCount::LikesCount(qint64 likes, double size, QWidget *parent) : UiView(parent), m_likes(likes), m_size(size)
{
    setObjectName(QStringLiteral("likesCount"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void LikesCount::setLikes(qint64 likes)
{
    m_likes = likes;
    setAccessibleName(text());
    updateGeometry();
    update();
}

// Zero and below give an empty text, matching paintEvent, which then draws no heart either.
QString LikesCount::text() const { return m_likes > 0 ? Format::compact(m_likes) : QString(); }

QSize LikesCount::sizeHint() const
{
    // The heart is one pixel larger than the font and the text starts 3 after it. At size 12 the
    // heart takes 13, the text starts at 16 and the height is 17, from 16.8 rounded up.
    const double heart = m_size + 1;
    return {int(std::ceil(heart + 3 + QFontMetricsF(ZomlyTheme::font(m_size, 700)).horizontalAdvance(text()))),
            int(std::ceil(std::max(heart, m_size * 1.4)))};
}

void LikesCount::paintEvent(QPaintEvent *)
{
    if (m_likes <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The number and the size are what the drawing depends on, so both go into the key.
    m_kept.paint(p, this, qHashMulti(0, m_likes, m_size), [this](QPainter &p) {
        const double heart = m_size + 1;
        LiveLayers::paintHeart(p, QRectF(0, (height() - heart) / 2, heart, heart), QColor(0xFF, 0x2E, 0x93));
        Ui::paintText(p, QRectF(heart + 3, 0, width(), height()), text(), ZomlyTheme::font(m_size, 700),
                      QColor(255, 255, 255, 178));
    });
}

GiftBanner::GiftBanner(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("giftBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The banner lies over the live and must let taps through to what is below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    m_slide.setDuration(kSlideMs);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    m_picture.setDuration(kPictureMs);
    m_picture.setStartValue(0.3);
    m_picture.setEndValue(1.0);
    // The elastic curve swings past its end value before it settles, so the gift is briefly larger
    // than its resting 32 pixels.
    m_picture.setEasingCurve(QEasingCurve::OutElastic);
    m_combo.setDuration(kComboMs);
    m_combo.setStartValue(1.7);
    m_combo.setEndValue(1.0);
    m_combo.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The old gift's picture is of no use after the slide, so its memory is given back here.
    connect(&m_slide, &QVariantAnimation::finished, this, [this] { m_old = QImage(); update(); });
    connect(&m_combo, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_picture, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (!m_gift)
            return;
        // Starts at 10 pixels, from 32 times 0.3, and is held at 1 or more because the size must
        // stay positive.
        const int s = std::max(1, int(std::round(32 * v.toDouble())));
        m_gift->setPictureSize(s);
        // paintPill leaves the centre in the "cx" property, since the width of the text decides
        // where it lies; the picture grows around that point instead of from its corner.
        m_gift->move(m_gift->property("cx").toInt() - s / 2, kHeight / 2 - s / 2);
    });
    hide();
}

// A gift sent 5 at a time with a combo of 3 counts as 15; without a line it is 0.
qint64 GiftBanner::amount() const { return m_line ? m_line->quantity * m_count : 0; }

qint64 GiftBanner::value() const
{
    if (!m_line || !m_line->gift)
        return 0;
    return amount() * Json::integer(*m_line->gift, u"coins", 0);
}

QString GiftBanner::caption() const
{
    if (!m_line)
        return {};
    const QString name = GiftCatalog::nameOf(m_line->gift);
    const QString to = LiveParts::giftTo(*m_line, m_streamerId, m_nickname);
    return to.isEmpty() ? I18n::t(QStringLiteral("enviou {0}"), {name})
                        : I18n::t(QStringLiteral("enviou {0} para {1}"), {name, to});
}

// Empty for a single gift, so paintPill then draws no multiplier and reserves no width for it.
QString GiftBanner::multiplier() const { return amount() > 1 ? QStringLiteral("×%1").arg(amount()) : QString(); }

// Takes the banner's whole state at once: a new line slides in, a growing combo pops the
// multiplier, and a null line hides the banner. The early return also compares the accessible name
// with the caption, so a change of language still gets through.
void GiftBanner::set(LiveEventPtr line, qint64 combo, const QString &streamerId, const QString &nickname)
{
    // Compares the line objects, not their content: another object slides in even when it
    // describes an equal gift.
    const bool same = line == m_line;
    // The room hands the banner over on every change of its state: an unchanged one is not drawn again.
    if (same && m_count == std::max<qint64>(1, combo) && m_streamerId == streamerId && m_nickname == nickname &&
        isHidden() != bool(m_line) && accessibleName() == caption())
        return;
    // Read before the line and count are replaced, to tell further down whether the multiplier
    // changed.
    const qint64 before = amount();
    if (!same && m_line && isVisible())
        m_old = grab().toImage();
    // The old picture must be grabbed before this point, because the grab paints from m_line and
    // the child views of the old gift.
    m_line = std::move(line);
    m_count = std::max<qint64>(1, combo);
    m_streamerId = streamerId;
    m_nickname = nickname;
    setVisible(bool(m_line));
    setAccessibleName(m_line ? caption() : QString());
    if (!m_line) {
        m_old = QImage();
        return;
    }
    // Avatar and gift belong to one line, so they are rebuilt for a new one and left alone while a
    // combo grows.
    if (!same) {
        delete m_avatar;
        delete m_gift;
        m_avatar = new Avatar({SafeText::name(m_line->user.value(u"nickname")), Json::str(m_line->user, u"pictureUrl"), 30,
                               true, 0, 0},
                              this);
        m_avatar->move(8, (kHeight - 30) / 2);
        m_avatar->show();
        m_gift = new GiftImage(m_line->gift, 32, this);
        m_gift->show();
        m_slide.stop();
        m_slide.start();
        m_picture.stop();
        m_picture.start();
    }
    // A combo going from 1 to 2 pops the multiplier without sliding the banner again. At an amount
    // of 1 there is no multiplier to animate.
    if (!same || amount() != before) {
        m_combo.stop();
        if (amount() > 1)
            m_combo.start();
    }
    update();
}

namespace {

QImage giftBannerLayer(QSizeF logical, qreal dpr)
{
    // Rounded up so that no partial pixel is cut off: 100.5 logical pixels at a ratio of 1.5 are
    // 150.75, which becomes 151.
    QImage img(QSize(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

// Composes the pill from two kept pictures, the face and the multiplier, and places the gift view
// between them. The face is redrawn when its key changes. The multiplier is apart so that it can
// scale during a combo without the face being drawn again.
void GiftBanner::paintPill(QPainter &p)
{
    const QFont nameFont = ZomlyTheme::font(13, 800);
    const QFont capFont = ZomlyTheme::font(11.5, 600);
    const TextStyle display = ZomlyTheme::display(22, QColor(0xFF, 0xC2, 0x4A), 800);
    const QString nick = SafeText::name(m_line->user.value(u"nickname"));
    const QString cap = caption();
    const QString times = multiplier();
    const qint64 coins = value();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    // Holds everything the face shows. The separator keeps neighbouring parts from running
    // together: without it "ab" and "c" would make the same key as "a" and "bc".
    const QString faceKey = QStringList{nick, cap, times, QString::number(coins), QString::number(bool(m_line->gift)),
                                        QString::number(dpr)}
                                .join(QChar(0x1f));
    const double chipW = m_line->gift ? GiftValue::widthOf(coins, true, 16) + 6 : 0;
    double multW = 0;
    if (!times.isEmpty()) {
        // The key is compared here but stored where the picture is redrawn below. Storing it here
        // would make that later check miss the change.
        if (m_timesKey != times + QString::number(dpr))
            m_timesW = QFontMetricsF(display.font).horizontalAdvance(times) + 8;
        multW = m_timesW;
    }
    // Padding, avatar and gap make 46. Without a multiplier the text may then take 300 - 46 - 48 =
    // 206, where 48 is the gift with its gaps.
    const double textLeft = 8 + 30 + 8;
    // Everything in the pill, multiplier included, within 300.
    const double textMax = kMaxWidth - textLeft - 8 - 32 - 8 - multW;
    const QFontMetricsF nm(nameFont), cm(capFont);
    double textW = 0;
    if (faceKey != m_faceKey) {
        // A long name gives way to the value chip, which keeps its full width. The two extra
        // pixels guard against a name cut by rounding.
        const double nameW = std::min(nm.horizontalAdvance(nick) + 2, textMax - chipW);
        // The wider of the two rows sets the width: a name of 80 with a chip of 40 and a caption
        // of 98 give 120, not 100.
        textW = std::min(textMax, std::max(nameW + chipW, cm.horizontalAdvance(cap) + 2));
        const double pillW = textLeft + textW + 8 + 32 + 8 + multW;
        m_faceKey = faceKey;
        m_face = giftBannerLayer(QSizeF(pillW, kHeight), dpr);
        m_faceTextW = textW;
        QPainter f(&m_face);
        f.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, pillW, 0);
        g.setColorAt(0, QColor(0xFF, 0x2E, 0x93, 230));
        g.setColorAt(0.6, QColor(0xFF, 0x7A, 0x1A, 170));
        // Ends fully transparent, so the pill has no hard edge at the right, where the multiplier
        // stands.
        g.setColorAt(1, QColor(0xFF, 0x7A, 0x1A, 0));
        f.setPen(Qt::NoPen);
        f.setBrush(g);
        f.drawRoundedRect(QRectF(0, 0, pillW, kHeight), kHeight / 2.0, kHeight / 2.0);
        Ui::paintText(f, QRectF(textLeft, 5, nameW, 19), nick, nameFont, Qt::white);
        if (m_line->gift)
            GiftValue::paint(f, QPointF(textLeft + nameW + 6, 6), coins, true, 16);
        Ui::paintText(f, QRectF(textLeft, 24, textW, 17), cap, capFont, QColor(255, 255, 255, 235));
    } else {
        // The gift and the multiplier still have to be placed, so the text width is kept along
        // with the face.
        textW = m_faceTextW;
    }
    p.drawImage(QPointF(), m_face);
    if (m_gift) {
        // The gift's centre, half of its 32 pixels after the gap: a text width of 100 puts it at
        // 46 + 100 + 8 + 16 = 170.
        const int cx = int(textLeft + textW + 8 + 16);
        m_gift->setProperty("cx", cx);
        // While the picture grows, its own animation moves it; placing it here as well would use
        // the size at rest rules twice over.
        if (m_picture.state() != QAbstractAnimation::Running)
            m_gift->move(cx - m_gift->width() / 2, kHeight / 2 - m_gift->height() / 2);
    }
    if (!times.isEmpty()) {
        const double left = textLeft + textW + 8 + 32 + 6;
        // Drawn at the fraction of a pixel it lies at, so at rest the picture lands on whole pixels.
        const double whole = std::floor(left);
        // The fraction is part of the check because it is drawn into the picture: a left edge of
        // 192.25 is drawn as 0.25 inside and placed at 192.
        if (m_timesKey != times + QString::number(dpr) || m_timesLeft != left - whole) {
            m_timesKey = times + QString::number(dpr);
            m_timesLeft = left - whole;
            m_times = giftBannerLayer(QSizeF(std::ceil(m_timesLeft + multW), kHeight), dpr);
            QPainter t(&m_times);
            t.setRenderHint(QPainter::Antialiasing);
            const QRectF local(m_timesLeft, 0, multW, kHeight);
            Ui::paintText(t, local.translated(1, 1.5), times, display.font, QColor(0, 0, 0, 150), Qt::AlignCenter);
            Ui::paintText(t, local, times, display.font, *display.color, Qt::AlignCenter);
        }
        // Starts at 1.7 and shrinks to 1.0. At rest no transform is set, so the picture is copied
        // as it is.
        const double scale = m_combo.state() == QAbstractAnimation::Running ? m_combo.currentValue().toDouble() : 1.0;
        p.save();
        if (scale != 1.0) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Moves the multiplier's centre to the origin, scales and moves back, so it swells in
            // place instead of drifting to the right.
            p.translate(left + multW / 2, kHeight / 2.0);
            p.scale(scale, scale);
            p.translate(-(left + multW / 2), -kHeight / 2.0);
        }
        p.drawImage(QPointF(whole, 0), m_times);
        p.restore();
    }
}

void GiftBanner::paintEvent(QPaintEvent *)
{
    if (!m_line)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a running slide this is 1, which draws the pill in place and fully opaque.
    const double t = sliding() ? m_slide.currentValue().toDouble() : 1.0;
    if (!m_old.isNull() && t < 1) {
        p.setOpacity(1 - t);
        p.drawImage(QPoint(), m_old);
    }
    p.setOpacity(t);
    // The new pill comes in from the left: at a width of 300 it starts 105 pixels out, is 52.5 out
    // halfway and ends in place.
    p.translate(-0.35 * width() * (1 - t), 0);
    paintPill(p);
}

// Shows who came in, crossing from the previous member to the next. While the fade runs, grabbed
// pictures of both move under paintEvent and the real view stays hidden; once it ends, _place
// drops the pictures and shows the view.
EntryBanner::EntryBanner(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("entryBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade.setDuration(kFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { _place(); update(); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { m_old = QImage(); _place(); update(); });
    hide();
}

void EntryBanner::set(const std::optional<QJsonObject> &entry)
{
    const QString id = entry ? LiveParts::textOf(entry->value(u"id")).value_or(QString()) : QString();
    // Two entries are the same when their ids match, and so are two absences.
    const bool same = entry.has_value() == m_entry.has_value() && (!entry || id == m_id);
    m_entry = entry;
    if (same && (m_current || !entry)) {
        // The pill stays as it is. With no entry the banner remains visible as long as the last
        // one is still fading out.
        setVisible(m_entry.has_value() || fading());
        return;
    }
    m_id = id;
    m_old = QImage();
    if (m_current) {
        // Taken before the view goes away, and just when the banner is on screen, since otherwise
        // there is nothing to fade from.
        if (isVisible())
            m_old = m_current->grab().toImage();
        // The object lives until the event loop runs again, so both pointers are cleared at once
        // to keep the code below from using it.
        m_current->deleteLater();
        m_current = nullptr;
        m_pill = nullptr;
    }
    if (m_entry) {
        m_pill = new EntryPill(*m_entry);
        if (EntryPill::shining(Level::levelOf(Json::map(*m_entry, u"user")))) {
            auto *shine = new Shine(m_pill, this);
            auto *glow = new QGraphicsDropShadowEffect(shine);
            QColor col = EntryPill::colorsOf(Json::map(*m_entry, u"user")).second;
            col.setAlphaF(0.5);
            glow->setColor(col);
            glow->setBlurRadius(14);
            glow->setOffset(0, 0);
            shine->setGraphicsEffect(glow);
            m_current = shine;
        } else {
            m_pill->setParent(this);
            m_current = m_pill;
        }
        m_current->resize(m_pill->sizeHint());
        // The view needs its size first, because a grab covers the widget as large as it is at
        // that moment.
        m_new = m_current->grab().toImage();
        m_current->hide();
    }
    setAccessibleName(caption());
    // The old picture's pixels are divided by its ratio to get logical pixels, plus 8 on each
    // side: 400 by 52 at a ratio of 2 needs 216 by 42. The banner takes the larger of old and new,
    // so a wide old pill is not cut while it leaves.
    setFixedSize(sizeHint().expandedTo(m_old.isNull() ? QSize() : (QSizeF(m_old.size()) / m_old.devicePixelRatio()).toSize() + QSize(16, 16)));
    // Shown even without an entry, so that the last pill can fade out; _place hides the banner at
    // the end.
    setVisible(true);
    m_fade.stop();
    m_fade.start();
    _place();
}

QSize EntryBanner::sizeHint() const
{
    if (!m_pill)
        return {0, 0};
    // The 8 pixels on each side leave room for the glow and match the offset used in _place and
    // paintEvent.
    const QSize s = m_pill->sizeHint();
    return {s.width() + 16, s.height() + 16};
}

QString EntryBanner::caption() const { return m_pill ? m_pill->text() : QString(); }

void EntryBanner::resizeEvent(QResizeEvent *) { _place(); }

// Settles what is visible. It runs at each step of the fade and on a resize, so it has to be
// harmless when repeated.
void EntryBanner::_place()
{
    if (!fading()) {
        m_old = QImage();
        m_new = QImage();
        if (!m_entry)
            hide();
    }
    if (!m_current)
        return;
    m_current->setGeometry(8, 8, m_pill->sizeHint().width(), m_pill->sizeHint().height());
    // The real view and the pictures take turns; showing both would draw the pill twice during the
    // fade.
    m_current->setVisible(!fading());
}

void EntryBanner::paintEvent(QPaintEvent *)
{
    if (!fading())
        return;
    // While they cross: the old one slides out to the left and fades, the new one slides in.
    const double t = m_fade.currentValue().toDouble();
    QPainter p(this);
    if (!m_old.isNull()) {
        p.setOpacity(1 - t);
        // A pill 200 wide moves from 8 to 8 - 240 = -232, past the left edge. The new one below
        // takes the same path the other way.
        p.drawImage(QPointF(8 - 1.2 * m_old.width() / m_old.devicePixelRatio() * t, 8), m_old);
    }
    if (!m_new.isNull()) {
        p.setOpacity(t);
        p.drawImage(QPointF(8 - 1.2 * m_new.width() / m_new.devicePixelRatio() * (1 - t), 8), m_new);
    }
}

std::pair<QColor, QColor> EntryPill::colorsOf(const QJsonObject &user)
{
    const qint64 level = Level::levelOf(user);
    const auto member = Member::memberOf(user);
    // From level 25 the level's colours win even for club members. Below that a member gets the
    // club colours, and a member without a level counts as level 1.
    if (!member || level >= 25)
        return GifterLevel::colorsOf(level);
    return MemberLevel::colorsOf(Json::integer(*member, u"level", 1));
}

EntryPill::EntryPill(const QJsonObject &entry, QWidget *parent)
    : QWidget(parent), m_user(Json::map(entry, u"user")), m_level(Level::levelOf(m_user)), m_member(Member::memberOf(m_user))
{
    setObjectName(QStringLiteral("entryPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text());
    const qreal dpr = devicePixelRatioF();
    // The badges drawn by their own views, once.
    LevelBadge level(m_level, 18);
    MemberBadge member(m_member, 18, LiveClub::name(), false, true);
    const int lw = m_level > 0 ? level.sizeHint().width() + 6 : 0;
    const int mw = m_member ? member.sizeHint().width() + 6 : 0;
    // At least one pixel wide, because an image of zero width could not be painted on. The size is
    // in device pixels so the badges stay sharp.
    m_badges = QImage(QSize(std::max(1, lw + mw), 18) * dpr, QImage::Format_ARGB32_Premultiplied);
    m_badges.setDevicePixelRatio(dpr);
    m_badges.fill(Qt::transparent);
    if (m_level > 0) {
        level.resize(level.sizeHint());
        // Draws the badge and its children without the window background, which would fill the
        // transparent picture.
        level.render(&m_badges, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    if (m_member) {
        member.resize(member.sizeHint());
        member.render(&m_badges, QPoint(lw, 0), QRegion(), QWidget::DrawChildren);
    }
    // Comes after the badges are drawn, since sizeHint reads the width of their picture.
    setFixedSize(sizeHint());
}

QString EntryPill::text() const
{
    return SafeText::name(m_user.value(u"nickname")) + u' ' + I18n::t(QStringLiteral("entrou"));
}

QSize EntryPill::sizeHint() const
{
    const QString nick = SafeText::name(m_user.value(u"nickname"));
    // A long name is held to 170, so one member cannot stretch the pill across the screen.
    const int nickW = std::min(170, QFontMetrics(ZomlyTheme::font(13, 800)).horizontalAdvance(nick) + 1);
    const int medal = bordered(m_level) ? 18 + 4 : 0;
    // Back from device to logical pixels. A width of 1 is the empty placeholder and adds nothing.
    const int badges = m_badges.width() / std::max<qreal>(1, m_badges.devicePixelRatio());
    // With a medal, badges of 50, a name of 80 and a last word of 40 this is 4 + 22 + 50 + 80 + 4
    // + 40 + 12 = 212.
    const int w = 4 + medal + (badges > 1 ? badges : 0) + nickW + 4 +
                  QFontMetrics(ZomlyTheme::font(13)).horizontalAdvance(I18n::t(QStringLiteral("entrou"))) + 12;
    return {w, 26};
}

void EntryPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [first, second] = colorsOf(m_user);
    // The second colour goes to the left and stronger, the first to the right and fainter.
    QColor a = second, b = first;
    a.setAlphaF(0.85);
    b.setAlphaF(0.35);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    // The inset of 0.6 is half the 1.2 border, so the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    const QColor yellow = ZomlyPalette::of(this).yellow;
    p.setPen(bordered(m_level) ? QPen(yellow, 1.2) : QPen(Qt::NoPen));
    p.setBrush(g);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = 4;
    if (bordered(m_level)) {
        Glyphs::paint(p, QStringLiteral("workspace_premium"), 18, QRectF(x, 4, 18, 18), yellow);
        x += 22;
    }
    if (m_badges.width() > 1) {
        p.drawImage(QPointF(x, 4), m_badges);
        x += m_badges.width() / m_badges.devicePixelRatio();
    }
    const QString nick = SafeText::name(m_user.value(u"nickname"));
    const QFont nf = ZomlyTheme::font(13, 800);
    // The same limit as in sizeHint, so the word after the name lands where room was measured for
    // it.
    const double nickW = std::min(170.0, QFontMetricsF(nf).horizontalAdvance(nick) + 1);
    Ui::paintText(p, QRectF(x, 0, nickW, height()), nick, nf, Qt::white);
    x += nickW + 4;
    Ui::paintText(p, QRectF(x, 0, width() - x, height()), I18n::t(QStringLiteral("entrou")), ZomlyTheme::font(13),
                  Qt::white);
}

PinnedBar::PinnedBar(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("pinnedBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *unpin = new QToolButton(this);
    unpin->setObjectName(QStringLiteral("unpin"));
    unpin->setAutoRaise(true);
    unpin->setCursor(Qt::PointingHandCursor);
    // A click on the button must not take the keyboard focus away from a field being typed in.
    unpin->setFocusPolicy(Qt::NoFocus);
    unpin->setFixedSize(24, 24);
    unpin->setText(QString(QChar(0x2715)));
    unpin->setStyleSheet(QStringLiteral("QToolButton{color:rgba(255,255,255,178);background:rgba(255,255,255,25);"
                                        "border:none;border-radius:12px;font-size:12px;}"
                                        "QToolButton:hover{background:rgba(255,255,255,50);}"));
    // The callback is looked up at the click, so set can replace it without connecting again.
    connect(unpin, &QToolButton::clicked, this, [this] {
        if (m_onUnpin)
            m_onUnpin();
    });
    m_unpin = unpin;
    hide();
}

void PinnedBar::set(const std::optional<QJsonObject> &pinned, std::function<void()> onUnpin)
{
    // Functions cannot be compared, so just the presence of a callback counts here. The new
    // callback is still stored, as the old one may hold outdated state.
    if (pinned == m_pinned && bool(onUnpin) == bool(m_onUnpin) && isHidden() != m_pinned.has_value()) {
        m_onUnpin = std::move(onUnpin);
        return;
    }
    m_pinned = pinned;
    // The document key in _document does not include the message, so a new pin has to drop the
    // laid-out text here.
    m_doc.reset();
    m_onUnpin = std::move(onUnpin);
    m_unpin->setVisible(bool(m_onUnpin));
    m_unpin->setToolTip(I18n::t(QStringLiteral("Desafixar")));
    m_unpin->setAccessibleName(I18n::t(QStringLiteral("Desafixar")));
    setAccessibleName(shownText());
    setVisible(m_pinned.has_value());
    updateGeometry();
    update();
}

QString PinnedBar::shownText() const
{
    if (!m_pinned)
        return {};
    QString who = SafeText::name(Json::map(*m_pinned, u"user").value(u"nickname"));
    if (Json::isTrue(*m_pinned, u"streamer"))
        who += QStringLiteral(" · ") + I18n::t(QStringLiteral("Streamer"));
    return who + QStringLiteral("  ") + SafeText::body(m_pinned->value(u"text"));
}

// Gives the laid-out text and builds it again when width, language or pixel ratio differ.
// heightForWidth and paintEvent share it, so asking them in turn with different widths or ratios
// lays the text out each time.
const QTextDocument &PinnedBar::_document(int width, qreal dpr) const
{
    // Clamped before the comparison, so that widths of 5 and 12 both count as 20 and do not cause
    // a rebuild.
    width = std::max(20, width);
    const QString lang = I18n::instance().lang();
    if (!m_doc || m_docWidth != width || m_docLang != lang || m_docDpr != dpr) {
        m_doc = _build(width, dpr);
        m_docWidth = width;
        m_docLang = lang;
        m_docDpr = dpr;
    }
    return *m_doc;
}

// Lays out the name in gold and the message in white as one flowing text, with mentions and emoji
// pictures in place. Without a pin the document stays empty.
std::unique_ptr<QTextDocument> PinnedBar::_build(int width, qreal dpr) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QTextOption o;
    // Breaks between words where it can and inside a word where it must, so a long unbroken text
    // cannot run out of the bar.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(o);
    doc->setTextWidth(std::max(20, width));
    if (!m_pinned)
        return doc;
    QTextCursor c(doc.get());
    // One layout when the edit ends, not one per piece.
    c.beginEditBlock();
    QString who = SafeText::name(Json::map(*m_pinned, u"user").value(u"nickname"));
    if (Json::isTrue(*m_pinned, u"streamer"))
        who += QStringLiteral(" · ") + I18n::t(QStringLiteral("Streamer"));
    QTextCharFormat gold;
    gold.setFont(ZomlyTheme::font(13.5, 800));
    gold.setForeground(QColor(0xFF, 0xC2, 0x4A));
    TextStyle gs;
    gs.font = gold.font();
    gs.color = QColor(0xFF, 0xC2, 0x4A);
    gs.hasSize = true;
    SafeSpans::insert(c, SafeText::safeSpans(who + QStringLiteral("  "), gs), gold);
    QTextCharFormat base;
    base.setFont(ZomlyTheme::font(13.5));
    base.setForeground(Qt::white);
    QString text = SafeText::body(m_pinned->value(u"text"));
    if (text.size() > 600) // three lines never need more
        text = text.left(600);
    LiveExtras::insertMentions(c, text, base);
    EmojiPictures::inlineInto(doc.get(), dpr);
    // Every repaint draws the kept glyphs rather than shaping the text again.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
    c.endEditBlock();
    return doc;
}

namespace {
// Used on both sides by pinnedTextWidth: a bar of 320 leaves 320 - 10 - 16 - 8 - 10 - 14 = 262 for
// the text, or 232 beside the unpin button.
constexpr int kPinPad = 10;
// Room is kept at the right for the ellipsis of a cut text.
int pinnedTextWidth(int width, bool unpin) { return width - kPinPad - 16 - 8 - kPinPad - 14 - (unpin ? 30 : 0); }
} // namespace

int PinnedBar::heightForWidth(int w) const
{
    if (!m_pinned)
        return 0;
    const QTextDocument &doc = _document(pinnedTextWidth(w, bool(m_onUnpin)), devicePixelRatioF());
    const int lineH = QFontMetrics(ZomlyTheme::font(13.5)).lineSpacing();
    // A long message is held to kMaxLines lines; paintEvent marks the cut with an ellipsis.
    const int h = std::min(int(std::ceil(doc.size().height())), kMaxLines * lineH);
    // The text area is at least 18 high, so the pin icon fits, with 8 above and below: three lines
    // of 18 give 70, one gives 34.
    return std::max(h, 18) + 2 * 8;
}

// The height belongs to the width of 320; for another width a layout has to ask heightForWidth.
QSize PinnedBar::sizeHint() const { return {320, heightForWidth(320)}; }

void PinnedBar::resizeEvent(QResizeEvent *)
{
    // Keeps the button centred at the right edge, in the strip pinnedTextWidth leaves free.
    m_unpin->move(width() - kPinPad - m_unpin->width(), (height() - m_unpin->height()) / 2);
}

void PinnedBar::paintEvent(QPaintEvent *)
{
    if (!m_pinned)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF, 0xC2, 0x4A, 102), 1));
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    Glyphs::paint(p, QStringLiteral("push_pin"), 16, QRectF(kPinPad, 9, 16, 16), QColor(0xFF, 0xC2, 0x4A));
    const int tw = pinnedTextWidth(width(), bool(m_onUnpin));
    // Takes the ratio from the painter, which may differ from the widget's own when the bar is
    // drawn into a picture.
    const QTextDocument &doc = _document(tw, EmojiPictures::paintRatio(p));
    const int lineH = QFontMetrics(ZomlyTheme::font(13.5)).lineSpacing();
    const int maxH = kMaxLines * lineH;
    p.save();
    // The text starts at 34, after the padding, the 16 pixel icon and its gap of 8.
    p.translate(kPinPad + 16 + 8, 8);
    // The text's soft shadow, then the text, cut after three lines with an ellipsis.
    const QRectF clip(0, 0, tw, std::min<double>(maxH, doc.size().height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
    // One pixel of tolerance keeps rounding from marking a text of exactly three lines as cut. The
    // ellipsis stands on the last shown line, in the 14 pixels reserved after the text.
    if (doc.size().height() > maxH + 1)
        Ui::paintText(p, QRectF(kPinPad + 24 + tw, 8 + maxH - lineH, 14, lineH), QString(QChar(0x2026)),
                      ZomlyTheme::font(13.5, 800), Qt::white);
}
