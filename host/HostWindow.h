#pragma once
// The host's main window: starts the engine on the application, embeds its view, registers the plug-ins,
// serves the native help menu over "zomly/menu", and shows itself with the first frame.
#include "Embedder.h"
#include "PluginRegistration.h"
#include "ProjectSettings.h"
#include "Win32Window.h"

#include <engine/MethodChannel.h>

#include <QMenu>
#include <QPointer>
#include <memory>

namespace host {

// Command ids of the help menu.
constexpr uint16_t menuCheckUpdates = 40001;
constexpr uint16_t menuAbout = 40002;

// The text under a key of the "labels" map, UTF-8 taken leniently; empty when missing, not text or empty.
QString MenuLabelFromArgs(const engine::EncodableMap *arguments, const char *key);

class HostWindow : public Win32Window
{
public:
    explicit HostWindow(const ProjectSettings &settings, Embedder &embedder = Embedder::real(),
                        const PluginList &plugins = defaultPlugins());
    ~HostWindow() override;

    void HandleMenuCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    QMenu *helpMenu() const { return m_helpPopup; }
    ZomlyViewControllerRef viewController() const { return m_controller; }
    bool hasChannel() const { return m_channel != nullptr; }

protected:
    int64_t MessageHandler(NativeWindow *window, uint32_t message, uint64_t wparam, int64_t lparam) override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    void buildMenu();

    ProjectSettings m_settings;
    Embedder &m_embedder;
    PluginList m_plugins;
    ZomlyViewControllerRef m_controller = nullptr;
    std::unique_ptr<engine::MethodChannel> m_channel;
    QPointer<QMenu> m_helpPopup;
};

} // namespace host
