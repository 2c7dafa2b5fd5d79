/*
 * Draws the block at the foot of a side menu and supplies helpers that the panel shell shares with
 * it: the selection fill, plain tooltips, log-out and the count of pending agencies. MenuFooter
 * creates its MenuIcon buttons once, in the constructor; later _rebuild calls find them by object
 * name and refresh texts and styles in place. Badges are driven by Counter objects that outlive
 * the buttons: a refresh writes the count, and the buttons connected to it update themselves. Work
 * that waits for a reply or an answer checks afterwards that its result or its widget still
 * matters.
 */
#include "activity/panel/Panel.h"

#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"

#include "Navigator.h"
#include "Routes.h"
#include "activity/activity/Activity.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/messages/Messages.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "util/Api.h"
#include "util/AppTheme.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Push.h"
#include "util/Session.h"

#include <algorithm>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVariantAnimation>

namespace {

constexpr Icon kSun = 0xe518;    // light_mode
constexpr Icon kMoon = 0xe51c;   // dark_mode
constexpr Icon kLogout = 0xe9ba; // logout

// One icon button of the footer, with its label as tooltip and an optional unread pill.
class MenuIcon : public UiView
{
public:
    // The icon is a function rather than a value because paintEvent asks for it each time, so the
    // bell and the theme symbol follow their state with a plain repaint. An initially selected
    // button starts with a full fill and no animation.
    MenuIcon(std::function<Icon()> icon, QString label, std::function<void()> onTap, bool selected, Counter *badge,
             std::optional<QColor> color = std::nullopt)
        : m_icon(std::move(icon)), m_onTap(std::move(onTap)), m_selected(selected), m_color(color),
          m_fill(selected ? 1 : 0)
    {
        setFixedSize(40, 40);
        setProperty("selected", selected);
        m_anim.setDuration(200);
        // The running strength is copied to m_fill so that a change of selection halfway can start
        // from what is on screen.
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_fill = v.toDouble();
            update();
        });
        setCursor(Qt::PointingHandCursor);
        setLabel(std::move(label));
        m_pill = new UnreadBadge(0, this);
        m_pill->hide();
        if (badge) {
            // The signal reports later changes only, so the present value is read once right after
            // connecting. With this button as the context object, the connection ends when the
            // button is destroyed.
            connect(badge, &Counter::changed, this, [this](int v) { _badge(v); });
            _badge(badge->value());
        }
    }
    // Screen readers get the raw text, while the tooltip may get an escaped form of it.
    // MenuFooter::labels reads the tooltip, so a label that looks like markup comes back from
    // there in its wrapped form.
    void setLabel(QString label)
    {
        m_label = std::move(label);
        setToolTip(plainToolTip(m_label));
        setAccessibleName(m_label);
    }
    QString label() const { return m_label; }
    double fill() const { return m_fill; }
    void setSelected(bool selected)
    {
        // Without this return, repeating the same state would restart the 200 ms change.
        if (selected == m_selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        startSelectionFill(m_anim, m_fill, selected);
    }
    void setIcon(std::function<Icon()> icon)
    {
        m_icon = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        paintSelectionFill(p, pal, box, m_fill, 12);
        // A colour given at construction wins over both states, which keeps the log-out button
        // red. Otherwise the icon changes colour at once, while the fill behind it fades.
        const QColor c = m_color.value_or(m_selected ? pal.orange : pal.muted);
        Ui::paintIcon(p, box, m_icon(), c, 21);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acting on release inside the button lets the member cancel by dragging off it first.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    void _badge(int v)
    {
        m_pill->setCount(v);
        m_pill->setVisible(v > 0);
        // Placed after the count is set because the move uses the pill's width to keep it in the
        // top right corner: a pill 16 wide on the 40 wide button goes to x = 24.
        m_pill->move(width() - m_pill->width(), 0);
        m_pill->raise();
        update();
    }

    std::function<Icon()> m_icon;
    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected;
    std::optional<QColor> m_color;
    double m_fill;
    QVariantAnimation m_anim;
    UnreadBadge *m_pill;
};

// An empty object stands in when the session has no user, so the footer can still be built.
QJsonObject userRecord() { return Session::instance().user.value_or(QJsonObject()); }

} // namespace

Counter &pendingAgencies()
{
    // One counter for the whole process, created on first use. Its address stays valid until exit,
    // so buttons may keep a pointer to it.
    static Counter counter;
    return counter;
}

std::optional<int> pendingCountOf(const QJsonValue &reply)
{
    // Zero and no value differ for the caller: zero is written to the counter and hides the
    // badges, no value leaves the counter alone.
    if (!reply.isObject())
        return 0;
    const QJsonValue pending = reply.toObject().value(u"pending");
    if (pending.isUndefined() || pending.isNull())
        return 0;
    const std::optional<qint64> n = Json::integer(pending);
    if (!n)
        return std::nullopt; // not a number: the count stays as it was
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: -3 becomes 0 and
    // 2,500,000 becomes 1,000,000.
    return int(std::clamp<qint64>(*n, 0, 1'000'000));
}

QCoro::Task<void> refreshPendingAgencies()
{
    if (!Session::isAdmin())
        co_return;
    // Refreshes overlap (the panel and its list open together): only the latest request may set the count.
    static int asked = 0;
    // Each call takes a number and compares it once its reply is in. If calls 1 and 2 overlap, the
    // reply to 1 finds asked at 2 and is dropped, whichever arrives first and even if call 2
    // fails.
    const int mine = ++asked;
    try {
        auto call = Api::get(QStringLiteral("/agency/pending/count"));
        const QJsonValue reply = co_await std::move(call);
        if (mine != asked)
            co_return;
        if (const std::optional<int> n = pendingCountOf(reply))
            pendingAgencies() = *n;
    } catch (...) {
    }
}

void paintSelectionFill(QPainter &p, const ZomlyPalette &pal, const QRectF &box, double fill, double radius)
{
    // Returns before touching the painter. Past this point the pen and brush stay changed, so
    // callers must set their own before drawing more.
    if (fill <= 0)
        return;
    QColor c = pal.surface2;
    // Scales the palette colour's own opacity instead of replacing it: an alpha of 0.8 at a fill
    // of 0.5 gives 0.4.
    c.setAlphaF(c.alphaF() * fill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(box, radius, radius);
}

void startSelectionFill(QVariantAnimation &anim, double from, bool selected)
{
    // Qt ignores start() on an animation that is already running, so it has to be stopped for the
    // change to begin anew. Reversing at a fill of 0.4 then runs from 0.4 to 0 over the full
    // duration.
    anim.stop();
    anim.setStartValue(from);
    // Both ends must be doubles, as QVariantAnimation interpolates between values of one type.
    anim.setEndValue(selected ? 1.0 : 0.0);
    anim.start();
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping makes the markup characters show as typed, and the pre setting keeps the spaces and
    // line breaks that rich text would collapse.
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

QCoro::Task<void> logoutFlow(QWidget *context)
{
    // The menu may be destroyed while the question or the log-out is pending, so the widget is
    // watched rather than held by a bare pointer.
    QPointer<QWidget> ctx(context);
    const QString title = I18n::t(QStringLiteral("Sair da conta"));
    const QString text = I18n::t(QStringLiteral("Deseja sair deste aparelho?"));
    const QString ok = I18n::tc(QStringLiteral("logout"), QStringLiteral("Sair"));
    QCoro::Task<bool> asked = Message::confirm(context, title, text, ok);
    if (!co_await std::move(asked))
        co_return;
    // A failed log-out call does not keep the member here: the exception is dropped and the move
    // to the login page still follows.
    try {
        co_await Session::logout();
    } catch (...) {
    }
    if (!ctx || !Ui::mounted(ctx))
        co_return;
    if (Navigator *nav = navigatorKey.currentState())
        nav->replaceAll(Routes::make(Route::login));
}

MenuFooter::MenuFooter(bool compact, QList<MenuAction> actions, QWidget *parent)
    : UiView(parent), m_compact(compact), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("MenuFooter"));
    _build();
}

void MenuFooter::notifications(QWidget *context)
{
    // The navigator behind navigatorKey is preferred; the one found from the context is a
    // fallback. With neither, nothing happens.
    if (Navigator *nav = navigatorKey.currentState() ? navigatorKey.currentState() : Navigator::ofOrRoot(context))
        nav->push(new ActivityPage);
}

QStringList MenuFooter::labels() const
{
    QStringList out;
    for (auto *w : findChildren<QWidget *>()) {
        // The name prefix keeps out other children with a tooltip, such as the avatar in the
        // compact form.
        if (!w->toolTip().isEmpty() && w->objectName().startsWith(QLatin1String("menu:")))
            out << w->toolTip();
    }
    return out;
}

void MenuFooter::_build()
{
    QPointer<MenuFooter> self(this);
    const QJsonObject user = userRecord();
    const QString nickname = Json::str(user, u"nickname");

    auto *notify = new MenuIcon(
        [] { return Chat::instance().activity.value() >= 1 ? Icons::bellRinging : Icons::bell; },
        I18n::t(QStringLiteral("Notificações")), [self] { if (self) notifications(self); }, false,
        &Chat::instance().activity);
    notify->setObjectName(QStringLiteral("menu:notifications"));
    // QWidget::update is overloaded, so the version without arguments is picked outright; the
    // signal's number is dropped.
    connect(&Chat::instance().activity, &Counter::changed, notify, qOverload<>(&QWidget::update));

    QList<QWidget *> icons;
    // Icon and label name the mode a tap leads to: in dark mode they are the sun and "Modo claro".
    // The icon follows on the next paint, but the label has to be renewed by _rebuild.
    auto *theme = new MenuIcon([] { return AppTheme::instance().isDark() ? kSun : kMoon; },
                               I18n::t(AppTheme::instance().isDark() ? QStringLiteral("Modo claro")
                                                                     : QStringLiteral("Modo escuro")),
                               [] { AppTheme::instance().toggle(); }, false, nullptr);
    theme->setObjectName(QStringLiteral("menu:theme"));
    icons << theme;
    for (int i = 0; i < m_actions.size(); ++i) {
        const MenuAction &a = m_actions.at(i);
        // Copied so that the closure holds the value and not a reference into m_actions.
        const Icon icon = a.icon;
        auto *b = new MenuIcon([icon] { return icon; }, a.label, a.onTap, a.selected, a.badge);
        b->setObjectName(QStringLiteral("menu:action%1").arg(i));
        icons << b;
    }
    auto *logout = new MenuIcon([] { return kLogout; }, I18n::tc(QStringLiteral("logout"), QStringLiteral("Sair")),
                                [self] { if (self) logoutFlow(self); }, false, nullptr, QColor::fromRgba(0xFFFF2D3D));
    logout->setObjectName(QStringLiteral("menu:logout"));

    auto *avatar = new Avatar({.nickname = nickname, .pictureUrl = Json::str(user, u"pictureUrl"), .size = 36, .ring = 0});
    avatar->setObjectName(QStringLiteral("avatar"));

    if (m_compact) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 4, 0, 4);
        col->setSpacing(2);
        col->addWidget(notify, 0, Qt::AlignHCenter);
        for (QWidget *w : icons)
            col->addWidget(w, 0, Qt::AlignHCenter);
        // The compact column has no room for the name, so the tooltip carries it.
        avatar->setToolTip(plainToolTip(nickname));
        col->addSpacing(4);
        col->addWidget(avatar, 0, Qt::AlignHCenter);
        col->addSpacing(2);
        col->addWidget(logout, 0, Qt::AlignHCenter);
        return;
    }
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 6, 4, 4);
    col->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *nick = new SafeText(nickname);
    nick->setObjectName(QStringLiteral("nickname"));
    nick->setMaxLines(1);
    nick->setElide(true);
    auto *handle = new SafeText(QStringLiteral("@") + Json::str(user, u"username"));
    handle->setObjectName(QStringLiteral("username"));
    handle->setMaxLines(1);
    handle->setElide(true);
    names->addWidget(nick);
    names->addWidget(handle);
    first->addLayout(names, 1);
    first->addWidget(notify);
    col->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(4);
    // The theme switch and the caller's actions sit in a scrolling strip, while log-out is added
    // beside it and stays visible however many actions there are.
    auto *strip = new QWidget;
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(2);
    for (QWidget *w : icons)
        stripRow->addWidget(w);
    stripRow->addStretch(1);
    auto *scroll = new QScrollArea;
    Ui::styleScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(40);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(strip);
    strip->setAutoFillBackground(false); // setWidget turns it on
    second->addWidget(scroll, 1);
    second->addWidget(logout);
    col->addLayout(second);
    // The two name texts were created without a style and get font and colour here. The compact
    // form has neither and returned earlier.
    _rebuild();
}

void MenuFooter::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    if (auto *nick = findChild<SafeText *>(QStringLiteral("nickname")))
        nick->setStyle(ZomlyTheme::body(14, 800, pal.text));
    if (auto *handle = findChild<SafeText *>(QStringLiteral("username")))
        handle->setStyle(ZomlyTheme::body(12, 500, pal.muted));
    // MenuIcon has no Q_OBJECT, so findChild cannot look for that type; the name is the only proof
    // that the cast is right. These names must therefore never be given to another kind of widget.
    // The caller's actions are not refreshed and keep the labels they were built with.
    if (auto *theme = static_cast<MenuIcon *>(findChild<QWidget *>(QStringLiteral("menu:theme"))))
        theme->setLabel(I18n::t(AppTheme::instance().isDark() ? QStringLiteral("Modo claro")
                                                              : QStringLiteral("Modo escuro")));
    if (auto *n = static_cast<MenuIcon *>(findChild<QWidget *>(QStringLiteral("menu:notifications"))))
        n->setLabel(I18n::t(QStringLiteral("Notificações")));
    if (auto *l = static_cast<MenuIcon *>(findChild<QWidget *>(QStringLiteral("menu:logout"))))
        l->setLabel(I18n::tc(QStringLiteral("logout"), QStringLiteral("Sair")));
}

