/*
 * Draws coin amounts in two forms: a dark pill that pops up, rises and fades, and a flat gold
 * chip. The rising badge runs one animation, turns its progress into offset, opacity and scale
 * through poseAt(), and stamps a cached picture of the pill with them, so the text is drawn anew
 * only when the amount or pixel ratio changes. The chip widget is a thin shell over the static
 * paint() and widthOf(), which other views can call with their own painter; both lean on the same
 * digit widths, so measured and drawn sizes agree.
 */
#include "component/GiftFx/GiftBadges.h"

#include "util/Format.h"

#include <QCache>
#include <QEasingCurve>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kGold(0xFF, 0xC2, 0x4A);

QFont badgeFont() { return ZomlyTheme::display(13).font; }

// The pill's width for its text: a busy live repeats a few amounts, and each badge is new, so each text is
// measured once.
int pillWidthOf(const QString &text)
{
    static QCache<QString, int> widths(64);
    if (const int *w = widths.object(text))
        return *w;
    // The 40 covers the coin side (6 padding, 20 icon, 2 gap) plus 12 after the text.
    const int w = int(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(text))) + 40;
    widths.insert(text, new int(w));
    return w;
}

const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

QFont chipFont(double height) { return ZomlyTheme::font(height * 0.62, 800); }

// Digits of equal width, so a chip that counts up does not jitter.
double figuresWidth(const QString &text, const QFontMetricsF &fm)
{
    // Every digit counts as wide as the widest one: with 8 as the widest advance, 11 and 88 both
    // measure 16. Other characters keep their own width.
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, fm.horizontalAdvance(c));
    double w = 0;
    for (QChar c : text)
        w += c.isDigit() ? digit : fm.horizontalAdvance(c);
    return w;
}

void drawFigures(QPainter &p, QPointF baseline, const QString &text, const QFontMetricsF &fm)
{
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, fm.horizontalAdvance(c));
    double x = baseline.x();
    for (QChar c : text) {
        // Must advance exactly as figuresWidth() counts, or the text would not fit its chip. A 1
        // that is 5 wide in a cell of 8 starts 1.5 in.
        const double adv = c.isDigit() ? digit : fm.horizontalAdvance(c);
        p.drawText(QPointF(x + (adv - fm.horizontalAdvance(c)) / 2, baseline.y()), QString(c));
        x += adv;
    }
}

QString chipText(qint64 coins, bool plus) { return (plus ? QStringLiteral("+") : QString()) + Format::coins(coins); }

} // namespace

GiftPlusBadge::Pose GiftPlusBadge::poseAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // The pop lasts until 0.15: at 0.075 opacity is 0.5 and scale 0.925. Full opacity holds to
    // 0.8, and at 0.9 it is back to 0.5.
    double opacity = 1;
    if (t < 0.15)
        opacity = t / 0.15;
    else if (t > 0.8)
        opacity = (1 - t) / 0.2;
    return {kRise * easeOut().valueForProgress(t), std::clamp(opacity, 0.0, 1.0), t < 0.15 ? 0.7 + 3 * t : 1.0};
}

GiftPlusBadge::GiftPlusBadge(GiftPlus plus, QWidget *parent) : UiView(parent), m_plus(plus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setDuration(kRiseMs);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_anim.start();
}

void GiftPlusBadge::setPlus(GiftPlus plus)
{
    const bool again = plus.seq != m_plus.seq;
    m_plus = plus;
    updateGeometry();
    // A changed amount under the same seq is swapped in without restarting the rise. stop() comes
    // first because start() does nothing on a running animation.
    if (again) {
        m_anim.stop();
        m_anim.start();
    }
    update();
}

QString GiftPlusBadge::text() const { return QStringLiteral("+") + Format::coins(m_plus.coins); }

double GiftPlusBadge::progress() const
{
    // A finished animation counts as 1, where poseAt() gives opacity 0, so the badge stays
    // invisible until the next seq.
    return m_anim.state() == QAbstractAnimation::Running ? m_anim.currentValue().toDouble() : 1.0;
}

QSize GiftPlusBadge::pillSize() const
{
    // Asked on every frame of the rise; measuring the text is most of a frame's drawing.
    if (m_plus.coins != m_pillCoins) {
        // m_pillText is refreshed only here, so paintEvent() has to call pillSize() before it
        // draws the text.
        m_pillCoins = m_plus.coins;
        m_pillText = text();
        m_pill = {pillWidthOf(m_pillText), 28};
    }
    return m_pill;
}

QSize GiftPlusBadge::sizeHint() const
{
    const QSize pill = pillSize();
    // Room for the overshoot of the pop (1.15) on each side, and for the rise above.
    return {int(std::ceil(pill.width() * 1.15)), int(std::ceil(pill.height() * 1.15 + kRise))};
}

QRect GiftPlusBadge::geometryFor(QPoint pillTop) const
{
    const QSize s = sizeHint();
    const QSize pill = pillSize();
    // 1.075 is half of the 1.15 overshoot plus half the pill: for a height of 28 the resting top
    // lies 30 above the bottom edge, matching the centre used in paintEvent().
    const int restTop = s.height() - int(std::lround(pill.height() * 1.075));
    return {QPoint(pillTop.x() - s.width() / 2, pillTop.y() - restTop), s};
}

void GiftPlusBadge::paintEvent(QPaintEvent *)
{
    const Pose pose = poseAt(progress());
    if (pose.opacity <= 0)
        return;
    const QSizeF pill = pillSize();
    const qreal dpr = devicePixelRatioF();
    if (m_face.isNull() || m_faceCoins != m_plus.coins || m_faceDpr != dpr) {
        m_faceCoins = m_plus.coins;
        m_faceDpr = dpr;
        // The amount changes with every gift of a busy live, the pill's width only with its number of figures:
        // the pill and its coin are kept per width.
        static QCache<QString, QImage> plates(16);
        const QString plateKey = QString::number(pill.width()) + u'|' + QString::number(dpr);
        const QRectF r(QPointF(), pill);
        if (!plates.contains(plateKey)) {
            auto *plate = new QImage((pill * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            plate->setDevicePixelRatio(dpr);
            plate->fill(Qt::transparent);
            QPainter f(plate);
            f.setRenderHint(QPainter::Antialiasing);
            f.setPen(Qt::NoPen);
            f.setBrush(QColor(0, 0, 0, int(0.62 * 255 + 0.5)));
            f.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            Ui::paintIcon(f, QRectF(r.left() + 6, r.top(), 20, r.height()), Icons::coins, kGold, 17);
            f.end();
            plates.insert(plateKey, plate);
        }
        // The amount is drawn on a copy, because the plate in the cache is shared by other amounts
        // of equal width.
        m_face = plates.object(plateKey)->copy();
        QPainter f(&m_face);
        f.setRenderHint(QPainter::Antialiasing);
        Ui::paintText(f, QRectF(r.left() + 28, r.top(), r.width() - 32, r.height()), m_pillText, badgeFont(), kGold);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(pose.opacity);
    // Moving the origin to the pill's centre makes the pop grow evenly to all sides; a larger rise
    // moves it up.
    const QPointF centre(width() / 2.0, height() - pill.height() * 1.15 / 2 - pose.rise);
    p.translate(centre);
    p.scale(pose.scale, pose.scale);
    p.drawImage(QPointF(-pill.width() / 2, -pill.height() / 2), m_face);
}

GiftValue::GiftValue(qint64 coins, bool plus, QWidget *parent) : UiView(parent), m_coins(coins), m_plus(plus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GiftValue::set(qint64 coins, bool plus)
{
    if (coins == m_coins && plus == m_plus)
        return;
    m_coins = coins;
    m_plus = plus;
    updateGeometry();
    update();
}

QString GiftValue::text() const { return chipText(m_coins, m_plus); }

double GiftValue::widthOf(qint64 coins, bool plus, double height)
{
    const QFontMetricsF fm(chipFont(height));
    // At height 18 this is 5.4 + 14.4 + 2 + 7.2 = 29 plus the text; paint() lays out with the same
    // parts.
    return height * 0.3 + height * 0.8 + 2 + figuresWidth(chipText(coins, plus), fm) + height * 0.4;
}

QSize GiftValue::sizeHint() const { return {int(std::ceil(widthOf(m_coins, m_plus))), 18}; }

double GiftValue::paint(QPainter &p, QPointF topLeft, qint64 coins, bool plus, double height)
{
    const double w = widthOf(coins, plus, height);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(topLeft, QSizeF(w, height));
    p.setPen(Qt::NoPen);
    QColor fill = kGold;
    fill.setAlphaF(0.18f);
    p.setBrush(fill);
    p.drawRoundedRect(r, height / 2, height / 2);
    const double icon = height * 0.8;
    Ui::paintIcon(p, QRectF(r.left() + height * 0.3, r.top(), icon, height), Icons::coins, kGold, icon);
    const QFont font = chipFont(height);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(kGold);
    // Centres the line: height 18, ascent 10 and descent 3 put the baseline at 12.5, with 2.5 free
    // above and below.
    const double baseline = r.top() + (height + fm.ascent() - fm.descent()) / 2;
    drawFigures(p, QPointF(r.left() + height * 0.3 + icon + 2, baseline), chipText(coins, plus), fm);
    p.restore();
    return w;
}

void GiftValue::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QPointF(0, (height() - 18) / 2.0), m_coins, m_plus, 18);
}
