/*
 * Ties the engine's life to the main window's. OnCreate builds the menu, starts the engine and its
 * view, registers the plug-ins, opens the menu channel and embeds the view, while the window waits
 * for the next-frame callback to show it. MessageHandler offers messages to the engine first, then
 * serves font changes and menu commands, then falls back to the base class. Wherever the
 * controller is released, the channel goes first.
 */
#include "HostWindow.h"

#include "Messages.h"

#include <QWidget>

namespace host {

HostWindow::HostWindow(const ProjectSettings &settings, Embedder &embedder, const PluginList &plugins)
    : m_settings(settings), m_embedder(embedder), m_plugins(plugins)
{
}

// Covers a window that never went through OnDestroy; after OnDestroy both members are already null
// and nothing is released twice.
HostWindow::~HostWindow()
{
    m_channel.reset();
    if (m_controller) {
        m_embedder.destroyViewController(m_controller);
        m_controller = nullptr;
    }
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    // The menu first, so that the view's first size already leaves room for it.
    buildMenu();
    const QRect frame = GetClientArea();

    // A repeated OnCreate releases the earlier channel and controller before starting a new
    // engine.
    if (m_controller) {
        m_channel.reset();
        m_embedder.destroyViewController(m_controller);
        m_controller = nullptr;
    }
    ZomlyEngineRef engine = m_embedder.createEngine(m_settings);
    if (engine)
        m_controller = m_embedder.createViewController(frame.width(), frame.height(), engine);
    // The order matters: the engine and the widget are asked for only with a non-null controller.
    // On failure a controller that exists stays in m_controller, for OnDestroy or the destructor
    // to release.
    if (!m_controller || !m_embedder.engineOf(m_controller) || !m_embedder.viewWidget(m_controller))
        return false;
    engine = m_embedder.engineOf(m_controller);

    RegisterPlugins(m_embedder, engine, m_plugins);

    m_channel = std::make_unique<engine::MethodChannel>(m_embedder.messenger(engine), "zomly/menu");
    m_channel->setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            HandleMenuCall(call, std::move(result));
        });

    SetChildContent(m_embedder.viewWidget(m_controller));
    // Set before the redraw is forced, so that the frame it brings already finds the callback.
    m_embedder.setNextFrameCallback(engine, [this] { Show(); });
    m_embedder.forceRedraw(m_controller);
    return true;
}

void HostWindow::OnDestroy()
{
    // The channel first: its handler lives in the messenger that goes with the engine.
    m_channel.reset();
    if (m_controller) {
        m_embedder.destroyViewController(m_controller);
        m_controller = nullptr;
    }
    Win32Window::OnDestroy();
}

int64_t HostWindow::MessageHandler(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (m_controller) {
        if (auto handled = m_embedder.handleTopLevelWindowProc(m_controller, window, message, wparam, lparam))
            return *handled;
    }
    switch (message) {
    case WM_FONTCHANGE:
        if (m_controller)
            m_embedder.reloadSystemFonts(m_embedder.engineOf(m_controller));
        break;
    case WM_COMMAND:
        // The menu items send their id in the low word and 0 in the high word, so 40001 arrives as
        // wparam 40001. Other ids, or a command before the channel exists, go on to the base
        // class.
        if (m_channel && highWord(wparam) == 0) {
            switch (lowWord(wparam)) {
            case menuCheckUpdates:
                m_channel->invokeMethod("checkUpdates");
                return 0;
            case menuAbout:
                m_channel->invokeMethod("about");
                return 0;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return Win32Window::MessageHandler(window, message, wparam, lparam);
}

} // namespace host
