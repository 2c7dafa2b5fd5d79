#include "Navigator.h"

#include "component/Ui/Ui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

GlobalKey<Navigator> navigatorKey;

struct Navigator::Result
{
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;
};

struct Navigator::Awaiter
{
    std::shared_ptr<Result> r;
    bool await_ready() const noexcept { return r->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { r->waiter = h; }
    QVariant await_resume() const { return r->value; }
};

namespace {

// The dimmed backdrop of a dialog or sheet and the place of its content.
class PopupRoute : public QWidget
{
public:
    PopupRoute(QWidget *content, PopupKind kind, bool dismissible, double heightFraction)
        : m_content(content), m_kind(kind), m_dismissible(dismissible), m_fraction(std::clamp(heightFraction, 0.1, 1.0))
    {
        content->setParent(this);
        content->show();
        content->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Content over a live picture asks for no dimming.
        if (m_content && m_content->property("clearBackdrop").toBool())
            return;
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override
    {
        // Content that grows or shrinks after it opened (a list that arrived) is placed again.
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A change deeper in the content reaches only the content's own layout: place it again once that
        // layout has its new size.
        if (o == m_content && e->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(o, e);
    }
    void showEvent(QShowEvent *) override { place(); }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (m_content && !m_content->geometry().contains(e->position().toPoint()) && m_dismissible)
            Navigator::close(this);
    }

private:
    void place()
    {
        if (!m_content)
            return;
        auto heightFor = [this](int w) {
            const int h = m_content->heightForWidth(w);
            return h > 0 ? h : m_content->sizeHint().height();
        };
        if (m_kind == PopupKind::sheet) {
            const int w = std::min(width(), 640);
            const int h = std::min(heightFor(w), int(height() * m_fraction));
            m_content->setGeometry((width() - w) / 2, height() - h, w, h);
        } else {
            const int w = std::min(std::max(m_content->sizeHint().width(), 280), std::max(width() - 48, 200));
            const int h = std::min(heightFor(w), height() - 48);
            m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        }
    }

    QPointer<QWidget> m_content;
    PopupKind m_kind;
    bool m_dismissible;
    double m_fraction;
};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    qApp->installEventFilter(this);
}

Navigator::~Navigator()
{
    qApp->removeEventFilter(this);
    for (Route &r : m_routes)
        _complete(r.result, {});
}

Navigator *Navigator::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(n);
    }
    return nullptr;
}

Navigator *Navigator::ofOrRoot(const QWidget *context)
{
    Navigator *n = of(context);
    return n ? n : navigatorKey.currentState();
}

void Navigator::_complete(const std::shared_ptr<Result> &r, const QVariant &value)
{
    if (!r || r->done)
        return;
    r->done = true;
    r->value = value;
    if (auto h = r->waiter) {
        r->waiter = {};
        // Resumed from the event loop: never inside pop() or a destructor.
        QTimer::singleShot(0, qApp, [h] { h.resume(); });
    }
}

Navigator::Route &Navigator::_add(QWidget *w, bool opaque)
{
    w->setParent(this);
    Route r;
    r.widget = w;
    r.opaque = opaque;
    r.result = std::make_shared<Result>();
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        r.focusBefore = focus;
    m_routes.append(r);
    _layout();
    w->show();
    w->raise();
    if (w->focusPolicy() != Qt::NoFocus || w->isWindow())
        w->setFocus();
    emit changed();
    return m_routes.last();
}

void Navigator::_remove(int index, const QVariant &result)
{
    if (index < 0 || index >= m_routes.size())
        return;
    const bool top = index == m_routes.size() - 1;
    Route r = m_routes.takeAt(index);
    if (r.widget) {
        Ui::markClosed(r.widget);
        r.widget->hide();
        r.widget->deleteLater();
    }
    // Hiding the route moved the focus to the first control of the page below; the member goes on from
    // where they were (the field or button that opened the dialog).
    if (top && r.focusBefore && r.focusBefore->isVisible() && !(r.widget && r.widget->isAncestorOf(r.focusBefore)))
        r.focusBefore->setFocus(Qt::PopupFocusReason);
    _complete(r.result, result);
}

void Navigator::push(QWidget *page)
{
    if (page)
        _add(page, true);
}

QCoro::Task<QVariant> Navigator::pushForResult(QWidget *page)
{
    if (!page)
        co_return QVariant();
    std::shared_ptr<Result> r = _add(page, true).result;
    // A named awaiter and result: g++ 12 frees the temporary of `co_return co_await T{...}` while suspended.
    Awaiter waiting{r};
    QVariant value = co_await waiting;
    co_return value;
}

QCoro::Task<QVariant> Navigator::showPopup(QWidget *content, PopupKind kind, bool dismissible, double heightFraction)
{
    if (!content)
        co_return QVariant();
    std::shared_ptr<Result> r = _add(new PopupRoute(content, kind, dismissible, heightFraction), false).result;
    if (!dismissible)
        m_routes.last().guard = []() -> QCoro::Task<bool> { co_return false; };
    // A named awaiter and result: g++ 12 frees the temporary of `co_return co_await T{...}` while suspended.
    Awaiter waiting{r};
    QVariant value = co_await waiting;
    co_return value;
}

void Navigator::pop(const QVariant &result)
{
    if (m_routes.isEmpty())
        return;
    _remove(int(m_routes.size()) - 1, result);
    _layout();
    emit changed();
}

bool Navigator::close(const QWidget *w, const QVariant &result)
{
    Navigator *n = of(w);
    if (!n)
        return false;
    const int i = n->_indexOf(n->routeOf(w));
    if (i < 0)
        return false;
    n->_remove(i, result);
    n->_layout();
    emit n->changed();
    return true;
}

void Navigator::replace(QWidget *page)
{
    if (!page)
        return;
    if (!m_routes.isEmpty())
        _remove(int(m_routes.size()) - 1, {});
    _add(page, true);
}

void Navigator::replaceRoute(const QWidget *w, QWidget *page)
{
    if (!page)
        return;
    const int i = _indexOf(routeOf(w));
    if (i < 0 || i == int(m_routes.size()) - 1) {
        replace(page);
        return;
    }
    // A dialog opened over the route keeps the keys and its place on top.
    QPointer<QWidget> focus = QApplication::focusWidget();
    _remove(i, {});
    _add(page, true);
    m_routes.insert(i, m_routes.takeLast());
    page->stackUnder(m_routes[i + 1].widget);
    _layout();
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    emit changed();
}

void Navigator::replaceAll(QWidget *page)
{
    if (!page)
        return;
    while (!m_routes.isEmpty())
        _remove(int(m_routes.size()) - 1, {});
    _add(page, true);
}

QCoro::Task<bool> Navigator::maybePop()
{
    if (m_routes.size() < 2 || m_popping)
        co_return false;
    QPointer<Navigator> self(this);
    QPointer<QWidget> route = m_routes.last().widget;
    if (auto guard = m_routes.last().guard) {
        m_popping = true;
        bool ok = false;
        try {
            ok = co_await guard();
        } catch (...) {
            ok = false;
        }
        if (!self)
            co_return false;
        m_popping = false;
        if (!ok || !route || top() != route)
            co_return false;
    }
    pop();
    co_return true;
}

void Navigator::setPopGuard(QWidget *route, std::function<QCoro::Task<bool>()> guard)
{
    const int i = _indexOf(route);
    if (i >= 0)
        m_routes[i].guard = std::move(guard);
}

int Navigator::depth() const { return int(m_routes.size()); }

QWidget *Navigator::top() const { return m_routes.isEmpty() ? nullptr : m_routes.last().widget.data(); }

QList<QWidget *> Navigator::routes() const
{
    QList<QWidget *> out;
    for (const Route &r : m_routes)
        out << r.widget.data();
    return out;
}

QWidget *Navigator::routeOf(const QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        if (w->parentWidget() == this && _indexOf(w) >= 0)
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

int Navigator::_indexOf(const QWidget *route) const
{
    for (int i = 0; i < m_routes.size(); ++i) {
        if (route && m_routes[i].widget == route)
            return i;
    }
    return -1;
}

void Navigator::_layout()
{
    // Routes under the topmost opaque one are not drawn.
    bool covered = false;
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        QWidget *w = m_routes[i].widget;
        if (!w)
            continue;
        w->setGeometry(rect());
        w->setVisible(!covered);
        if (m_routes[i].opaque)
            covered = true;
    }
}

void Navigator::resizeEvent(QResizeEvent *) { _layout(); }

bool Navigator::eventFilter(QObject *watched, QEvent *e)
{
    const bool key = e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape;
    const bool back = e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::BackButton;
    if (!key && !back)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !isVisible() || w->window() != window() || !top())
        return false;
    // Only the route on top answers, and only from inside it or its window outside any route.
    if (routeOf(w) && routeOf(w) != top())
        return false;
    // A stack inside a page answers only for its own pages above its first, while its page is on top of the
    // stack around it; anything else is the outer stack's.
    if (Navigator *outer = of(parentWidget())) {
        if (!routeOf(w) || m_routes.size() < 2 || outer->routeOf(this) != outer->top())
            return false;
    }
    maybePop();
    return true;
}
