/*
 * Builds the popups and menus around guest seats and turns what the user picks into a coroutine
 * result. The invitation resolves to a bool, the menus to the key of the chosen row, and the list
 * to an index that is mapped back to a guest. The functions that build rows are separate from
 * those that show them, so which actions appear depends on their arguments alone. The awaiting
 * functions check the type of the returned QVariant before they use it, so a result of another
 * type counts as no choice. The replaceable invitation timer is the one piece of state shared
 * between calls.
 */
#include "component/Guests/GuestDialogs.h"

#include "Navigator.h"
#include "component/Guests/Guests.h"
#include "component/Guests/GuestViews.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Chrome.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Empty by default, in which case showGuestInvite starts its own QTimer. An installed one applies
// to all later invitations of the process, not to a single dialog.
Guests::InviteTimer g_inviteTimer;

// Both buttons close the route with a bool that showGuestInvite awaits; the box keeps no answer
// itself and sends nothing to the server.
class InviteBox : public UiView
{
public:
    explicit InviteBox(const QJsonObject &streamer)
    {
        setObjectName(QStringLiteral("guestInvite"));
        setMinimumWidth(300);
        const ZomlyPalette &pal = ZomlyPalette::dark();
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(22, 22, 22, 18);
        col->setSpacing(10);
        auto *title = new SafeText(I18n::t(QStringLiteral("Convite para a janelinha")), ZomlyTheme::body(17, 800, pal.text), this);
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        col->addWidget(new Avatar({Json::str(streamer, u"nickname"), Json::str(streamer, u"pictureUrl"), 64}, this), 0,
                       Qt::AlignHCenter);
        // The name is an argument of the translated sentence instead of being glued to it, so a
        // translation can put {0} wherever its grammar needs it.
        auto *t = new SafeText(I18n::t(QStringLiteral("{0} chamou você para entrar na live."),
                                       {SafeText::name(streamer.value(u"nickname"))}),
                               ZomlyTheme::body(15, 700, pal.text), this);
        t->setWordWrap(true);
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(t);
        auto *s = new SafeText(I18n::t(QStringLiteral("Sua câmera e seu microfone vão aparecer para todos.")),
                               ZomlyTheme::body(12, 500, pal.muted), this);
        s->setWordWrap(true);
        s->setAlignment(Qt::AlignCenter);
        col->addWidget(s);
        auto *row = new QHBoxLayout;
        auto *no = new GhostButton({I18n::t(QStringLiteral("Recusar")), [this] { Navigator::close(this, false); }}, this);
        no->setObjectName(QStringLiteral("inviteDecline"));
        auto *yes = new GradientButton({I18n::t(QStringLiteral("Entrar")), [this] { Navigator::close(this, true); }}, this);
        yes->setObjectName(QStringLiteral("inviteAccept"));
        row->addWidget(no);
        row->addWidget(yes);
        col->addLayout(row);
    }
};

// A header of a person (avatar 44, name, a line under it) over a menu's rows.
QWidget *personMenu(const QJsonObject &user, const QString &line, const QList<MenuRow> &rows)
{
    const ZomlyPalette &pal = ZomlyPalette::dark();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 14, 0, 0);
    col->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 20, 4);
    head->setSpacing(12);
    head->addWidget(new Avatar({Json::str(user, u"nickname"), Json::str(user, u"pictureUrl"), 44}, box));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new SafeText(SafeText::name(user.value(u"nickname")), ZomlyTheme::body(15, 800, pal.text), box);
    name->setElide(true);
    name->setMaxLines(1);
    names->addWidget(name);
    auto *sub = new SafeText(line, ZomlyTheme::body(12.5, 500, pal.muted), box);
    sub->setElide(true);
    sub->setMaxLines(1);
    names->addWidget(sub);
    // Stretch 1 gives the names the width left over by the avatar, and long texts are elided
    // within that width.
    head->addLayout(names, 1);
    col->addLayout(head);
    col->addWidget(new MenuSheet(QString(), QString(), rows, box));
    return box;
}

// Sheet::open resolves to the value the route was closed with. A chosen row arrives as a QString;
// another type, such as an invalid QVariant, becomes nullopt, so callers can tell a missing choice
// from an empty key.
QCoro::Task<std::optional<QString>> openMenu(QWidget *context, QWidget *content)
{
    const QVariant v = co_await Sheet::open(context, new DarkWorld(content));
    if (v.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return v.toString();
}

// One row of the guest list: avatar 42, name and quality text; a click closes the list with its index.
class GuestRow : public UiView
{
public:
    GuestRow(const GuestInfo &g, bool talk, std::function<void()> onTap, QWidget *parent = nullptr)
        : UiView(parent), m_onTap(std::move(onTap))
    {
        const ZomlyPalette &pal = ZomlyPalette::dark();
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("guestRow-") + g.id());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(18, 6, 18, 6);
        row->setSpacing(12);
        auto *a = new Avatar({Json::str(g.user, u"nickname"), Json::str(g.user, u"pictureUrl"), 42}, this);
        // Mouse events pass through the avatar to the row whatever the avatar does with clicks
        // itself, so the picture belongs to the same tap target.
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(a);
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        auto *name = new SafeText(g.nickname(), ZomlyTheme::body(14, 700, pal.text), this);
        name->setMaxLines(1);
        name->setElide(true);
        col->addWidget(name);
        col->addWidget(new SafeText(Guests::guestQualityText(g, talk), ZomlyTheme::body(12, 500, pal.muted), this));
        row->addLayout(col, 1);
        // The row is a plain view and not a button with a text, so assistive tools take its label
        // from here.
        setAccessibleName(g.nickname());
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onTap && Guests::isTap(this, e))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

void Guests::setInviteTimer(InviteTimer timer) { g_inviteTimer = std::move(timer); }

// The answer can come from the two buttons, from the timer or from anything else that closes the
// route. A bool true alone counts as accepted; a missing root navigator, the time-out and other
// results all give false.
QCoro::Task<bool> Guests::showGuestInvite(QWidget *context, QJsonObject streamer)
{
    Q_UNUSED(context);
    // Always over the root navigator: the invitation outlives whatever page asked for it.
    QPointer<Navigator> root(navigatorKey.currentState() ? navigatorKey.currentState() : Navigator::ofOrRoot(context));
    if (!root)
        co_return false;
    auto *box = new InviteBox(streamer);
    // The timer may fire after the dialog has gone. The guarded pointer is null by then and expire
    // does nothing.
    QPointer<InviteBox> mine(box);
    auto expire = [mine, root] {
        // Only while the root can still go back, i.e. the invitation is still a route on it.
        if (mine && root && root->depth() > 1)
            Navigator::close(mine, false);
    };
    // An installed timer receives the box as its context and the delay in milliseconds, 29 * 1000
    // = 29000, and takes over the duty of calling expire.
    if (g_inviteTimer) {
        g_inviteTimer(box, kInviteSeconds * 1000, expire);
    } else {
        auto *timer = new QTimer(box); // dies with the dialog, so closing it cancels the timer
        timer->setObjectName(QStringLiteral("guestInviteTimer"));
        timer->setSingleShot(true);
        timer->setInterval(kInviteSeconds * 1000);
        QObject::connect(timer, &QTimer::timeout, box, expire);
        timer->start();
    }
    auto shown = root->showPopup(new DialogFrame(box), PopupKind::dialog, false);
    const QVariant v = co_await std::move(shown);
    // The type is checked first because QVariant::toBool also converts other types: the number 1,
    // for instance, would otherwise count as an acceptance.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

bool Guests::canGiftGuest(const GuestInfo &guest, bool inBattle)
{
    return Json::isTrue(guest.user, u"canGift") && guest.active() && !inBattle;
}

// The third value of each row is the key the caller gets back, so handling depends on these fixed
// strings and not on the translated labels. With both flags false the profile row is still there,
// so the card is never left without an action.
QList<MenuRow> Guests::guestCardRows(bool canGift, bool canRemove)
{
    QList<MenuRow> rows;
    if (canGift)
        rows << MenuRow{LiveIcons::gift, I18n::t(QStringLiteral("Enviar presente")), QStringLiteral("gift")};
    rows << MenuRow{LiveIcons::person, I18n::t(QStringLiteral("Ver perfil")), QStringLiteral("profile")};
    if (canRemove)
        rows << MenuRow{LiveIcons::exit, I18n::t(QStringLiteral("Tirar da janelinha")), QStringLiteral("remove")};
    return rows;
}

// Icon and label both name the action, the opposite of the present setting: with hostMic true the
// row shows micOff and "Desligar microfone". It reads hostMic and hostCam, not the guest's mic and
// cam. The key is "mic" in both directions, so the caller has to derive the new value from the
// guest it passed in.
QList<MenuRow> Guests::hostGuestMenuRows(const GuestInfo &guest, bool talk)
{
    QList<MenuRow> rows{
        {guest.hostMic ? LiveIcons::micOff : LiveIcons::mic,
         I18n::t(guest.hostMic ? QStringLiteral("Desligar microfone") : QStringLiteral("Liberar microfone")),
         QStringLiteral("mic")},
    };
    // A talk is sound only, so there is no camera to switch and the keys left are "mic", "profile"
    // and "remove".
    if (!talk)
        rows << MenuRow{guest.hostCam ? LiveIcons::videocamOff : LiveIcons::videocam,
                        I18n::t(guest.hostCam ? QStringLiteral("Desligar câmera") : QStringLiteral("Liberar câmera")),
                        QStringLiteral("cam")};
    rows << MenuRow{LiveIcons::person, I18n::t(QStringLiteral("Ver perfil")), QStringLiteral("profile")};
    rows << MenuRow{LiveIcons::exit, I18n::t(QStringLiteral("Tirar da janelinha")), QStringLiteral("remove"), true};
    return rows;
}

// Here the icon shows the present state while the label names the action, unlike in
// hostGuestMenuRows: with mic true the icon is mic and the label "Desligar microfone".
QList<MenuRow> Guests::guestSelfRows(bool video, bool mic, bool talk)
{
    QList<MenuRow> rows{
        {mic ? LiveIcons::mic : LiveIcons::micOff,
         I18n::t(mic ? QStringLiteral("Desligar microfone") : QStringLiteral("Ligar microfone")), QStringLiteral("mic")},
    };
    if (!talk)
        rows << MenuRow{video ? LiveIcons::videocam : LiveIcons::videocamOff,
                        I18n::t(video ? QStringLiteral("Desligar câmera") : QStringLiteral("Ligar câmera")),
                        QStringLiteral("cam")};
    rows << MenuRow{LiveIcons::exit,
                    I18n::t(talk ? QStringLiteral("Sair da conversa") : QStringLiteral("Sair da janelinha")),
                    QStringLiteral("leave"), true};
    return rows;
}

QCoro::Task<std::optional<QString>> Guests::showGuestCard(QWidget *context, QJsonObject user, bool canGift, bool canRemove)
{
    const QString username = Json::str(user, u"username");
    QWidget *content = personMenu(user, QStringLiteral("@") + SafeText::name(username), guestCardRows(canGift, canRemove));
    content->setObjectName(QStringLiteral("guestCard"));
    auto t = openMenu(context, content);
    co_return co_await std::move(t);
}

QCoro::Task<std::optional<QString>> Guests::showGuestSelfSheet(QWidget *context, bool video, bool mic, bool talk)
{
    auto t = MenuSheet::open(
        context, I18n::t(talk ? QStringLiteral("Você está na conversa") : QStringLiteral("Você está na janelinha")),
        guestSelfRows(video, mic, talk));
    co_return co_await std::move(t);
}

QCoro::Task<std::optional<QString>> Guests::showHostGuestMenu(QWidget *context, GuestInfo guest, bool talk)
{
    QWidget *content = personMenu(guest.user, Guests::guestQualityText(guest, talk), hostGuestMenuRows(guest, talk));
    content->setObjectName(QStringLiteral("hostGuestMenu"));
    auto t = openMenu(context, content);
    co_return co_await std::move(t);
}

QWidget *GuestListSheet::build(const GuestsState &guests, std::function<void(int)> onRow)
{
    const ZomlyPalette &pal = ZomlyPalette::dark();
    auto *box = new GuestSheetBody;
    box->setObjectName(QStringLiteral("guestList"));
    box->outer()->setContentsMargins(0, 16, 0, 12);
    auto *title = new SafeText(I18n::t(QStringLiteral("Nas janelinhas ({0})"), {int(guests.guests.size())}),
                               ZomlyTheme::body(16, 800, pal.text), box);
    title->setAlignment(Qt::AlignCenter);
    // Index 0 puts the title ahead of what the body already holds in its outer layout, while the
    // rows go into the separate column().
    box->outer()->insertWidget(0, title);
    QVBoxLayout *rows = box->column();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const bool talk = guests.talk();
    // Each row copies its index and the callback, so the third row still reports 2 long after the
    // loop has ended.
    for (int i = 0; i < guests.guests.size(); ++i)
        rows->addWidget(new GuestRow(guests.guests[i], talk, [onRow, i] {
            if (onRow)
                onRow(i);
        }));
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    return box;
}

QCoro::Task<void> GuestListSheet::open(QWidget *context, std::function<void(const GuestInfo &)> onTap, GuestsState guests)
{
    // The page behind the list may be destroyed while the sheet is open. In that case the choice
    // is dropped and onTap is not called.
    QPointer<QWidget> ctx(context);
    // A row closes the route that holds the list with its index.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The callback needs the content widget, which exists only once build has returned. It
    // therefore shares a holder that is filled right afterwards, and the QPointer inside turns
    // null with the widget, so a late tap has no effect.
    QWidget *content = build(guests, [holder](int i) {
        if (*holder)
            Navigator::close(*holder, i);
    });
    *holder = content;
    // The result is a position among the rows as they were built, so it is looked up in the same
    // list the rows came from. Changes to the caller's state while the sheet is open cannot shift
    // it.
    const QList<GuestInfo> list = guests.guests;
    auto shown = Sheet::open(context, new DarkWorld(content), true, 0.6, QColor());
    const QVariant v = co_await std::move(shown);
    if (!ctx || v.typeId() != QMetaType::Int)
        co_return;
    const int i = v.toInt();
    if (i >= 0 && i < list.size() && onTap)
        onTap(list[i]);
}
