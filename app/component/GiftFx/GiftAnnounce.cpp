/*
 * Queues gift announcements that arrive over the realtime channel and shows them one at a time as
 * a bar laid over the newest attached page. attach() registers a page and subscribes; an incoming
 * payload joins the queue and starts showLoop() unless it already runs. The loop builds an
 * AnnounceBar and sleeps until the bar reports that it is done or a time limit passes. The bar
 * drives itself from its first show: runAnnounceBar() slides it in, holds, scrolls a long message
 * and calls leave(), whose callback wakes the loop. Pages, queue and current bar live in one
 * State.
 */
#include "component/GiftFx/GiftAnnounce.h"

#include "Overlay.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/LiveParts/GiftImage.h"
#include "component/LiveParts/LiveEvent.h"
#include "component/LiveParts/MenuSheet.h"
#include "component/SafeSpans.h"
#include "component/SafeText.h"
#include "component/Ui/Ui.h"
#include "util/Completion.h"
#include "util/Detach.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/LiveTimers.h"
#include "util/Realtime.h"

#include <QEasingCurve>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QColor kAnnounceGold(0xFF, 0xC2, 0x4A);
constexpr double kPillMaxWidth = 520;
constexpr double kPillHeight = 24;
constexpr double kMargin = 10;
// Room kept on every side of the pill for its glow. The bar is therefore 24 + 2 * 6 = 36 high, and
// showLoop() moves it up by the same 6 so that the pill itself lands at the requested top.
constexpr double kGlow = 6;

struct State
{
    QList<QPointer<QWidget>> pages;
    // The maps are keyed by the bare page address, which serves for lookup only and is never
    // dereferenced through them.
    QHash<const QWidget *, std::function<void(QString)>> openers;
    QHash<const QWidget *, int> tops;
    QHash<const QWidget *, std::optional<QString>> lives;
    QList<QJsonObject> queue;
    QPointer<QWidget> entry;
    // True from the moment the loop takes an announcement until it ends, so _on() starts no second
    // loop.
    bool busy = false;
    std::optional<Realtime::HandlerId> sub;
};

State &st()
{
    static State s;
    return s;
}

void forget(const QWidget *context)
{
    State &s = st();
    s.pages.removeIf([context](const QPointer<QWidget> &p) { return !p || p.data() == context; });
    s.openers.remove(context);
    s.tops.remove(context);
    s.lives.remove(context);
}

QString idText(const QJsonValue &v) { return LiveParts::textOf(v).value_or(QString()); }

qint64 quantityOf(const QJsonObject &a)
{
    const QJsonValue q = a.value(u"quantity");
    // A missing quantity, or one sent as a string, counts as 1; a fraction is cut, so 2.9 gives 2.
    return q.isDouble() ? qint64(q.toDouble()) : 1;
}

// The message's values, each made safe: sender, gift (with its quantity from 2 up), receiver.
QStringList valuesOf(const QJsonObject &a)
{
    const QJsonObject gift = Json::map(a, u"gift");
    QString name = GiftCatalog::nameOf(gift);
    const qint64 quantity = quantityOf(a);
    if (quantity >= 2)
        name += QStringLiteral(" x") + QString::number(quantity);
    return {SafeText::name(Json::map(a, u"user").value(u"nickname")), SafeText::name(name),
            SafeText::name(Json::map(a, u"streamer").value(u"nickname"))};
}

QString pictureUrlOf(const QJsonObject &a)
{
    const QJsonObject gift = Json::map(a, u"gift");
    if (const auto entry = GiftCatalog::byId(gift.value(u"id"))) {
        const QString url = idText(entry->value(u"imageUrl"));
        if (!url.isEmpty())
            return url;
    }
    return idText(gift.value(u"imageUrl"));
}

// Runs until the queue or the page list is empty. It suspends while a bar is up, so pages can go
// and arrivals can join meanwhile; both are checked afresh on each round.
QCoro::Task<void> showLoop()
{
    State &s = st();
    for (;;) {
        if (s.queue.isEmpty() || s.pages.isEmpty()) {
            s.busy = false;
            co_return;
        }
        s.busy = true;
        const QJsonObject a = s.queue.takeFirst();
        QPointer<QWidget> host = s.pages.last();
        if (!host || !Ui::mounted(host)) {
            s.busy = false; // this one is dropped; the rest wait for the next arrival
            co_return;
        }
        const QWidget *key = host.data();
        std::shared_ptr<Completion> done = Completion::make();
        const auto opener = s.openers.value(key);
        const QString target = idText(a.value(u"liveId"));
        // A tap leads nowhere when the page is gone or has no opener, or when the message names no
        // live or the one already open. The page's own live is looked up at each call, so a later
        // attach() with a new id affects a bar already shown.
        const auto canTap = [host, key, opener, target] {
            return host && opener && !target.isEmpty() && target != st().lives.value(key).value_or(QString());
        };
        const auto onTap = [opener, target] {
            if (opener)
                opener(target);
        };
        auto *bar = new AnnounceBar(a, onTap, canTap, [done] { done->complete(); });
        QPointer<QWidget> screen = host;
        // For a page at the origin, 400 wide and with top 98, this gives x 10, y 92, width 380 and
        // height 36. The top is read from the map on every layout, which lets attach() move a
        // visible bar.
        Overlay::over(host)->insert(bar, [screen, key](const QRect &all, QWidget *entry) {
            QRect area = all;
            if (screen && entry->parentWidget())
                area = QRect(screen->mapTo(entry->parentWidget(), QPoint(0, 0)), screen->size());
            const int top = st().tops.value(key, GiftAnnounce::kTop);
            return QRect(area.left() + int(kMargin), area.top() + top - int(kGlow),
                         area.width() - 2 * int(kMargin), int(kPillHeight + 2 * kGlow));
        });
        s.entry = bar;
        // The longest course a bar takes is 500 + 1300 + 30000 + 1400 + 500 = 33700 ms, within the
        // 45000 allowed here. The limit keeps the loop from hanging on a bar that never reports,
        // for instance one that is never shown.
        auto wait = done->wait(GiftAnnounce::kBoundMs);
        co_await wait;
        // detach() may have discarded the bar during the wait. It clears entry first, so the
        // comparison fails and the bar is not discarded twice.
        if (st().entry == bar) {
            st().entry = nullptr;
            Overlay::discard(bar);
        }
    }
}

} // namespace

// ---- the show loop ----

void GiftAnnounce::attach(QWidget *context, std::optional<QString> liveId, std::function<void(QString)> onOpen, int top)
{
    if (!context)
        return;
    State &s = st();
    s.pages.removeIf([](const QPointer<QWidget> &p) { return !p; });
    if (!s.sub)
        s.sub = Realtime::on(QStringLiteral("live:announce"), [](const QJsonValue &p) { _on(p); });
    // Attaching a known page again replaces its opener, top and live id but keeps its place in the
    // list, so that alone does not make it the host.
    const bool known = std::any_of(s.pages.cbegin(), s.pages.cend(), [context](const QPointer<QWidget> &p) { return p == context; });
    if (!known)
        s.pages << QPointer<QWidget>(context);
    s.openers.insert(context, std::move(onOpen));
    s.tops.insert(context, top);
    s.lives.insert(context, std::move(liveId));
    if (QWidget *bar = s.entry)
        if (Overlay *o = Overlay::of(bar))
            o->relayout();
}

void GiftAnnounce::detach(QWidget *context)
{
    State &s = st();
    forget(context);
    if (!s.pages.isEmpty())
        return;
    if (s.sub)
        Realtime::off(QStringLiteral("live:announce"), *s.sub);
    s.sub.reset();
    s.queue.clear();
    if (QWidget *bar = s.entry) {
        s.entry = nullptr;
        Overlay::discard(bar);
    }
}

void GiftAnnounce::_on(const QJsonValue &payload)
{
    State &s = st();
    s.pages.removeIf([](const QPointer<QWidget> &p) { return !p; });
    if (!payload.isObject() || s.pages.isEmpty())
        return;
    s.queue << payload.toObject();
    // Keeps the newest five: a sixth waiting announcement pushes out the oldest. The one on screen
    // was already taken from the queue and does not count.
    while (s.queue.size() > kMaxWaiting)
        s.queue.removeFirst();
    // showLoop() sets busy before its first suspension, so two payloads in a row start one loop.
    // The leading :: picks the free function over this class's own detach().
    if (!s.busy)
        ::detach(showLoop());
}

int GiftAnnounce::scrollMsOf(double overflow)
{
    if (!(overflow > 4))
        return 0;
    // 190 pixels take 190 / 38 * 1000 = 5000 ms; 38 pixels would take 1000 and are raised to 2000,
    // and from 1140 pixels on the time stays at 30000.
    return int(std::clamp<double>(std::round(overflow / 38.0 * 1000.0), 2000, 30000));
}

QString GiftAnnounce::textOf(const QJsonObject &a)
{
    const QStringList v = valuesOf(a);
    return I18n::t(QStringLiteral("{0} enviou {1} para {2}"), {v.at(0), v.at(1), v.at(2)});
}

int GiftAnnounce::pages()
{
    st().pages.removeIf([](const QPointer<QWidget> &p) { return !p; });
    return int(st().pages.size());
}

QWidget *GiftAnnounce::bar() { return st().entry; }
int GiftAnnounce::waiting() { return int(st().queue.size()); }
bool GiftAnnounce::busy() { return st().busy; }
bool GiftAnnounce::subscribed() { return st().sub.has_value(); }

// ---- the bar ----

QCoro::Task<void> runAnnounceBar(QPointer<AnnounceBar> bar)
{
    // The bar is held by a QPointer because it can be destroyed during any of these waits; it is
    // tested again after them before it is touched.
    auto slide = LiveEvents::wait(GiftAnnounce::kSlideMs);
    co_await slide;
    auto hold = LiveEvents::wait(GiftAnnounce::kHoldMs);
    co_await hold;
    if (!bar || bar->m_left)
        co_return;
    const int scrollMs = GiftAnnounce::scrollMsOf(bar->overflow());
    if (scrollMs > 0) {
        bar->m_scrollMs = scrollMs;
        bar->m_scrollAt = LiveEvents::now();
        bar->m_tick->start();
        auto scroll = LiveEvents::wait(scrollMs);
        co_await scroll;
        auto pause = LiveEvents::wait(GiftAnnounce::kAfterScrollMs);
        co_await pause;
    } else {
        auto still = LiveEvents::wait(GiftAnnounce::kStillMs);
        co_await still;
    }
    if (bar)
        bar->leave();
}

AnnounceBar::AnnounceBar(QJsonObject announcement, std::function<void()> onTap, std::function<bool()> canTap,
                         std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_a(std::move(announcement)), m_onTap(std::move(onTap)), m_canTap(std::move(canTap)),
      m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("giftAnnouncement"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_tick = new QTimer(this);
    m_tick->setInterval(16);
    // The pill moves inside a bar that stays put, so the mask has to follow it on each frame.
    connect(m_tick, &QTimer::timeout, this, [this] {
        _updateMask();
        update();
    });
    setCursor(Qt::PointingHandCursor);
    _build();
    _loadPicture();
    _updateMask();
}

AnnounceBar::~AnnounceBar() = default;

bool AnnounceBar::tappable() const { return m_canTap && m_canTap(); }

QString AnnounceBar::text() const
{
    return tappable() ? m_message + QLatin1Char(' ') + I18n::t(QStringLiteral("Toque para assistir")) : m_message;
}

void AnnounceBar::_build()
{
    m_message = GiftAnnounce::textOf(m_a);
    delete m_doc;
    m_doc = new QTextDocument(this);
    m_doc->setDocumentMargin(0);
    QTextOption option;
    // One unbroken line, so that idealWidth() in overflow() is the length of the whole message.
    option.setWrapMode(QTextOption::NoWrap);
    m_doc->setDefaultTextOption(option);
    QFont base = ZomlyTheme::font(11.5, 500);
    m_doc->setDefaultFont(base);
    QTextCharFormat plain;
    plain.setFont(base);
    plain.setForeground(QColor(255, 255, 255, int(0.9 * 255)));
    QTextCursor c(m_doc);
    const QStringList values = valuesOf(m_a);
    // The translated sentence, split at each placeholder: the pieces plain, the values bold, the gift gold.
    const QString sentence = I18n::t(QStringLiteral("{0} enviou {1} para {2}"));
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    qsizetype at = 0;
    // "{0} enviou {1} para {2}" yields an empty piece, value 0, " enviou ", value 1, " para " and
    // value 2. The number in the braces picks value and colour, so a translation may reorder them.
    for (auto it = placeholder.globalMatch(sentence); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        c.insertText(sentence.mid(at, m.capturedStart() - at), plain);
        at = m.capturedEnd();
        const int index = m.captured(1).toInt();
        if (index < 0 || index >= values.size())
            continue;
        TextStyle style;
        style.font = ZomlyTheme::font(11.5, 800);
        style.color = index == 1 ? kAnnounceGold : QColor(Qt::white);
        style.hasSize = true;
        QTextCharFormat bold;
        bold.setFont(style.font);
        bold.setForeground(*style.color);
        SafeSpans::insert(c, SafeText::safeSpans(values.at(index), style), bold);
    }
    c.insertText(sentence.mid(at) + QStringLiteral("    "), plain);
    update();
}

void AnnounceBar::_loadPicture()
{
    const QString url = pictureUrlOf(m_a);
    // Creates the substitute image at most once and lets clicks on it pass to the bar. Calling
    // resizeEvent() with null merely reuses its placement code, so that handler must not read its
    // argument.
    const auto fallback = [this] {
        if (m_fallback)
            return;
        m_fallback = new GiftImage(Json::map(m_a, u"gift"), 18, this);
        m_fallback->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fallback->show();
        resizeEvent(nullptr);
    };
    if (url.isEmpty()) {
        fallback();
        return;
    }
    // The values travel as parameters because a coroutine copies those into its frame; captures
    // would stay in the lambda object, which is gone when this statement ends.
    [](QPointer<AnnounceBar> self, QString url, std::function<void()> onFail) -> QCoro::Task<void> {
        QImage picture;
        try {
            auto load = CachedImage(url).load();
            picture = co_await std::move(load);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (picture.isNull()) {
            onFail();
            co_return;
        }
        self->m_picture = picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        self->update();
    }(QPointer<AnnounceBar>(this), url, fallback);
}

// A bar 380 wide has a 368 wide pill at x 6 when at rest. At offset -1 it stands 368 * 1.15 =
// 423.2 further left, fully outside the bar.
QRectF AnnounceBar::_pill() const
{
    const double w = std::clamp<double>(width() - 2 * kGlow, 0, kPillMaxWidth);
    const double x = (width() - w) / 2 + slideOffset() * w * 1.15;
    return {x, kGlow, w, kPillHeight};
}

QRectF AnnounceBar::_messageBox() const
{
    const QRectF pill = _pill();
    double right = pill.right() - 8 - 20 - 6;
    if (tappable())
        right -= QFontMetricsF(ZomlyTheme::font(9.5, 700)).horizontalAdvance(I18n::t(QStringLiteral("Toque para assistir"))) + 6;
    const double left = pill.left() + 8 + 16 + 6;
    return {left, pill.top(), std::max(0.0, right - left), pill.height()};
}

double AnnounceBar::overflow() const
{
    if (!m_doc || width() <= 0)
        return 0;
    return std::max(0.0, m_doc->idealWidth() - _messageBox().width());
}

double AnnounceBar::scroll() const
{
    if (m_scrollAt < 0 || m_scrollMs <= 0)
        return 0;
    const double t = std::clamp(double(LiveEvents::now() - m_scrollAt) / m_scrollMs, 0.0, 1.0);
    return t * overflow();
}

// m_slideAt serves both slides, as leave() sets it anew. Half way in, the eased value 0.875 gives
// -0.125; half way out the result is 0.125.
double AnnounceBar::slideOffset() const
{
    const double t = std::clamp(double(LiveEvents::now() - m_slideAt) / GiftAnnounce::kSlideMs, 0.0, 1.0);
    if (!m_left)
        return -(1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t)); // in from the left
    return QEasingCurve(QEasingCurve::InCubic).valueForProgress(t); // out to the right
}

void AnnounceBar::tap()
{
    if (m_tapped || m_left || !tappable())
        return;
    m_tapped = true;
    if (m_onTap)
        m_onTap();
    leave();
}

// Can be reached from a tap and from the timed course; the first call wins. onDone fires only
// after the slide out, because it wakes showLoop(), which then discards the bar.
void AnnounceBar::leave()
{
    if (m_left)
        return;
    m_left = true;
    m_slideAt = LiveEvents::now();
    m_tick->start();
    auto onDone = m_onDone;
    LiveEvents::after(this, GiftAnnounce::kSlideMs, [onDone] {
        if (onDone)
            onDone();
    });
}

QSize AnnounceBar::sizeHint() const { return {int(kPillMaxWidth + 2 * kGlow), int(kPillHeight + 2 * kGlow)}; }

bool AnnounceBar::event(QEvent *e)
{
    if (e->type() == Ui::rebuildEvent()) {
        _build();
        _updateMask();
    }
    return QWidget::event(e);
}

void AnnounceBar::showEvent(QShowEvent *)
{
    if (m_started)
        return;
    m_started = true;
    m_slideAt = LiveEvents::now();
    m_tick->start();
    // Repainting stops once the slide is over, with 50 ms to spare for the last frame, unless a
    // scroll or the slide out needs the tick.
    QTimer::singleShot(GiftAnnounce::kSlideMs + 50, m_tick, [this] {
        if (m_scrollAt < 0 && !m_left)
            m_tick->stop();
    });
    detach(runAnnounceBar(QPointer<AnnounceBar>(this)));
}

// A mask also clips what is painted, so one left at an old pill position would cut the pill off;
// hence the calls on tick, resize and rebuild.
void AnnounceBar::_updateMask()
{
    // Only the pill of a bar that leads somewhere takes clicks; everything else reaches the live below.
    const bool takes = tappable() && !m_left;
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    if (takes && width() > 0)
        setMask(_pill().toAlignedRect());
    else
        clearMask();
}

void AnnounceBar::resizeEvent(QResizeEvent *)
{
    _updateMask();
    if (m_fallback) {
        const QRectF pill = _pill();
        m_fallback->setGeometry(int(pill.right() - 8 - 19), int(pill.center().y() - 9), 18, 18);
    }
}

void AnnounceBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && _pill().contains(e->position()))
        tap();
}

void AnnounceBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = _pill();
    if (m_fallback)
        m_fallback->move(int(pill.right() - 8 - 19), int(pill.center().y() - 9));
    Ui::paintShadow(p, pill, pill.height() / 2, QColor(0xFF, 0x2D, 0x78, 110), QPointF(0, 0), kGlow);
    QLinearGradient fill(pill.topLeft(), pill.topRight());
    fill.setColorAt(0, QColor(0xFF, 0x4F, 0x9A));
    fill.setColorAt(1, QColor(0xFF, 0x2D, 0x3D));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    Ui::paintIcon(p, QRectF(pill.left() + 8, pill.top(), 16, pill.height()), LiveIcons::gift, kAnnounceGold, 15);

    // The message, drawn through a layer so that its right end fades out over the last tenth.
    const QRectF box = _messageBox();
    if (m_doc && box.width() > 1) {
        const qreal dpr = devicePixelRatioF();
        QImage layer(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.translate(-scroll(), (box.height() - m_doc->size().height()) / 2);
            m_doc->drawContents(&lp);
            // The fade belongs to the box, not to the moving text, so the scroll offset is taken
            // off first. DestinationIn keeps the text only as far as the gradient is opaque: in a
            // 304 wide box it fades from 273.6 on.
            lp.resetTransform();
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(QPointF(0, 0), QPointF(box.width(), 0));
            fade.setColorAt(0.9, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            lp.fillRect(QRectF(0, 0, box.width(), box.height()), fade);
        }
        p.drawImage(box.topLeft(), layer);
    }
    double x = box.right() + 6;
    if (tappable()) {
        const QFont font = ZomlyTheme::font(9.5, 700);
        const QString hint = I18n::t(QStringLiteral("Toque para assistir"));
        const double w = QFontMetricsF(font).horizontalAdvance(hint);
        Ui::paintText(p, QRectF(x, pill.top(), w + 1, pill.height()), hint, font, QColor(255, 255, 255, int(0.75 * 255)));
        x += w + 6;
    }
    if (!m_picture.isNull() && !m_fallback) {
        const QRectF pic(pill.right() - 8 - 20, pill.center().y() - 10, 20, 20);
        p.drawImage(pic, m_picture);
    }
}
