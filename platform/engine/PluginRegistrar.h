#pragma once
// A plug-in's view of the engine: its messenger, the view, window-procedure delegates, and ownership of the
// plug-in objects, which are deleted when the engine shuts down.
#include "BinaryMessenger.h"
#include "EngineApi.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class Plugin
{
public:
    virtual ~Plugin() = default;
};

// The window-message parameters as the delegates see them; a result means "handled".
using WindowProcDelegate =
    std::function<std::optional<int64_t>(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)>;

class PluginRegistrar
{
public:
    // The registrar object of a C registrar reference: one per reference, created on first use and deleted,
    // with the plug-ins it owns, when the engine shuts down.
    static PluginRegistrar *forRef(ZomlyPluginRegistrarRef ref);

    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger *messenger() { return &m_messenger; }
    ZomlyPluginRegistrarRef ref() const { return m_ref; }
    // The view's window, 0 while the engine has no view.
    ZomlyWindowHandle viewWindow() const;

    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

    // Returns the id to unregister it with.
    int registerTopLevelWindowProcDelegate(WindowProcDelegate delegate);
    void unregisterTopLevelWindowProcDelegate(int id);

private:
    explicit PluginRegistrar(ZomlyPluginRegistrarRef ref);
    static bool trampoline(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam, void *user,
                           int64_t *result);

    ZomlyPluginRegistrarRef m_ref;
    BinaryMessenger m_messenger;
    std::map<int, WindowProcDelegate> m_delegates;
    int m_nextDelegateId = 1;
    // Declared last: the plug-ins go first, while the messenger and the delegates still exist.
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// The top-level window that holds a window, and a thread-safe post to it (see EngineApi.h).
ZomlyWindowHandle rootWindow(ZomlyWindowHandle window);
bool postWindowMessage(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);

} // namespace engine
