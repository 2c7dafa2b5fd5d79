/*
 * Starts push notifications, turns push data into screens and notices, and runs the provider
 * sign-ins. Push::start() goes from platform setup through permission to the device token, then
 * hooks up the message callbacks; data from an opened message goes to onOpen, while a message
 * arriving in the foreground goes to onForeground. PushRoute and PushNotice are plain conversions
 * of that data and keep no state. The sign-in paths reuse Push::ensureFirebase() and run inside
 * wrapped(), so their failures reach the caller as ApiException.
 */
#include "util/Push.h"

#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Session.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

namespace {
// A new member signing in starts the notifications again.
[[maybe_unused]] const bool g_pushForgetsOnSignOut = (Session::onClear([] { Push::started = false; }), true);
} // namespace

QCoro::Task<void> Push::start()
{
    if (started)
        co_return;
    // Set before the first await, so a second call made while this one is suspended returns at
    // once. It stays set when setup fails or permission is denied; sign-out is what clears it.
    started = true;
    try {
        if (!co_await ensureFirebase())
            co_return;
        if (co_await platform.requestPermission() == QLatin1String("denied"))
            co_return;
        // The current token goes out before the refresh callback is registered; later tokens take
        // the same path through _send().
        co_await _send(co_await platform.token());
        if (platform.onTokenRefresh)
            platform.onTokenRefresh([](QString token) {
                // The inner lambda captures nothing and receives the token as a parameter, which
                // the coroutine frame keeps. A capture would be gone once the lambda object is
                // destroyed, while the coroutine may still be suspended.
                [](QString t) -> QCoro::Task<void> { co_await _send(std::move(t)); }(std::move(token));
            });
        if (platform.onMessage)
            platform.onMessage([](PushMessage m) { _foreground(m); });
        if (platform.onMessageOpened)
            platform.onMessageOpened([](PushMessage m) {
                // onOpen is looked up when the message arrives, so it may be set or replaced after
                // start().
                if (onOpen)
                    onOpen(m.data);
            });
        if (platform.initialMessage) {
            // Covers the case where a notification launched the app: that message is asked for
            // here instead of arriving through the callback above.
            const std::optional<PushMessage> first = co_await platform.initialMessage();
            if (first && onOpen)
                onOpen(first->data);
        }
    } catch (const std::exception &e) {
        // Failures end in the debug log, so a caller awaiting start() gets no exception from the
        // setup steps.
        qDebug().noquote() << "Notificações indisponíveis: " + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << "Notificações indisponíveis: ?";
    }
}

void Push::_foreground(const PushMessage &message)
{
    // A message carrying only data has no notification part and is not shown.
    if (!message.notification || !onForeground)
        return;
    onForeground(message.notification->title.value_or(QStringLiteral("Zomly")),
                 message.notification->body.value_or(QString()), message.data);
}

QCoro::Task<void> Push::_send(std::optional<QString> token)
{
    // A repeated token stops here, so it causes no further refresh of the user record.
    if (!token || token->isEmpty() || token == Api::fcmToken)
        co_return;
    // Stored before the refresh and also when nobody is signed in; in that case no request is made
    // from here.
    Api::fcmToken = token;
    if (Api::securityToken && Session::instance().user) {
        // The refresh is what tells the service the new token.
        try {
            co_await Session::refresh();
        } catch (...) {
        }
    }
}

QCoro::Task<bool> Push::ensureFirebase()
{
    // An app that is already initialised is reused; with a count of 1, neither the options nor
    // initializeApp are touched.
    if (platform.appCount && platform.appCount() > 0)
        co_return true;
    const std::optional<QVariantMap> options = co_await firebaseOptions();
    if (!options || !platform.initializeApp)
        co_return false;
    co_await platform.initializeApp(*options);
    co_return true;
}

QCoro::Task<std::optional<QVariantMap>> Push::firebaseOptions()
{
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> Push::applePlist()
{
    QMap<QString, QString> out;
    QFile f(QStringLiteral(":/assets/windows/Runner/GoogleService-Info.plist"));
    if (!f.open(QIODevice::ReadOnly))
        co_return out;
    QXmlStreamReader xml(&f);
    QString key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A value is kept only when a string element directly follows its key. Key A then string x
        // stores A = x; key B then a true element clears the pending key, so B is dropped and a
        // later string cannot be filed under it.
        if (xml.name() == QLatin1String("key"))
            key = xml.readElementText();
        else if (!key.isEmpty() && xml.name() == QLatin1String("string"))
            out.insert(std::exchange(key, {}), xml.readElementText());
        else
            key.clear();
    }
    co_return out;
}

QJsonObject SocialAccount::body() const
{
    // A missing name is sent as an explicit null, whereas a missing appleState leaves its field
    // out altogether.
    QJsonObject o{{QStringLiteral("idToken"), idToken},
                  {QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue(QJsonValue::Null)}};
    if (appleState)
        o.insert(QStringLiteral("appleState"), *appleState);
    return o;
}

bool SocialLogin::google()
{
    // Only phones and the other desktop platform have the identity service.
    return false;
}

bool SocialLogin::apple()
{
    return google();
}

// Rethrows the stored exception to find its type, with the specific handlers ahead of
// std::exception. An AuthError with code "timeout" gives "firebase timeout"; other texts are cut
// to 120 characters, and an unknown type gives an empty string.
QString SocialLogin::_code(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &e) {
        return QStringLiteral("firebase ") + e.code;
    } catch (const ApiException &e) {
        return e.message.left(120);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what()).left(120);
    } catch (...) {
    }
    return QString();
}

namespace {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QCoro::Task<std::optional<SocialAccount>> googlePath()
{
    if (!co_await Push::ensureFirebase())
        throw Failure("Firebase");
    // The Google account step after authentication is not part of this system.
    co_return std::nullopt;
}

QCoro::Task<std::optional<SocialAccount>> applePath()
{
    if (!co_await Push::ensureFirebase() || !SocialLogin::appleSignIn)
        throw Failure("Firebase");
    SocialLogin::AppleUser user;
    std::optional<AuthError> auth;
    QStringList scopes;
    scopes << QStringLiteral("email") << QStringLiteral("name");
    try {
        user = co_await SocialLogin::appleSignIn(scopes);
    } catch (const AuthError &e) {
        auth = e;
    }
    if (auth) {
        // The user backing out is not an error: these codes return an empty account, so no message
        // is raised. Other codes are thrown on and reach wrapped().
        if (auth->code == QLatin1String("canceled") || auth->code == QLatin1String("web-context-canceled") ||
            auth->code == QLatin1String("user-cancelled"))
            co_return std::nullopt;
        throw *auth;
    }
    // The account is taken from the user before signing out of the provider, so what is returned
    // does not depend on that session. A missing idToken throws here and skips the sign-out.
    std::optional<SocialAccount> account = SocialLogin::_finish(user);
    if (SocialLogin::signOut)
        co_await SocialLogin::signOut();
    co_return account;
}

// Anything but ApiException becomes one with the provider's text.
QCoro::Task<std::optional<SocialAccount>> wrapped(QCoro::Task<std::optional<SocialAccount>> path, QString text)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(path);
    } catch (const ApiException &) {
        // Passed on untouched, which keeps its own message and code.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    QVariantList args;
    // The short reason fills the {0} in the caller's text.
    args << SocialLogin::_code(failure);
    throw ApiException(I18n::t(text, args), QStringLiteral("#MSG"), 0);
}

} // namespace

std::optional<SocialAccount> SocialLogin::_finish(const AppleUser &user)
{
    if (!user.idToken)
        throw Failure("idToken");
    // profileName is used only when displayName is absent. A displayName of blanks is trimmed to
    // nothing and leaves the account without a name, rather than falling back.
    std::optional<QString> name = user.displayName ? user.displayName : user.profileName;
    if (name) {
        *name = name->trimmed();
        if (name->isEmpty())
            name.reset();
    }
    return SocialAccount{*user.idToken, name, std::nullopt};
}

QCoro::Task<std::optional<SocialAccount>> SocialLogin::withGoogle()
{
    co_return co_await wrapped(googlePath(),
                               QStringLiteral("Não foi possível entrar com o Google. Tente de novo. ({0})"));
}

QCoro::Task<std::optional<SocialAccount>> SocialLogin::withApple(QWidget *)
{
    co_return co_await wrapped(applePath(),
                               QStringLiteral("Não foi possível entrar com a Apple. Tente de novo. ({0})"));
}

// Lets ids arrive as strings or numbers. A whole number is printed as an integer, because
// QString::number() on a double keeps six significant digits: 1234567 would become "1.23457e+06".
// Other kinds, and a missing key, give an empty string.
QString PushRoute::text(const QJsonObject &data, const QString &key)
{
    const QJsonValue v = data.value(key);
    if (v.isString())
        return v.toString();
    if (const auto n = Json::number(v))
        return *n == qint64(*n) ? QString::number(qint64(*n)) : QString::number(*n);
    return QString();
}

// The target is set only when the data suffices to open something; otherwise it keeps its default,
// even if an id was filled in.
PushRoute PushRoute::of(const QJsonObject &data, const std::optional<QString> &openConversation)
{
    const QString type = text(data, QStringLiteral("type"));
    const auto opt = [&](const char *key) -> std::optional<QString> {
        const QString v = text(data, QString::fromLatin1(key));
        return v.isEmpty() ? std::nullopt : std::optional(v);
    };
    PushRoute r;
    if (type == QLatin1String("activity")) {
        r.target = Activity;
        r.id = text(data, QStringLiteral("activityId"));
        r.kind = opt("kind");
        r.videoId = opt("videoId");
        r.commentId = opt("commentId");
        r.username = opt("username");
    } else if (type == QLatin1String("inbox")) {
        r.id = text(data, QStringLiteral("conversationId"));
        if (!r.id.isEmpty())
            r.target = InboxChat;
    } else if (type == QLatin1String("agency")) {
        r.id = text(data, QStringLiteral("agencyId"));
        // An agency message without an id still leads somewhere: the user's own agency.
        r.target = r.id.isEmpty() ? MyAgency : AgencyDetail;
    } else if (type == QLatin1String("chat")) {
        r.id = text(data, QStringLiteral("conversationId"));
        // A chat that is already open is not opened again. With no open conversation the
        // comparison holds for any id, so the route is set.
        if (!r.id.isEmpty() && r.id != openConversation)
            r.target = ChatPage;
    } else if (type == QLatin1String("live")) {
        r.id = text(data, QStringLiteral("liveId"));
        if (!r.id.isEmpty())
            r.target = LivePage;
    }
    return r;
}

PushNotice PushNotice::of(const QJsonObject &data, const std::optional<QString> &openConversation, bool inLive)
{
    const QString type = PushRoute::text(data, QStringLiteral("type"));
    const QString conversation = PushRoute::text(data, QStringLiteral("conversationId"));
    PushNotice n;
    // Chat notices are held back for the conversation on screen, and for all conversations during
    // a live. A chat message without an id is held back only in a live.
    if (type == QLatin1String("chat") && ((!conversation.isEmpty() && conversation == openConversation) || inLive))
        return n;
    n.show = true;
    // An unknown type is still shown, but without an action label.
    if (type == QLatin1String("live"))
        n.action = I18n::t(QStringLiteral("Assistir"));
    else if (type == QLatin1String("chat") || type == QLatin1String("activity") || type == QLatin1String("agency") ||
             type == QLatin1String("inbox"))
        n.action = I18n::t(QStringLiteral("Abrir"));
    return n;
}
