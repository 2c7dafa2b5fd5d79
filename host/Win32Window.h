#pragma once
// The base of the host's top-level window: a DPI-scaled window whose events arrive as window messages at a
// virtual handler, one child content widget filling the client area, the title bar following the desktop's
// light or dark scheme, and the end of the message loop when the window is destroyed.
#include <QDBusVariant>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

namespace host {

class Win32Window;

// The native window: translates Qt's events into messages for its owner's handler.
class NativeWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit NativeWindow(Win32Window *owner);
    ~NativeWindow() override;

    Win32Window *owner() const { return m_owner; }
    void detach() { m_owner = nullptr; }
    QWidget *client() const { return m_client; }
    // Sends a message through the window procedure, as the system would.
    int64_t send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private slots:
    // The desktop's settings portal announces a change; the colour scheme is the one that matters here.
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    friend class Win32Window;
    Win32Window *m_owner;
    QWidget *m_client;
    uint32_t m_dpi = 96;
};

class Win32Window
{
public:
    struct Point
    {
        int32_t x, y;
    };
    struct Size
    {
        int32_t width, height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // True when the window exists and OnCreate returned true. The window starts hidden.
    bool Create(const QString &title, const Point &origin, const Size &size);
    // Returns whether the window was visible before.
    bool Show();
    void Destroy();
    NativeWindow *GetHandle() const { return m_window; }
    void SetChildContent(QWidget *content);
    // The client rectangle in physical pixels, below the menu bar.
    QRect GetClientArea() const;
    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    void UpdateTheme(NativeWindow *window);

    static int64_t WndProc(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam);
    // What happens to a message nobody handled: closing destroys the window.
    static int64_t DefWindowProc(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam);

    static int liveCount();
    static bool classRegistered();
    // Where the monitor DPI comes from; the embedding library unless replaced (tests).
    static void setDpiSource(std::function<uint32_t(QPoint)> source);
    static uint32_t monitorDpi(QPoint point);
    // Where the light-theme value comes from; the desktop colour scheme unless replaced (tests).
    static void setThemeSource(std::function<std::optional<uint32_t>()> source);

protected:
    virtual int64_t MessageHandler(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam);
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}

private:
    friend class NativeWindow;
    static void destroyNative(NativeWindow *window);

    bool m_quitOnClose = false;
    NativeWindow *m_window = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace host
