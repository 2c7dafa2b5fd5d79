#pragma once
// The e-mail confirmation gate and the confirmation links that reach the program as deep links.
#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

class EmailVerify : public QObject
{
    Q_OBJECT
public:
    // The root navigator's widget, or null while it does not exist.
    using Navigator = std::function<QWidget *()>;

    struct Dialog
    {
        QString title;
        QString text;
        QColor color;        // invalid: the palette's orange
        bool readIcon = false; // the "mail read" icon instead of the unread one
        bool resend = false;
    };

    struct LoginArgs
    {
        std::optional<QString> token;
        QString email;
        bool expired = false;
    };

    // The screens this service opens. The application sets them once those screens exist; until then
    // (and in tests) they are whatever is set here. dialog answers true when the member chose "Reenviar link".
    struct Screens
    {
        std::function<QCoro::Task<bool>(QWidget *navigator, Dialog dialog)> dialog;
        std::function<void(QWidget *context, QString text, bool error)> show;
        std::function<QCoro::Task<bool>(QWidget *context, QString title, QString text, QString ok)> confirm;
        std::function<void(QWidget *navigator, LoginArgs args)> openLogin;
    };

    static EmailVerify &instance();
    // The dialogs over the root route stack and the shared notices; login opening is set by the app.
    static Screens standardScreens();
    // The view floor installs the dialog over the root route stack when it loads.
    static void installDialog(std::function<QCoro::Task<bool>(QWidget *navigator, Dialog dialog)> dialog);

    // Keeps the navigator and subscribes to incoming deep links.
    static void init(Navigator navigator);
    static std::optional<QString> tokenOf(const QUrl &link);
    static void ready();
    static bool check();
    static void ask(std::optional<QString> message = std::nullopt);
    static QCoro::Task<void> resend(QWidget *context);
    static QCoro::Task<void> confirm(QString token);
    static void confirmLater(QString token);
    static void sent(QString email);

    void _receive(const QString &token);
    QCoro::Task<void> _process();
    void _later(std::function<void()> action);
    QCoro::Task<void> _dialog(Dialog dialog);

    Screens screens;
    // The pause after the next frame before a scheduled action; tests shorten it.
    int laterMs = 350;

    std::optional<QString> pending() const { return m_pending; }
    std::optional<QString> lastProcessed() const { return m_last; }
    bool isReady() const { return m_ready; }
    bool asking() const { return m_asking; }
    // Back to the state of a fresh run (tests).
    void reset();

private:
    EmailVerify() : screens(standardScreens()) {}
    QWidget *_shownNavigator() const;
    QCoro::Task<void> _confirm(QString token);

    Navigator m_navigator;
    std::optional<QString> m_pending;
    std::optional<QString> m_last;
    bool m_ready = false;
    bool m_asking = false;
    bool m_subscribed = false;
};
