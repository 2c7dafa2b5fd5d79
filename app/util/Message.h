#pragma once
// What screens tell the member: short messages, failures of actions, yes/no questions, and the richer
// notices of push and private messages. While a live screen is registered, short messages are top banners.
#include "util/WidgetRef.h"
#include "util/ZomlyTheme.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class MessageViews;
class NoticeHost;
class Overlay;
class QTimer;
class QWidget;

class Message
{
public:
    struct Notice
    {
        Icon icon = Icons::none;
        QColor iconColor;
        QString title;
        QString action;
        QString body;
        int durationMs = 4000;
        std::function<void()> onAction;
        bool strong = true;
    };

    static void show(QWidget *context, const QString &text, bool error = false);
    static void notice(NoticeHost *host, const Notice &n);
    static void liveNotice(Overlay *overlay, const QString &actionText, const QString &body, QWidget *avatar,
                           std::function<void()> onTap, const QString &title);

    static void onLive(const QObject *screen, bool on);
    static bool inLive();

    // Runs a service call: a failure is shown on context (when it is still shown) and the result is none.
    template<class T>
    static QCoro::Task<std::optional<T>> guard(QWidget *context, QCoro::Task<T> action);
    // The same for calls without a result: true when the call succeeded.
    static QCoro::Task<bool> guard(QWidget *context, QCoro::Task<void> action);

    static void error(QWidget *context, std::exception_ptr error);
    static bool _mounted(const QWidget *context);
    static QCoro::Task<bool> confirm(QWidget *context, const QString &title, const QString &text,
                                     const QString &okLabel, bool danger = false);

    // The wide layout of bottom notices: at least 900 wide and 500 on the shortest side.
    static bool isWide(QSize window);

    // The current top banner and its timer (none when no banner is up).
    static QWidget *topEntry();
    static QTimer *topTimer();
    static bool _showTop(QWidget *context, const QString &text, bool error);
    static void _putTop(Overlay *overlay, QWidget *content, int durationMs, std::function<void()> onTap,
                        int width);
    static void _setTop(QWidget *entry, QTimer *timer);

    // The view floor draws what this service decides to show; it installs itself when it loads.
    static void installViews(MessageViews *views);
    static MessageViews *views();
};

// What the service needs from the screen: banners, bottom notices, the confirmation dialog.
class MessageViews
{
public:
    virtual ~MessageViews() = default;
    // The widget is still in a window and not closed.
    virtual bool mounted(const QWidget *w) const = 0;
    virtual NoticeHost *noticeHost(QWidget *context) const = 0;
    virtual void notice(NoticeHost *host, const Message::Notice &n) = 0;
    // A short top banner over context's overlay; false when there is none.
    virtual bool showTop(QWidget *context, const QString &text, bool error) = 0;
    virtual void putTop(Overlay *overlay, QWidget *content, int durationMs, std::function<void()> onTap,
                        int width) = 0;
    virtual void liveNotice(Overlay *overlay, const QString &actionText, const QString &body, QWidget *avatar,
                            std::function<void()> onTap, const QString &title) = 0;
    virtual QCoro::Task<bool> confirm(QWidget *context, const QString &title, const QString &text,
                                      const QString &okLabel, bool danger) = 0;
};

template<class T>
QCoro::Task<std::optional<T>> Message::guard(QWidget *context, QCoro::Task<T> action)
{
    WidgetRef ctx(context);
    std::exception_ptr failure;
    try {
        co_return co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (ctx && _mounted(ctx))
        error(ctx, failure);
    co_return std::nullopt;
}
