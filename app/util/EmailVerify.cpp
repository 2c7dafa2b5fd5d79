/*
 * Takes e-mail confirmation links from deep links through to a confirmed account, and shows the
 * dialogs that ask for or report on confirmation. A link becomes a token in tokenOf(), waits in
 * m_pending until ready() has been called, and is then looked up by _process(), which confirms it,
 * explains a refusal or opens the login. State lives in the single instance: m_pending holds the
 * waiting token, m_last the one last processed, and m_asking marks an open request dialog. Dialogs
 * and messages go through replaceable functions in screens, tested before use.
 */
#include "util/EmailVerify.h"

#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"
#include "util/WidgetRef.h"

#include <deeplink/DeepLinks.h>

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QColor kGreen(0x22, 0xC5, 0x5E);

// Folding to lowercase first lets a link in capitals pass and gives _receive() one form to
// compare. Anything but exactly 64 hex digits gives none.
std::optional<QString> accepted(const QString &value)
{
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{64}$"));
    const QString lower = value.toLower();
    if (token.match(lower).hasMatch())
        return lower;
    return std::nullopt;
}

QString unexpected()
{
    return I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo."));
}

bool signedIn()
{
    return Api::securityToken.has_value();
}

} // namespace

namespace {

using DialogView = std::function<QCoro::Task<bool>(QWidget *navigator, EmailVerify::Dialog dialog)>;

// Built on first use, so installDialog() works even when called during static initialisation
// elsewhere.
DialogView &dialogView()
{
    static DialogView view;
    return view;
}

} // namespace

void EmailVerify::installDialog(DialogView dialog) { dialogView() = std::move(dialog); }

EmailVerify::Screens EmailVerify::standardScreens()
{
    Screens s;
    // Looked up at each call: the view may install itself after the first screens were taken.
    s.dialog = [](QWidget *nav, Dialog d) -> QCoro::Task<bool> {
        // A copy, so the function being awaited stays alive if installDialog() replaces the stored
        // one meanwhile.
        const DialogView view = dialogView();
        if (!view)
            co_return false;
        QCoro::Task<bool> answer = view(nav, std::move(d));
        const bool resend = co_await std::move(answer);
        co_return resend;
    };
    s.show = [](QWidget *context, QString text, bool error) { Message::show(context, text, error); };
    s.confirm = [](QWidget *context, QString title, QString text, QString ok) {
        return Message::confirm(context, title, text, ok);
    };
    return s;
}

EmailVerify &EmailVerify::instance()
{
    static EmailVerify self;
    return self;
}

// Leaves the navigator, the screens and the link subscription in place. Links received afterwards
// wait for ready() again.
void EmailVerify::reset()
{
    m_pending.reset();
    m_last.reset();
    m_ready = false;
    m_asking = false;
}

QWidget *EmailVerify::_shownNavigator() const
{
    QWidget *w = m_navigator ? m_navigator() : nullptr;
    return WidgetRef::visible(w) ? w : nullptr;
}

// A later call replaces the navigator but does not subscribe again, which would deliver each link
// twice.
void EmailVerify::init(Navigator navigator)
{
    EmailVerify &self = instance();
    self.m_navigator = std::move(navigator);
    if (self.m_subscribed)
        return;
    self.m_subscribed = true;
    auto &links = deeplink::DeepLinks::instance();
    const auto take = [](const QUrl &link) {
        if (const auto token = tokenOf(link))
            instance()._receive(*token);
    };
    // Links that arrived before this connection are drained through the same function. A token
    // that comes both ways does no harm, because _process() returns when nothing is pending.
    QObject::connect(&links, &deeplink::DeepLinks::received, &self, take);
    for (const QUrl &link : links.takePending())
        take(link);
}

std::optional<QString> EmailVerify::tokenOf(const QUrl &link)
{
    const QUrlQuery query(link);
    const QString key = QStringLiteral("verificar");
    // The query form has priority: if the key is present with a bad value, the path is not tried.
    if (query.hasQueryItem(key))
        return accepted(query.queryItemValue(key, QUrl::FullyDecoded));
    const QStringList segments = link.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    // With the app's own scheme the key word sits in the host, so the token is the first path
    // segment. In other links the key word is the first segment and the token the second.
    if (link.scheme() == QLatin1String("zomly") && link.host() == key && !segments.isEmpty())
        return accepted(segments.first());
    if (segments.size() >= 2 && segments.first() == key)
        return accepted(segments.at(1));
    return std::nullopt;
}

void EmailVerify::_receive(const QString &token)
{
    // Skips the token processed last, so opening the same link again does nothing until another
    // token is processed or reset() runs.
    if (m_last == token)
        return;
    // There is one slot, so a newer link replaces one still waiting.
    m_pending = token;
    if (m_ready)
        _later([] { instance()._process(); });
}

void EmailVerify::ready()
{
    EmailVerify &self = instance();
    self.m_ready = true;
    // Handles a link that arrived before the screens were ready; later ones are scheduled by
    // _receive().
    if (self.m_pending)
        self._later([] { instance()._process(); });
}

// The action runs laterMs after the next turn of the event loop, when the caller's locals are
// gone, so it must hold its data by value. Both timers are tied to this object.
void EmailVerify::_later(std::function<void()> action)
{
    // The next turn of the event loop stands for the next drawn frame.
    QTimer::singleShot(0, this, [this, action = std::move(action)] { QTimer::singleShot(laterMs, this, action); });
}

// True means the caller may go on. Only an explicit false in "emailVerified" blocks, and then the
// dialog is opened as a side effect; no user, a missing value or one of another type lets the
// action through.
bool EmailVerify::check()
{
    const auto &user = Session::instance().user;
    if (!user)
        return true;
    const QJsonValue v = user->value(QStringLiteral("emailVerified"));
    if (!v.isBool() || v.toBool())
        return true;
    ask();
    return false;
}

void EmailVerify::ask(std::optional<QString> message)
{
    EmailVerify &self = instance();
    if (self.m_asking)
        return;
    self.m_asking = true;
    const auto &user = Session::instance().user;
    const QString email = user ? Json::str(*user, QStringLiteral("email")) : QString();
    Dialog d;
    d.title = I18n::t(QStringLiteral("Confirme seu e-mail"));
    d.text = message ? *message
                     : I18n::t(QStringLiteral("Para transmitir, comprar moedas, sacar e mandar mensagens, confirme seu "
                                              "e-mail. Toque no link que enviamos para {0}."),
                               {email});
    d.resend = true;
    // The dialog is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while the lambda object itself is destroyed at the end of this statement.
    [](Dialog dialog) -> QCoro::Task<void> {
        try {
            co_await instance()._dialog(std::move(dialog));
        } catch (...) {
        }
        // Reached after the dialog and any resend have ended, even by an exception, so ask() can
        // open again.
        instance().m_asking = false;
    }(std::move(d));
}

QCoro::Task<void> EmailVerify::_dialog(Dialog dialog)
{
    WidgetRef nav = _shownNavigator();
    if (!nav || !screens.dialog)
        co_return;
    const bool again = co_await screens.dialog(nav, dialog);
    // The navigator may have been closed during the dialog, so it is tested again before being
    // used as the context for the resend.
    if (again && dialog.resend && nav.visible())
        co_await resend(nav);
}

QCoro::Task<void> EmailVerify::resend(QWidget *context)
{
    WidgetRef ctx(context);
    EmailVerify &self = instance();
    QJsonValue reply;
    std::optional<QString> failure;
    try {
        reply = co_await Api::post(QStringLiteral("/user/verify/send"));
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = unexpected();
    }
    if (failure) {
        if (ctx.visible() && self.screens.show)
            self.screens.show(ctx, *failure, true);
        co_return;
    }
    if (!ctx.visible())
        co_return;
    // The service can answer that the address is already verified; the session is then refreshed.
    // If that fails, the reply's message is still shown.
    if (const auto m = Json::map(reply); m && Json::isTrue(*m, QStringLiteral("verified"))) {
        try {
            co_await Session::refresh();
        } catch (...) {
        }
    }
    if (ctx.visible() && self.screens.show)
        self.screens.show(ctx, Api::successMessage(reply), false);
}

QCoro::Task<void> EmailVerify::_process()
{
    if (!m_pending)
        co_return;
    // Emptied before the first await, so a second _process() scheduled for the same link finds
    // nothing and returns.
    const QString token = *std::exchange(m_pending, std::nullopt);
    m_last = token;
    try {
        QJsonObject link;
        // co_await is not allowed inside a catch block, so the refusal is kept here and handled
        // after it. Other exceptions go to the outer catch.
        std::optional<ApiException> refused;
        try {
            // A reply that is not an object becomes an empty one, which gives an empty e-mail and
            // an expiry of false.
            link = Json::map(co_await Api::get(QStringLiteral("/user/verify/") + Api::seg(token))).value_or(QJsonObject());
        } catch (const ApiException &e) {
            refused = e;
        }
        if (refused) {
            const auto &user = Session::instance().user;
            // A refused link is no problem for a member whose address is already confirmed, so a
            // plain message replaces the error dialog.
            if (signedIn() && user && Json::isTrue(*user, QStringLiteral("emailVerified"))) {
                if (QWidget *nav = _shownNavigator(); nav && screens.show)
                    screens.show(nav, I18n::t(QStringLiteral("Seu e-mail já está confirmado.")), false);
                co_return;
            }
            Dialog d{I18n::t(QStringLiteral("Link de confirmação")), refused->message};
            // A new link can be requested only with a signed-in account, since resend() sends no
            // address of its own.
            d.resend = signedIn() && user.has_value();
            co_await _dialog(d);
            co_return;
        }
        const QString email = Json::str(link, QStringLiteral("email"));
        const bool expired = Json::isTrue(link, QStringLiteral("expired"));

        // Read after the request, because the member may have signed in or out while it ran.
        const auto &user = Session::instance().user;
        if (signedIn() && user) {
            // The link belongs to the signed-in account, with letter case ignored. Its expiry is
            // not consulted here; the service's answer in _confirm() decides.
            if (Json::str(*user, QStringLiteral("email")).compare(email, Qt::CaseInsensitive) == 0) {
                co_await _confirm(token);
                co_return;
            }
            WidgetRef nav = _shownNavigator();
            if (!nav || !screens.confirm)
                co_return;
            const QString title = I18n::t(QStringLiteral("Link de outra conta"));
            const QVariantList args{email};
            const QString text = I18n::t(
                QStringLiteral("Este link é da conta {0}. Saia desta conta e entre nela para confirmar o e-mail."), args);
            const QString ok = I18n::t(QStringLiteral("Sair e entrar"));
            const bool leave = co_await screens.confirm(nav, title, text, ok);
            if (!leave)
                co_return;
            // From here the path is the same as for a signed-out member: the login opens with the
            // token, e-mail and expiry from the link.
            co_await Session::logout();
        }
        // _openLogin: the route stack exists (shown or not) when the navigator answers.
        if (QWidget *nav = m_navigator ? m_navigator() : nullptr; nav && screens.openLogin)
            screens.openLogin(nav, LoginArgs{token, email, expired});
    } catch (...) {
        // Anything but the service's refusal ends here without a word to the member.
    }
}

QCoro::Task<void> EmailVerify::confirm(QString token)
{
    co_await instance()._confirm(std::move(token));
}

// Service refusals are shown in a dialog, while any other failure of the first request passes to
// the caller. _process() and confirmLater() both catch it.
QCoro::Task<void> EmailVerify::_confirm(QString token)
{
    std::optional<ApiException> refused;
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    try {
        co_await Api::post(QStringLiteral("/user/verify"), body);
    } catch (const ApiException &e) {
        refused = e;
    }
    if (refused) {
        Dialog d{refused->status == 409 ? I18n::t(QStringLiteral("Link de outra conta"))
                                        : I18n::t(QStringLiteral("Link de confirmação")),
                 refused->message};
        // A status of 404 or 410 offers to send a new link. A 409 gets the other-account title and
        // no such offer, as a new link for this account would not settle it.
        d.resend = refused->status == 404 || refused->status == 410;
        co_await _dialog(d);
        co_return;
    }
    // The service has already accepted the confirmation, so a failed refresh must not hide the
    // success dialog.
    try {
        co_await Session::refresh();
    } catch (...) {
    }
    Dialog d{I18n::t(QStringLiteral("E-mail confirmado!")),
             I18n::t(QStringLiteral("Pronto! Agora você pode usar tudo no Zomly: transmitir, comprar moedas, sacar e "
                                    "mandar mensagens.")),
             kGreen, true, false};
    co_await _dialog(d);
}

void EmailVerify::confirmLater(QString token)
{
    instance()._later([token] {
        // The timer's lambda may be destroyed while the request is still running, so the token is
        // handed over as a parameter and lives in the coroutine's frame.
        [](QString t) -> QCoro::Task<void> {
            try {
                co_await confirm(std::move(t));
            } catch (...) {
            }
        }(token);
    });
}

void EmailVerify::sent(QString email)
{
    // The text is built when the delay ends, so it uses the language set at that moment.
    instance()._later([email] {
        Dialog d{I18n::t(QStringLiteral("Confirme seu e-mail")),
                 I18n::t(QStringLiteral("Enviamos um link para {0}. Toque nele para confirmar o seu e-mail. Enquanto "
                                        "isso, você já pode assistir às lives e aos vídeos."),
                         {email})};
        [](Dialog dialog) -> QCoro::Task<void> {
            try {
                co_await instance()._dialog(std::move(dialog));
            } catch (...) {
            }
        }(std::move(d));
    });
}
