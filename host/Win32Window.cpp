/*
 * Turns Qt events into window messages and carries out the default reaction to them.
 * `NativeWindow` sends each message through `WndProc`, which passes it to the owner's virtual
 * handler, or to the default procedure once the window is detached. Messages carry physical pixels
 * while Qt's geometry calls take device-independent ones, so sizes are converted at each crossing.
 * Teardown re-enters itself through WM_DESTROY, so the owner's window pointer is cleared before
 * that message goes out.
 */
#include "Win32Window.h"

#include "Messages.h"
#include "Platform.h"

#include <engine/EngineApi.h>
#include <engine/WindowMessage.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace host {

namespace {

// Counts `Win32Window` objects, whether or not they have a native window.
int g_liveCount = 0;
// Shared by all windows; cleared when a `Destroy` finds no live object, so a later `Create` sets
// the icon again.
bool g_classRegistered = false;

std::function<uint32_t(QPoint)> &dpiSource()
{
    static std::function<uint32_t(QPoint)> source;
    return source;
}

std::function<std::optional<uint32_t>()> &themeSource()
{
    static std::function<std::optional<uint32_t>()> source;
    return source;
}

// A point outside every screen uses the primary one, and no screen at all gives 1.0, so callers
// can divide by the result.
qreal pixelRatioAt(QPoint point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

NativeWindow::NativeWindow(Win32Window *owner) : m_owner(owner), m_client(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(m_client);
    m_client->installEventFilter(this);
    // Being on the application, this filter sees the events of every object in the program, which
    // is why `eventFilter` compares `watched` first.
    qApp->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void NativeWindow::settingChanged(const QString &group, const QString &key, const QDBusVariant &)
{
    // The announced value is not used: the message makes `UpdateTheme` read the scheme again, the
    // same way as at creation.
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        send(WM_DWMCOLORIZATIONCOLORCHANGED);
}

NativeWindow::~NativeWindow()
{
    qApp->removeEventFilter(this);
}

// Runs the handler before returning, so a pointer passed in `lparam` needs to live only for the
// length of the call.
int64_t NativeWindow::send(uint32_t message, uint64_t wparam, int64_t lparam)
{
    return Win32Window::WndProc(this, message, wparam, lparam);
}

bool NativeWindow::event(QEvent *e)
{
    if (e->type() == engine::WindowMessageEvent::eventType()) {
        auto *m = static_cast<engine::WindowMessageEvent *>(e);
        send(m->message, m->wparam, m->lparam);
        return true;
    }
    switch (e->type()) {
    case QEvent::WindowActivate:
        send(WM_ACTIVATE, 1);
        break;
    case QEvent::ThemeChange:
        send(WM_DWMCOLORIZATIONCOLORCHANGED);
        break;
    case QEvent::ScreenChangeInternal: {
        // Another monitor: suggest the rectangle that keeps the window's physical size in proportion.
        const uint32_t dpi = Win32Window::monitorDpi(frameGeometry().center());
        if (dpi != m_dpi) {
            const qreal ratio = devicePixelRatioF();
            const QRect now(int(x() * ratio), int(y() * ratio), int(width() * ratio), int(height() * ratio));
            // The size is first brought back to 96 DPI, then scaled to the new one: 1200x900 at
            // 144 DPI goes in as 800x600. `m_dpi` must not be zero here.
            const QRect r = scaleWindowRect(now.topLeft(), now.size() * 96 / int(m_dpi), dpi);
            WindowRect suggested{now.left(), now.top(), now.left() + r.width(), now.top() + r.height()};
            // Stored before the message goes out: the handler moves the window, and a nested
            // screen change with the same DPI then sends nothing.
            m_dpi = dpi;
            send(WM_DPICHANGED, makeWParam(uint16_t(dpi), uint16_t(dpi)), reinterpret_cast<int64_t>(&suggested));
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::event(e);
}

void NativeWindow::closeEvent(QCloseEvent *e)
{
    // The window procedure decides; by default closing destroys the window.
    e->ignore();
    // A handler that keeps this message from `DefWindowProc` leaves the window open.
    send(WM_CLOSE);
}

bool NativeWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_client && e->type() == QEvent::Resize) {
        const QSize s = m_client->size() * devicePixelRatioF();
        // Physical width in the low 16 bits, height in the next 16: a client of 800x600 at ratio
        // 1.5 is sent as 1200 | (900 << 16).
        send(WM_SIZE, 0, int64_t(uint16_t(s.width())) | (int64_t(uint16_t(s.height())) << 16));
    } else if (watched == qApp && e->type() == QEvent::ApplicationFontChange) {
        send(WM_FONTCHANGE);
    }
    return QMainWindow::eventFilter(watched, e);
}

Win32Window::Win32Window()
{
    ++g_liveCount;
}

Win32Window::~Win32Window()
{
    // Lowered before `Destroy`, which tests for zero. The derived part is already gone here, so
    // `Destroy` reaches the base `OnDestroy` and `MessageHandler`; a derived class that needs its
    // own versions must call `Destroy` in its own destructor.
    --g_liveCount;
    Destroy();
}

int Win32Window::liveCount()
{
    return g_liveCount;
}

bool Win32Window::classRegistered()
{
    return g_classRegistered;
}

void Win32Window::setDpiSource(std::function<uint32_t(QPoint)> source)
{
    dpiSource() = std::move(source);
}

uint32_t Win32Window::monitorDpi(QPoint point)
{
    if (dpiSource())
        return dpiSource()(point);
    return ZomlyGetDpiForPoint(point.x(), point.y());
}

void Win32Window::setThemeSource(std::function<std::optional<uint32_t>()> source)
{
    themeSource() = std::move(source);
}

bool Win32Window::Create(const QString &title, const Point &origin, const Size &size)
{
    // A second call replaces the window. The old one goes through WM_DESTROY, which also ends the
    // event loop when quit-on-close is set.
    Destroy();
    if (!g_classRegistered) {
        // The process-wide window look: the program's icon.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/host/icon.png")));
        g_classRegistered = true;
    }
    const QPoint at(origin.x, origin.y);
    const uint32_t dpi = monitorDpi(at);
    const QRect physical = scaleWindowRect(at, QSize(size.width, size.height), dpi);
    // Qt places windows in device-independent pixels: divide by the screen's own ratio.
    const qreal ratio = pixelRatioAt(at);
    auto *window = new NativeWindow(this);
    window->m_dpi = dpi;
    // Set before `OnCreate`, which can then use the handle and attach its content. If `OnCreate`
    // returns false, the window stays until `Destroy`.
    m_window = window;
    window->setWindowTitle(title);
    window->move(int(physical.x() / ratio), int(physical.y() / ratio));
    window->resize(int(physical.width() / ratio), int(physical.height() / ratio));
    UpdateTheme(window);
    return OnCreate();
}

bool Win32Window::Show()
{
    if (!m_window)
        return false;
    const bool wasVisible = m_window->isVisible();
    m_window->showNormal();
    return wasVisible;
}

// With the base handler a live window brings a second, nested pass: WM_DESTROY calls `Destroy`
// again, which finds `m_window` null and stops there. `OnDestroy` therefore runs twice, and also
// when there was no window, so an override must bear repeated calls.
void Win32Window::Destroy()
{
    OnDestroy();
    if (NativeWindow *window = m_window) {
        m_window = nullptr;
        destroyNative(window);
    }
    if (g_liveCount == 0)
        g_classRegistered = false;
}

// WM_DESTROY needs the owner, so detaching comes after it; later messages go to the default
// procedure. Deletion is deferred because this can run inside the window's own close event.
void Win32Window::destroyNative(NativeWindow *window)
{
    window->send(WM_DESTROY);
    window->detach();
    window->hide();
    window->deleteLater();
}

// Call it after `Create`: without a window the pointer is only remembered. Once attached, the
// content belongs to the client area and is deleted with it, which clears the guarded pointer.
void Win32Window::SetChildContent(QWidget *content)
{
    m_content = content;
    if (!m_window || !content)
        return;
    content->setParent(m_window->client());
    content->setGeometry(m_window->client()->rect());
    // `setParent` hides a widget, so it has to be shown again.
    content->show();
    content->setFocus();
}

QRect Win32Window::GetClientArea() const
{
    if (!m_window)
        return {};
    // A hidden window has not laid out its client yet.
    if (m_window->layout())
        m_window->layout()->activate();
    const qreal ratio = m_window->devicePixelRatioF();
    const QSize s = m_window->client()->size() * ratio;
    return QRect(QPoint(0, 0), s);
}

void Win32Window::UpdateTheme(NativeWindow *window)
{
    if (!window)
        return;
    std::optional<uint32_t> light = themeSource() ? themeSource()()
                                                  : appsUseLightThemeFromColorScheme(readDesktopColorScheme());
    const std::optional<bool> dark = darkTitleBar(light);
    // No decision leaves the property at its last value.
    if (!dark)
        return;
    // The window manager draws the title bar; the decision is kept on the window for it and for tests.
    window->setProperty("darkTitleBar", *dark);
}

int64_t Win32Window::WndProc(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (window && window->owner())
        return window->owner()->MessageHandler(window, message, wparam, lparam);
    return DefWindowProc(window, message, wparam, lparam);
}

int64_t Win32Window::DefWindowProc(NativeWindow *window, uint32_t message, uint64_t, int64_t)
{
    if (message == WM_CLOSE && window) {
        if (Win32Window *owner = window->owner()) {
            // Clears the owner's pointer only if it still means this window; the `Destroy` run by
            // WM_DESTROY then has nothing left to tear down.
            if (owner->m_window == window)
                owner->m_window = nullptr;
        }
        destroyNative(window);
    }
    return 0;
}

int64_t Win32Window::MessageHandler(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    switch (message) {
    case WM_DESTROY:
        m_window = nullptr;
        Destroy();
        if (m_quitOnClose)
            QCoreApplication::exit(0);
        return 0;
    case WM_SIZE:
        // The size in `lparam` is physical, so the client's own rectangle, already in Qt's units,
        // is used instead.
        if (m_content && window)
            m_content->setGeometry(window->client()->rect());
        return 0;
    case WM_ACTIVATE:
        if (m_content) {
            // The view takes the focus, but a control inside it that had the caret before the window lost
            // activation gets it back: the member goes on typing where they were.
            QWidget *last = window ? window->focusWidget() : nullptr;
            if (last && last != m_content && m_content->isAncestorOf(last) && last->isVisible())
                last->setFocus(Qt::ActiveWindowFocusReason);
            else
                m_content->setFocus(Qt::ActiveWindowFocusReason);
        }
        return 0;
    case WM_DPICHANGED:
        if (window && lparam) {
            const auto *r = reinterpret_cast<const WindowRect *>(lparam);
            const qreal ratio = window->devicePixelRatioF();
            window->move(int(r->left / ratio), int(r->top / ratio));
            window->resize(int((r->right - r->left) / ratio), int((r->bottom - r->top) / ratio));
        }
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        UpdateTheme(window);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

} // namespace host
