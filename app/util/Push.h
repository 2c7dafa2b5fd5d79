#pragma once
// Push messages and social sign-in. Both stand on a push/identity SDK that only some platforms supply;
// here no platform options exist, so push stays off and no provider button is offered.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

// One push message: the notification part may be absent; data is the payload that names a screen.
struct PushMessage
{
    struct Notification
    {
        std::optional<QString> title;
        std::optional<QString> body;
    };
    std::optional<Notification> notification;
    QJsonObject data;
};

// The identity service's own failure (its code, e.g. "canceled").
struct AuthError : std::exception
{
    explicit AuthError(QString c) : code(std::move(c)) {}
    const char *what() const noexcept override { return "auth"; }
    QString code;
};

class Push
{
public:
    // What the push/identity SDK would do on a platform that has one; all empty on this one.
    struct Platform
    {
        std::function<int()> appCount;
        std::function<QCoro::Task<void>(QVariantMap options)> initializeApp;
        std::function<QCoro::Task<QString>()> requestPermission; // "denied", "authorized", ...
        std::function<QCoro::Task<QString>()> token;
        std::function<void(std::function<void(QString)>)> onTokenRefresh;
        std::function<void(std::function<void(PushMessage)>)> onMessage;
        std::function<void(std::function<void(PushMessage)>)> onMessageOpened;
        std::function<QCoro::Task<std::optional<PushMessage>>()> initialMessage;
    };
    static inline Platform platform;

    static inline bool started = false;
    static inline std::function<void(QString title, QString body, QJsonObject data)> onForeground;
    static inline std::function<void(QJsonObject data)> onOpen;

    static QCoro::Task<void> start();
    static QCoro::Task<void> _send(std::optional<QString> token);
    static QCoro::Task<bool> ensureFirebase();
    static QCoro::Task<std::optional<QVariantMap>> firebaseOptions();
    static QCoro::Task<QMap<QString, QString>> applePlist();
    // A message that arrives while the program is in front.
    static void _foreground(const PushMessage &message);
};

struct SocialAccount
{
    QString idToken;
    std::optional<QString> name;
    std::optional<QString> appleState;

    QJsonObject body() const;
};

class SocialLogin
{
public:
    static bool google();
    static bool apple();

    static QCoro::Task<std::optional<SocialAccount>> withGoogle();
    static QCoro::Task<std::optional<SocialAccount>> withApple(QWidget *context);

    // What the Apple provider yields on a platform with an identity service; empty here.
    struct AppleUser
    {
        std::optional<QString> idToken;
        std::optional<QString> displayName;
        std::optional<QString> profileName;
    };
    static inline std::function<QCoro::Task<AppleUser>(QStringList scopes)> appleSignIn;
    static inline std::function<QCoro::Task<void>()> signOut;

    static QString _code(std::exception_ptr failure);
    static std::optional<SocialAccount> _finish(const AppleUser &user);
};

// Which screen a push or notice payload opens (the routing of openFromPush, without the opening).
struct PushRoute
{
    enum Target { None, Activity, InboxChat, MyAgency, AgencyDetail, ChatPage, LivePage };
    Target target = None;
    QString id; // the conversation, agency or live; for Activity the activity id (may be empty)
    // Activity only: each absent when empty.
    std::optional<QString> kind, videoId, commentId, username;

    static QString text(const QJsonObject &data, const QString &key);
    static PushRoute of(const QJsonObject &data, const std::optional<QString> &openConversation);
};

// Whether a push that arrives in front becomes a notice, and its action text.
struct PushNotice
{
    bool show = false;
    std::optional<QString> action;

    static PushNotice of(const QJsonObject &data, const std::optional<QString> &openConversation, bool inLive);
};
