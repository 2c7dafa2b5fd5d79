/*
 * Draws the player's small controls and keeps the one slot that names the current video page. A
 * page enters the slot with makeCurrent and leaves it with leaveCurrent or on destruction, and the
 * static queries go through it. Buttons and chips hold a Params value that setParams replaces
 * whole, with size, painting and taps all read from it. The button's background and the flash are
 * each driven by an animation that stores its progress and repaints.
 */
#include "component/VideoControls/Controls.h"

#include "component/SafeText.h"
#include "component/VideoControls/VideoState.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// A guarded pointer, so the slot reads as null once its page is destroyed.
QPointer<VideoScreen> &slot()
{
    static QPointer<VideoScreen> page;
    return page;
}

// Qt 6.4 cannot ask for OpenType features, so tabular figures fall back to the font's own digits.
QFont tabular(double size, int weight) { return ZomlyTheme::font(size, weight); }
} // namespace

// Emptied before the base destructors run, so that no key reaches a page that is already half
// gone.
VideoScreen::~VideoScreen() { leaveCurrent(); }

VideoScreen *VideoScreen::current() { return slot().data(); }

void VideoScreen::makeCurrent() { slot() = this; }

void VideoScreen::leaveCurrent()
{
    // Only the holder may empty the slot: when the next page has already taken it, the old one
    // leaving must not clear it.
    if (slot().data() == this)
        slot() = nullptr;
}

bool VideoScreen::handleKey(QKeyEvent *e)
{
    VideoScreen *p = current();
    return p && Ui::mounted(p) && p->isActive() && p->onKey(e);
}

bool VideoScreen::zoomedNow()
{
    VideoScreen *p = current();
    // The small excess over 1 keeps rounding left in the scale from counting as zoom. Unlike
    // handleKey, this does not ask whether the page is active.
    return p && Ui::mounted(p) && p->zoomScale() > 1.001;
}

CtrlButton::CtrlButton(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(34);
    m_anim.setDuration(200);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_sel = v.toDouble();
        update();
    });
    // A new button shows its state at once; only later changes are animated.
    m_sel = m_p.selected ? 1 : 0;
    setToolTip(m_p.tooltip);
    setAccessibleName(m_p.tooltip);
}

void CtrlButton::setParams(Params p)
{
    const bool was = m_p.selected;
    m_p = std::move(p);
    setToolTip(m_p.tooltip);
    setAccessibleName(m_p.tooltip);
    // An unchanged selection lets a running animation finish. A change starts from the shown
    // value, so turning back at 0.4 fades from 0.4 without a jump.
    if (was != m_p.selected) {
        m_anim.stop();
        m_anim.setStartValue(m_sel);
        m_anim.setEndValue(m_p.selected ? 1.0 : 0.0);
        m_anim.start();
    }
    updateGeometry();
    update();
}

QSize CtrlButton::sizeHint() const
{
    if (m_p.icon != Icons::none)
        return {34, 34};
    const double w = QFontMetricsF(tabular(13, 900)).horizontalAdvance(m_p.text) + 16;
    return {std::max(34, int(std::ceil(w))), 34};
}

void CtrlButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_sel > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(0.16 * 255 * m_sel)));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const QColor c = m_p.highlighted ? VideoColors::amber() : QColor(Qt::white);
    if (m_p.icon != Icons::none)
        Ui::paintIcon(p, QRectF(rect()), m_p.icon, c, 21);
    else
        Ui::paintText(p, QRectF(rect()), m_p.text, tabular(13, 900), c, Qt::AlignCenter);
}

void CtrlButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the button cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_p.onTap)
        m_p.onTap();
}

VideoChip::VideoChip(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    setAccessibleName(m_p.text);
}

void VideoChip::setParams(Params p)
{
    m_p = std::move(p);
    setAccessibleName(m_p.text);
    updateGeometry();
    update();
}

QSize VideoChip::sizeHint() const
{
    double w = 20 + QFontMetricsF(tabular(12, 900)).horizontalAdvance(m_p.text);
    // The icon's 14 and a gap of 4, the same 18 that paintEvent moves the text by; the 20 above is
    // 10 of margin on each side.
    if (m_p.icon != Icons::none)
        w += 18;
    return {int(std::ceil(w)), 26};
}

void VideoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    if (m_p.highlighted)
        p.setBrush(QBrush(VideoColors::accent().over(box)));
    else
        p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(box, 13, 13);
    double x = 10;
    if (m_p.icon != Icons::none) {
        Ui::paintIcon(p, QRectF(x, 0, 14, box.height()), m_p.icon, Qt::white, 14);
        x += 18;
    }
    Ui::paintText(p, QRectF(x, 0, box.width() - x, box.height()), m_p.text, tabular(12, 900), Qt::white);
}

void VideoChip::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_p.onTap)
        m_p.onTap();
}

VideoPopPanel::VideoPopPanel(const QString &title, QList<QWidget *> children, QWidget *parent)
    : UiView(parent), m_titleText(title)
{
    setObjectName(QStringLiteral("videoPopPanel"));
    setFixedWidth(panelWidth);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    QFont f = ZomlyTheme::font(11, 900);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    auto *head = new SafeText(title.toUpper(), TextStyle{.font = f, .color = QColor(255, 255, 255, 150), .hasSize = true});
    // The layout gives the title and the children to the panel, which then deletes them with
    // itself.
    col->addWidget(head);
    for (QWidget *c : children)
        col->addWidget(c);
}

void VideoPopPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(QColor(18, 18, 22, 240));
    // Half a pixel inwards puts the 1-wide border on whole pixels instead of smearing it over two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

VideoFlash::VideoFlash(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("videoFlash"));
    // Clicks go through the pill to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim.setDuration(animationMs);
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        update();
    });
}

void VideoFlash::flash(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    m_anim.stop();
    // Back to fully transparent before the restart, so the new text does not show at the old one's
    // opacity.
    m_t = 0;
    m_anim.start();
    updateGeometry();
    // Takes the new text's width directly, without waiting for a layout to do it.
    adjustSize();
    update();
}

double VideoFlash::opacityAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Both branches meet at 1: t 0.1 gives 0.5, 0.2 gives 1 and 0.6 gives 0.5 again. In 700 ms the
    // peak comes at 140 ms.
    return t < 0.2 ? 5 * t : (1 - t) / 0.8;
}

QSize VideoFlash::sizeHint() const
{
    const double w = QFontMetricsF(tabular(16, 900)).horizontalAdvance(m_text) + 36;
    return {int(std::ceil(w)), 40};
}

void VideoFlash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityAt(m_t));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    Ui::paintText(p, QRectF(rect()), m_text, tabular(16, 900), Qt::white, Qt::AlignCenter);
}
