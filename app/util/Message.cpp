/*
 * Decides how a message reaches the member and leaves the drawing to the installed MessageViews.
 * show() prefers a top banner while a live screen is registered, and otherwise hands a bottom
 * notice to the context's host. guard() awaits an action and passes a failure to error(), which
 * picks the text and calls show(). Without installed views nothing is shown: messages are dropped,
 * _mounted() is false and confirm() answers false.
 */
#include "util/Message.h"

#include "util/Api.h"
#include "util/I18n.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

QSet<const QObject *> &liveScreens()
{
    static QSet<const QObject *> set;
    return set;
}

struct Top
{
    WidgetRef entry;
    // Turns null by itself when the timer is destroyed.
    QPointer<QTimer> timer;
};

Top &top()
{
    static Top t;
    return t;
}

// Returns a reference to the pointer so that installViews() can assign through it.
MessageViews *&installed()
{
    static MessageViews *v = nullptr;
    return v;
}

} // namespace

void Message::installViews(MessageViews *views) { installed() = views; }
MessageViews *Message::views() { return installed(); }

bool Message::isWide(QSize window)
{
    // 1000 by 480 fails on the shorter side; 900 by 500 just passes.
    return window.width() >= 900 && std::min(window.width(), window.height()) >= 500;
}

QWidget *Message::topEntry() { return top().entry; }
QTimer *Message::topTimer() { return top().timer; }

// Only records the two pointers: no earlier banner is closed and no timer is stopped here.
void Message::_setTop(QWidget *entry, QTimer *timer)
{
    top().entry = entry;
    top().timer = timer;
}

bool Message::_mounted(const QWidget *context) { return views() && views()->mounted(context); }

void Message::onLive(const QObject *screen, bool on)
{
    if (!screen)
        return;
    if (on) {
        // A repeated call for a registered screen must not add a second connection to destroyed.
        if (!liveScreens().contains(screen)) {
            liveScreens().insert(screen);
            // A screen gone without unregistering must not keep the banners on.
            QObject::connect(screen, &QObject::destroyed, [screen] { liveScreens().remove(screen); });
        }
    } else {
        liveScreens().remove(screen);
    }
}

bool Message::inLive() { return !liveScreens().isEmpty(); }

void Message::show(QWidget *context, const QString &text, bool error)
{
    MessageViews *v = views();
    if (!v)
        return;
    // showTop() returns false when there is no overlay to draw on; the message then falls through
    // to the bottom notice.
    if (inLive() && v->showTop(context, text, error))
        return;
    NoticeHost *host = v->noticeHost(context);
    if (!host)
        return;
    Notice n;
    n.icon = error ? Icons::errorOutline : Icons::checkCircleOutline;
    n.iconColor = QColor::fromRgba(error ? 0xFFFF2D3D : 0xFF2EE59D);
    n.title = text;
    n.strong = false;
    notice(host, n);
}

void Message::notice(NoticeHost *host, const Notice &n)
{
    if (MessageViews *v = views())
        v->notice(host, n);
}

void Message::_putTop(Overlay *overlay, QWidget *content, int durationMs, std::function<void()> onTap, int width)
{
    if (MessageViews *v = views())
        v->putTop(overlay, content, durationMs, std::move(onTap), width);
}

bool Message::_showTop(QWidget *context, const QString &text, bool error)
{
    MessageViews *v = views();
    return v && v->showTop(context, text, error);
}

void Message::liveNotice(Overlay *overlay, const QString &actionText, const QString &body, QWidget *avatar,
                         std::function<void()> onTap, const QString &title)
{
    if (MessageViews *v = views()) {
        v->liveNotice(overlay, actionText, body, avatar, std::move(onTap), title);
        return;
    }
    // Deleted as an object: the widget's own type is not known down here.
    delete WidgetRef::object(avatar);
}

QCoro::Task<bool> Message::guard(QWidget *context, QCoro::Task<void> action)
{
    // Taken before the await, because the screen may close while the action runs; a failure is
    // then dropped and the result is still false.
    WidgetRef ctx(context);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (ctx && _mounted(ctx))
        error(ctx, failure);
    co_return false;
}

void Message::error(QWidget *context, std::exception_ptr error)
{
    QString text;
    // Rethrowing is how the type behind an exception_ptr is read. A null pointer, or a type other
    // than ApiException, gives the general text.
    try {
        if (error)
            std::rethrow_exception(error);
        text = I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo."));
    } catch (const ApiException &e) {
        if (e.action == QLatin1String("#VERIFY"))
            return; // the e-mail dialog is already on its way
        text = e.message;
    } catch (...) {
        text = I18n::t(QStringLiteral("Opa, deu um erro inesperado. Tente de novo."));
    }
    show(context, text, true);
}

QCoro::Task<bool> Message::confirm(QWidget *context, const QString &title, const QString &text,
                                   const QString &okLabel, bool danger)
{
    // No views means no one can be asked, so the answer is no and the caller's action does not
    // count as confirmed.
    MessageViews *v = views();
    if (!v)
        co_return false;
    QCoro::Task<bool> asked = v->confirm(context, title, text, okLabel, danger);
    const bool answer = co_await std::move(asked);
    co_return answer;
}
