/*
 * Builds and places the widgets for short messages: notices at the bottom through a NoticeHost,
 * banners near the top of an Overlay, and a yes/no dialog through Navigator. showTop and
 * liveNotice build a card and work out its width, then putTop inserts it, fades it in and starts
 * its timer. The current banner and its timer are kept in Message rather than here, and timeout,
 * swipe, tap and replacement all leave through removeTop, which compares the entry with that
 * shared state. Bottom notices leave their lifetime to the NoticeHost.
 */
#include "component/MessageView.h"

#include "Navigator.h"
#include "NoticeHost.h"
#include "Overlay.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/SwipeAway.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Takes 0xAARRGGBB and keeps the alpha, which the plain QColor constructor from a QRgb would drop:
// 0xF50F0C19 has alpha 0xF5, 245 of 255.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// A rounded translucent card with an optional soft shadow, the same in both themes.
class Card : public QWidget
{
public:
    Card(QColor fill, QColor border, double radius, bool shadow)
        : m_fill(fill), m_border(border), m_radius(radius), m_shadow(shadow)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Room kept around the box for the shadow. Callers add it to their margins and geometry, so it
    // has to be 0 when no shadow is drawn.
    int shadowPad() const { return m_shadow ? 12 : 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int pad = shadowPad();
        // The shadow falls downwards, so the spare room is uneven: with a pad of 12 the box is
        // inset by 12 at the sides, 6 at the top and 18 at the bottom.
        const QRectF box = QRectF(rect()).adjusted(pad, pad / 2.0, -pad, -pad * 1.5);
        if (m_shadow)
            Ui::paintShadow(p, box, m_radius, QColor(0, 0, 0, 90), {0, 6}, 18);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_fill);
        // The half pixel inset keeps the whole 1 px border inside the box instead of straddling
        // its edge.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill, m_border;
    double m_radius;
    bool m_shadow;
};

// A fixed-size icon that can sit in a layout; the widget is 2 px larger than the icon, which
// leaves a pixel of room on each side.
class IconLabel : public QWidget
{
public:
    IconLabel(Icon icon, QColor color, int size) : m_icon(icon), m_color(color), m_size(size)
    {
        setFixedSize(size + 2, size + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Ui::paintIcon(p, rect(), m_icon, m_color, m_size);
    }

private:
    Icon m_icon;
    QColor m_color;
    int m_size;
};

QLabel *label(const QString &text, double size, int weight, QColor color, int maxLines = 1)
{
    auto *l = new QLabel;
    // Set before the text, because QLabel otherwise guesses the format and could render markup
    // inside a message as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(SafeText::body(text));
    l->setFont(ZomlyTheme::font(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setWordWrap(maxLines > 1);
    // QLabel has no line limit of its own, so the height is capped at whole lines; a single line
    // needs no cap, as wrapping is off.
    if (maxLines > 1) {
        const int lh = QFontMetrics(l->font()).lineSpacing();
        l->setMaximumHeight(lh * maxLines);
    }
    return l;
}

// The row of a bottom notice or live notice: leading view, title and body, action text.
// A short message is read whole: at 380 px one line cut "Pagamento confirmado! As moedas já estão n...".
constexpr int kNoticeTitleLines = 3;

// The layout takes over leading, which may be null. Only the title's line limit varies by caller;
// the body is held to two lines, and an empty body or action adds no widget at all.
QWidget *noticeCard(QWidget *leading, const QString &title, bool strong, const QString &body, const QString &action,
                    int titleLines)
{
    auto *card = new Card(argb(0xF50F0C19), argb(0x24FFFFFF), 16, true);
    auto *row = new QHBoxLayout(card);
    const int pad = card->shadowPad();
    // Repeats the uneven shadow room of Card and adds the real padding: with a pad of 12 the
    // margins are 26, 18, 26 and 30, which puts the content 14 from the box at the sides and 12 at
    // top and bottom.
    row->setContentsMargins(pad + 14, pad / 2 + 12, pad + 14, pad * 3 / 2 + 12);
    row->setSpacing(12);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *t = new SafeText(title, ZomlyTheme::body(14, strong ? 800 : 600, argb(0xFFF7F2F8)));
    t->setMaxLines(titleLines);
    t->setWordWrap(titleLines > 1);
    col->addWidget(t);
    if (!body.isEmpty()) {
        auto *b = new SafeText(body, ZomlyTheme::body(13, 400, argb(0xFFA8A0B4)));
        b->setMaxLines(2);
        b->setWordWrap(true);
        col->addWidget(b);
    }
    row->addLayout(col, 1);
    if (!action.isEmpty())
        row->addWidget(label(action, 14, 800, argb(0xFFFF7A1A)), 0, Qt::AlignVCenter);
    return card;
}

// Does nothing unless entry is still the current banner, so a late timeout or a second dismissal
// cannot take down the banner that replaced it.
void removeTop(QWidget *entry)
{
    if (!entry || Message::topEntry() != entry)
        return;
    if (QTimer *timer = Message::topTimer()) {
        timer->stop();
        timer->deleteLater();
    }
    // Cleared before the entry goes, so Message does not keep pointing at a widget on its way out
    // and a repeated call stops at the check above.
    Message::_setTop(nullptr, nullptr);
    if (Overlay *o = Overlay::of(entry))
        o->remove(entry);
    else
        entry->deleteLater();
}

} // namespace

void MessageView::notice(NoticeHost *host, const Message::Notice &n)
{
    if (!host || !host->host())
        return;
    host->hideCurrent();
    QWidget *card = noticeCard(n.icon ? new IconLabel(n.icon, n.iconColor, 22) : nullptr, n.title, n.strong, n.body,
                               n.action, kNoticeTitleLines);
    // The swipe and tap callbacks can outlive the host, so they hold a guarded pointer and test it
    // at each use.
    QPointer<NoticeHost> h(host);
    std::function<void()> tap;
    if (n.onAction) {
        // Copied because n is only a reference to the caller's notice, while the tap comes after
        // this method has returned.
        auto action = n.onAction;
        // The notice is hidden before the action runs, so whatever the action opens does not share
        // the screen with it. The action runs even if the host is gone.
        tap = [h, action] {
            if (h)
                h->hideCurrent();
            action();
        };
    }
    auto *swipe = new SwipeAway(card, [h] {
        if (h)
            h->hideCurrent();
    }, tap);
    host->show(
        swipe,
        [](const QRect &r, QWidget *w) {
            const int pad = 12; // the card's shadow room
            if (Message::isWide(r.size())) {
                // In a wide window the visible card sits at the left and is at most 380 wide: for
                // a width of 1000, right is 604 and 1000 - 16 - 604 = 380. The shadow room is
                // added on both sides, giving a widget of 404.
                const int left = 16, bottom = 16, right = std::max(r.width() - 396, 16);
                const int width = r.width() - left - right + 2 * pad;
                const int hgt = w->heightForWidth(width) > 0 ? w->heightForWidth(width) : w->sizeHint().height();
                // The widget reaches 18 px below the visible box, so it is pushed down by pad * 3
                // / 2 to leave the box itself exactly 16 above the bottom edge.
                return QRect(left - pad, r.height() - bottom - hgt + pad * 3 / 2, width, hgt);
            }
            // In a narrow window the box keeps 12 px at each side, which the shadow room fills
            // exactly, so the widget spans the full width from x = 0.
            const int width = r.width() - 24 + 2 * pad;
            const int hgt = w->heightForWidth(width) > 0 ? w->heightForWidth(width) : w->sizeHint().height();
            return QRect(12 - pad, r.height() - 10 - hgt + pad * 3 / 2, width, hgt);
        },
        n.durationMs);
}

// Shows content as the single top banner for durationMs. An earlier banner is removed first, since
// Message keeps track of just one entry and one timer.
void MessageView::putTop(Overlay *overlay, QWidget *content, int durationMs, std::function<void()> onTap, int width)
{
    if (!overlay)
        return;
    if (QWidget *old = Message::topEntry())
        removeTop(old);
    // The banner is the overlay entry itself, so a throw can fly over the whole window.
    auto *holder = new SwipeAway(content, {});
    QPointer<QWidget> entry(holder);
    // Set after construction because the callback needs a guarded pointer to the holder itself.
    holder->setOnDismissed([entry] { removeTop(entry); });
    if (onTap) {
        // A tap on a banner that has already been replaced is ignored. Otherwise the banner is
        // removed before onTap runs, so onTap may put up a new one without having it removed here.
        holder->setOnTap([entry, onTap] {
            if (!entry || Message::topEntry() != entry)
                return;
            removeTop(entry);
            onTap();
        });
    }
    overlay->insert(holder, [width](const QRect &r, QWidget *w) {
        const int wd = std::min(width, r.width());
        // heightForWidth gives -1 for content whose height does not depend on its width; the size
        // hint is used then.
        const int h = w->heightForWidth(wd) > 0 ? w->heightForWidth(wd) : w->sizeHint().height();
        return QRect((r.width() - wd) / 2, 104, wd, h);
    });
    auto *fade = new QGraphicsOpacityEffect(holder);
    holder->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", holder);
    anim->setDuration(200);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // The effect serves only the fade; dropping it lets the banner paint directly again for the
    // rest of its time.
    QObject::connect(anim, &QPropertyAnimation::finished, holder, [holder] { holder->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);

    // Owned by the holder, so the timer cannot outlive the banner. It is registered together with
    // the banner before it starts, which lets removeTop stop it on an early dismissal.
    auto *timer = new QTimer(holder);
    timer->setSingleShot(true);
    timer->setInterval(durationMs);
    QObject::connect(timer, &QTimer::timeout, [entry] { removeTop(entry); });
    Message::_setTop(holder, timer);
    timer->start();
}

bool MessageView::showTop(QWidget *context, const QString &text, bool error)
{
    Overlay *overlay = Overlay::of(context);
    if (!overlay || !overlay->host())
        return false;
    const QRect r = overlay->host()->rect();
    // The banner is as wide as its text needs, up to 86% of the host: 860 in a host of 1000.
    const int maxWidth = int(r.width() * 0.86);
    auto *card = new Card(argb(0xF014101E), QColor(255, 255, 255, 41), 12, false);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(new IconLabel(error ? Icons::errorOutline : Icons::checkCircleOutline,
                                 error ? argb(0xFFFF2D3D) : argb(0xFF2EE59D), 16));
    auto *t = new SafeText(text, ZomlyTheme::body(12.5, 700, Qt::white));
    t->setAlignment(Qt::AlignCenter);
    row->addWidget(t, 1);
    const int want = std::min(card->sizeHint().width(), maxWidth);
    putTop(overlay, card, 2600, {}, want);
    return true;
}

// Takes over avatar: the card's layout adopts it, or it is deleted here when there is no host to
// show it on.
void MessageView::liveNotice(Overlay *overlay, const QString &actionText, const QString &body, QWidget *avatar,
                         std::function<void()> onTap, const QString &title)
{
    if (!overlay || !overlay->host()) {
        delete avatar;
        return;
    }
    const int width = std::min(overlay->host()->width() - 24, 420);
    QWidget *card = noticeCard(avatar, title, true, body, actionText, 1);
    // The 24 added is the card's shadow room of 12 on each side, so the visible box is at most 420
    // wide. In a host of 390 the box is 366 and the widget fills the full 390.
    putTop(overlay, card, 6000, std::move(onTap), width + 24);
}

namespace {

// The confirmation's content: title, text and the two buttons.
class ConfirmBox : public UiView
{
public:
    // The palette is passed in because the box has no parent yet while it is built, so it cannot
    // look one up from its surroundings.
    ConfirmBox(const ZomlyPalette &pal, const QString &title, const QString &text, const QString &okLabel,
               bool danger)
    {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 16);
        col->setSpacing(14);
        m_title = new SafeText(title, ZomlyTheme::display(18, pal.text));
        m_title->setWordWrap(true);
        col->addWidget(m_title);
        m_text = new SafeText(text, ZomlyTheme::body(14, 400, pal.muted));
        m_text->setWordWrap(true);
        col->addWidget(m_text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        m_cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), pal.muted);
        m_ok = DialogFrame::textButton(okLabel, danger ? argb(0xFFFF2D3D) : pal.yellow);
        m_cancel->setObjectName(QStringLiteral("cancel"));
        m_ok->setObjectName(QStringLiteral("ok"));
        QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        QObject::connect(m_ok, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
        row->addWidget(m_cancel);
        row->addWidget(m_ok);
        col->addLayout(row);
    }
    // Fixes the preferred width at 400 and leaves the height to the layout.
    QSize sizeHint() const override { return {400, QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }

private:
    SafeText *m_title, *m_text;
    QPushButton *m_cancel, *m_ok;
};

} // namespace

// Without a Navigator nobody can be asked, which counts as a refusal.
QCoro::Task<bool> MessageView::confirm(QWidget *context, const QString &title, const QString &text,
                                   const QString &okLabel, bool danger)
{
    Navigator *nav = Navigator::ofOrRoot(context);
    if (!nav)
        co_return false;
    const QVariant answer = co_await nav->showPopup(new ConfirmBox(ZomlyPalette::of(context), title, text, okLabel, danger),
                                                PopupKind::dialog);
    // Only an explicit true from the OK button confirms; a popup closed with no answer gives a
    // variant that is not a bool and so reads as false.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

bool MessageView::mounted(const QWidget *w) const { return Ui::mounted(w); }

NoticeHost *MessageView::noticeHost(QWidget *context) const { return NoticeHost::of(context); }

namespace {
// Installed when the view floor loads, so every window and test gets the same notices; never freed, as
// notices may still be asked for while the program ends.
[[maybe_unused]] const bool g_messageViewInstalled = (Message::installViews(new MessageView), true);
} // namespace
