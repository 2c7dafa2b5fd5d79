/*
 * Offers one cheap gift for a single tap and then runs a timed combo in which further taps send it
 * again. The combo lives in GiftCombo::current(), shared by the application, and combo() filters
 * it to this live. Taps write that value; its changed signal leads to _changed, which restarts the
 * animations and rebuilds the button. The ring running out, a failed send or the button's
 * destruction clears it. Sends are detached coroutines that can outlive the widget, so they work
 * on copies and a QPointer.
 */
#include "component/LiveExtras/QuickGift.h"

#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveChat.h"
#include "util/Detach.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int kBox = 56;
constexpr int kNarrowBox = 46;
const QColor kQuickGold(0xFFFFC24A);
const QColor kQuickGiftPink(0xFFFF2E93);

double easeOut(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0)); }

void setUp(QVariantAnimation &a, int ms)
{
    a.setStartValue(0.0);
    a.setEndValue(1.0);
    a.setDuration(ms);
}

double valueOf(const QVariantAnimation &a) { return a.currentValue().toDouble(); }

// The combo count starts this large on each tap and settles at its own size.
constexpr double kCountPopScale = 1.7;

// The combo count over the circle's top-right corner, drawn above the gift picture.
class ComboCount : public QWidget
{
public:
    explicit ComboCount(QuickGiftButton *button) : QWidget(button), m_button(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString text = m_button->countText();
        if (text.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double k = std::min(1.0, width() / double(kBox));
        QFont f = ZomlyTheme::display(15 * k).font;
        const QFontMetricsF fm(f);
        // Far enough in from the corner that the pop, at its largest, still fits inside the button.
        const double tw = fm.horizontalAdvance(text) + 2, th = fm.height();
        const double inset = (kCountPopScale - 1) / 2;
        // At a scale of 1.7 the text grows by 0.35 of its size on each side. The box's centre
        // therefore sits 0.85 of the text width from the right edge and 0.85 of its height from
        // the top, so the largest pop just touches both edges.
        const QRectF box(width() - tw * (1 + inset), th * inset, tw, th);
        p.translate(box.center());
        p.scale(m_button->countScale(), m_button->countScale());
        p.translate(-box.center());
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 150));
        p.drawText(box.translated(0, 1.2), Qt::AlignCenter, text);
        p.setPen(kQuickGold);
        p.drawText(box, Qt::AlignCenter, text);
    }

private:
    QuickGiftButton *m_button;
};

} // namespace

QuickGiftButton::QuickGiftButton(const QString &recipientId, const QString &liveId, std::function<void()> onRecharge,
                                 QWidget *parent)
    : UiView(parent), m_to(recipientId), m_liveId(liveId), m_onRecharge(std::move(onRecharge))
{
    setObjectName(QStringLiteral("quickGift"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setUp(m_ring, kRingMs);
    setUp(m_bump, kBumpMs);
    setUp(m_pop, kPopMs);
    // Idle, the bump and the pop rest at their end; the ring rests at 0.
    m_bump.setCurrentTime(kBumpMs);
    m_pop.setCurrentTime(kPopMs);
    // Connected after the resting positions are set, so those jumps do not reach _place before the
    // child widgets exist.
    for (QVariantAnimation *a : {&m_ring, &m_bump, &m_pop})
        connect(a, &QVariantAnimation::valueChanged, this, [this] {
            _place();
            update();
        });
    // QAbstractAnimation reports finished at the natural end, not when stop() cuts a run short, so
    // restarting the ring on a tap does not end the combo.
    connect(&m_ring, &QVariantAnimation::finished, this, [this] {
        if (combo())
            GiftCombo::current().clear();
    });
    connect(&GiftCombo::current(), &GiftComboValue::changed, this, &QuickGiftButton::_changed);
    m_image = new GiftImage(std::nullopt, 26, this);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count = new ComboCount(this);
    m_count->raise();
    // A combo of this live may already be running when the button is built. It is taken over with
    // its count and a full ring, after both children exist, because _place uses m_count unchecked
    // once m_image is set.
    if (const auto c = combo()) {
        m_lastCount = c->count;
        m_ring.start();
    }
    _rebuild();
    detach(_start());
}

QuickGiftButton::~QuickGiftButton()
{
    // Disconnected first, so that clearing the combo below cannot call _changed on a button that
    // is being destroyed.
    disconnect(&GiftCombo::current(), nullptr, this, nullptr);
    if (combo())
        GiftCombo::current().clear();
}

std::optional<QJsonObject> QuickGiftButton::idleGiftOf(const QList<QJsonObject> &catalog)
{
    QList<QJsonObject> candidates;
    for (const QJsonObject &g : catalog)
        if (!Json::isTrue(g, u"member"))
            candidates << g;
    // A stable sort keeps the catalog's order among equal prices: with coins 5, 1 and 1, the
    // earlier of the two gifts at 1 wins.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return Json::integer(a, u"coins", 0) < Json::integer(b, u"coins", 0);
    });
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

std::optional<GiftCombo> QuickGiftButton::combo() const
{
    const auto &c = GiftCombo::current().value();
    if (c && c->liveId == m_liveId)
        return c;
    return std::nullopt;
}

std::optional<QJsonObject> QuickGiftButton::shownGift() const
{
    if (const auto c = combo())
        return c->gift;
    return m_idle;
}

QCoro::Task<void> QuickGiftButton::_start()
{
    // The widget may be deleted while the catalog loads, so after the co_await its members are
    // reached through this pointer, once it has been checked.
    QPointer<QuickGiftButton> self(this);
    QList<QJsonObject> gifts;
    try {
        auto loading = GiftCatalog::load();
        gifts = co_await std::move(loading);
    } catch (...) {
        co_return; // no catalog, no button
    }
    if (!self || !Ui::mounted(self) || gifts.isEmpty())
        co_return;
    self->m_idle = idleGiftOf(gifts);
    self->_rebuild();
}

void QuickGiftButton::_changed()
{
    if (!Ui::mounted(this))
        return;
    const auto c = combo();
    if (!c) {
        m_ring.stop();
        m_ring.setCurrentTime(0);
        m_lastCount = 0;
    } else {
        // start() does nothing on an animation that is already running, so stop() has to come
        // first for a tap to refill the ring to its full four seconds.
        m_ring.stop();
        m_ring.start();
        m_bump.stop();
        m_bump.start();
        if (c->count != m_lastCount) {
            m_pop.stop();
            m_pop.start();
        }
        m_lastCount = c->count;
    }
    _rebuild();
}

void QuickGiftButton::tap()
{
    if (const auto c = combo()) {
        const GiftCombo more = c->next();
        // The count goes up before the request is answered, so the button reacts at once. The send
        // gets its own copy of the combo, which later taps do not change.
        GiftCombo::current().set(more);
        detach(_comboSend(this, more, m_onRecharge));
        return;
    }
    // m_busy keeps a second tap from opening another confirmation while the first is still
    // unanswered.
    if (!m_idle || m_busy)
        return;
    detach(_firstTap());
}

QCoro::Task<void> QuickGiftButton::_firstTap()
{
    QPointer<QuickGiftButton> self(this);
    // Copied before the first suspension, because the send and its failure branch may run on after
    // the button and its members are gone.
    const QJsonObject gift = *m_idle;
    const QString liveId = m_liveId, to = m_to;
    const std::function<void()> onRecharge = m_onRecharge;
    m_busy = true;
    auto asking = GiftConfirm::confirm(this, gift);
    const bool ok = co_await std::move(asking);
    if (!self)
        co_return;
    self->m_busy = false;
    if (!ok || !Ui::mounted(self))
        co_return;
    // The combo starts before the send, so taps made while the request is still running already
    // count as combo taps. A failed send takes it back.
    GiftCombo::start(gift, liveId, to);
    auto sending = LiveExtras::sendGift(self, gift, liveId, onRecharge, to);
    const bool sent = co_await std::move(sending);
    if (!sent)
        GiftCombo::current().clear();
}

QCoro::Task<void> QuickGiftButton::_comboSend(QPointer<QuickGiftButton> self, GiftCombo combo,
                                              std::function<void()> onRecharge)
{
    // Not serialised: quick taps each send their own request; any failure ends the combo.
    auto sending = LiveExtras::sendGift(self, combo.gift, combo.liveId, onRecharge, combo.to);
    const bool sent = co_await std::move(sending);
    if (!sent)
        GiftCombo::current().clear();
}

double QuickGiftButton::ringShown() const { return combo() ? 1.0 - valueOf(m_ring) : 0.0; }

// The bounce starts at 1.14 and eases back to 1. Halfway through, easeOut(0.5) is 0.875, which
// leaves a scale of 1.0175.
double QuickGiftButton::scale() const { return combo() ? 1.0 + 0.14 * (1.0 - easeOut(valueOf(m_bump))) : 1.0; }

QString QuickGiftButton::countText() const
{
    const auto c = combo();
    return c && c->count > 1 ? QStringLiteral("x%1").arg(c->count) : QString();
}

double QuickGiftButton::countScale() const
{
    return kCountPopScale - (kCountPopScale - 1) * easeOut(valueOf(m_pop));
}

QSize QuickGiftButton::sizeHint() const
{
    if (!shownGift())
        return {0, 0};
    return {LiveParts::liveNarrow(this) ? kNarrowBox : kBox, kBox};
}

void QuickGiftButton::_rebuild()
{
    const auto gift = shownGift();
    m_image->setGift(gift);
    if (combo())
        setToolTip(I18n::t(QStringLiteral("Toque de novo para enviar mais")));
    else if (gift)
        setToolTip(I18n::t(QStringLiteral("Enviar {0} com um toque"), {GiftCatalog::nameOf(gift)}));
    else
        setToolTip(QString());
    setAccessibleName(toolTip());
    // The size has to be fixed before _place, which derives the picture's side and position from
    // the button's width and height.
    setFixedSize(sizeHint());
    _place();
    _applyVisible();
    update();
}

void QuickGiftButton::setVisible(bool visible)
{
    // Remembers what the caller asked for, so that _applyVisible can show the button later, when a
    // gift arrives.
    m_wanted = visible;
    UiView::setVisible(visible && (shownGift().has_value() || !parentWidget()));
}

void QuickGiftButton::_applyVisible()
{
    // A widget without a parent would become a window of its own when shown.
    if (!parentWidget())
        return;
    const bool want = m_wanted && shownGift().has_value();
    // isHidden() is the widget's own flag and ignores hidden parents. When it equals the wanted
    // visibility the two disagree, and a call is needed.
    if (want == isHidden())
        UiView::setVisible(want);
}

bool QuickGiftButton::event(QEvent *e)
{
    const bool done = UiView::event(e);
    // _applyVisible does nothing while there is no parent, so it has to run again once one is set.
    if (e->type() == QEvent::ParentChange)
        _applyVisible();
    return done;
}

void QuickGiftButton::_place()
{
    if (!m_image)
        return;
    // A narrow box draws everything smaller rather than cut the ring.
    const double k = std::min(1.0, width() / double(kBox));
    // In a box 46 wide k is about 0.82: the idle picture of 26 becomes 21, and the combo picture
    // of 32 becomes 26, or 30 at the top of the bounce.
    const int side = std::max(1, int(std::lround((combo() ? 32 * scale() : 26) * k)));
    if (m_image->width() != side)
        m_image->setPictureSize(side);
    m_image->move(int(std::lround(width() / 2.0 - side / 2.0)), int(std::lround(height() / 2.0 - side / 2.0)));
    m_image->setVisible(shownGift().has_value());
    m_count->setGeometry(rect());
    // The count's scale changes while the geometry stays the same, and setting an equal geometry
    // does not repaint.
    m_count->update();
}

void QuickGiftButton::paintEvent(QPaintEvent *)
{
    if (!shownGift())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = std::min(1.0, width() / double(kBox));
    const QPointF c(width() / 2.0, height() / 2.0);
    const auto current = combo();
    if (!current) {
        m_kept.paint(p, this, 0, [&](QPainter &p) {
            const double r = 22 * k;
            p.setPen(QPen(QColor::fromRgba(0x33FFFFFF), 1));
            p.setBrush(QColor::fromRgba(0x66000000));
            p.drawEllipse(c, r, r);
        });
        return;
    }
    // The circle, bouncing on each tap.
    const double r = 26 * k * scale();
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QColor glow = kQuickGiftPink;
    glow.setAlphaF(0.55);
    Ui::paintShadow(p, circle, r, glow, QPointF(), 10 * k);
    p.setPen(QPen(QColor::fromRgba(0x8CFFFFFF), 1.5));
    p.setBrush(ZomlyPalette::brandGradient.over(circle));
    p.drawEllipse(circle);
    // The countdown ring over its edge, full after a tap and emptying as the combo runs out.
    const double ringR = (kBox / 2.0 - 1.5) * k;
    // At full size the radius is 26.5, and half of the 3-wide pen adds 1.5, so the ring's outer
    // edge lies exactly on the 56 box.
    const QRectF ring(c.x() - ringR, c.y() - ringR, 2 * ringR, 2 * ringR);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0x40000000), 3 * k));
    p.drawEllipse(ring);
    const double left = ringShown();
    if (left > 0) {
        p.setPen(QPen(kQuickGold, 3 * k, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, with 90 degrees at the top and negative
        // spans running clockwise. A remaining share of 0.75 gives -4320, three quarters of a
        // turn.
        p.drawArc(ring, 90 * 16, -int(std::lround(left * 360 * 16)));
    }
}

void QuickGiftButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing outside the button cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}
