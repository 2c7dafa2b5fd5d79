#pragma once
// The root route stack: pages, modal routes that answer a value, and the dialogs and bottom sheets
// shown over the current page. Escape and the back mouse button ask the top route's pop guard.
#include "GlobalKey.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>

class Navigator;
extern GlobalKey<Navigator> navigatorKey;

enum class PopupKind { dialog, sheet };

class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds context; none outside any.
    static Navigator *of(const QWidget *context);
    // The navigator of context, else the root one.
    static Navigator *ofOrRoot(const QWidget *context);

    void push(QWidget *page);
    // Pushes a modal route; completes with the value it is popped with (invalid when closed without one).
    QCoro::Task<QVariant> pushForResult(QWidget *page);
    // Shows content over the current page with a dimmed backdrop; a tap on the backdrop or Escape closes
    // it without a value when dismissible. A sheet takes at most heightFraction of the navigator's height.
    QCoro::Task<QVariant> showPopup(QWidget *content, PopupKind kind, bool dismissible = true,
                                    double heightFraction = 0.9);

    void pop(const QVariant &result = {});
    // Closes the route that holds w (a page, dialog or sheet), with a value for whoever awaits it.
    static bool close(const QWidget *w, const QVariant &result = {});
    void replace(QWidget *page);
    // Puts page in the place of the route that holds w; what was opened over that route stays over it.
    void replaceRoute(const QWidget *w, QWidget *page);
    void replaceAll(QWidget *page);
    // Pops the top route when it has one under it and its guard (if any) agrees.
    QCoro::Task<bool> maybePop();
    // A guard asked before Escape or the back button closes this route.
    void setPopGuard(QWidget *route, std::function<QCoro::Task<bool>()> guard);

    int depth() const;
    QWidget *top() const;
    QList<QWidget *> routes() const;
    // The route (page or popup) that holds w, if w is inside this navigator.
    QWidget *routeOf(const QWidget *w) const;

signals:
    void changed();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Result;
    struct Route
    {
        QPointer<QWidget> widget;
        bool opaque = true;
        std::function<QCoro::Task<bool>()> guard;
        std::shared_ptr<Result> result;
        // Where the keyboard focus was when the route came: it goes back there when the route goes.
        QPointer<QWidget> focusBefore;
    };
    struct Awaiter;

    Route &_add(QWidget *w, bool opaque);
    void _remove(int index, const QVariant &result);
    void _layout();
    int _indexOf(const QWidget *route) const;
    static void _complete(const std::shared_ptr<Result> &r, const QVariant &value);

    QList<Route> m_routes;
    bool m_popping = false;
};
