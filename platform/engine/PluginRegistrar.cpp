/*
 * Keeps one C++ registrar object for each C registrar reference and routes window messages to its
 * delegates. forRef creates the object, stores it in the table and hooks the engine's destruction
 * callback, which later takes it out and deletes it with its plug-ins. However many delegates a
 * registrar holds, the engine sees a single trampoline, registered with the first delegate and
 * removed with the last.
 */
#include "PluginRegistrar.h"

#include <mutex>

namespace engine {

namespace {

// One table per library that links this wrapper: each plug-in library keeps its own registrar objects.
std::map<ZomlyPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> &registrars()
{
    static std::map<ZomlyPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> table;
    return table;
}

void onRegistrarDestroyed(ZomlyPluginRegistrarRef ref, void *)
{
    auto &table = registrars();
    auto it = table.find(ref);
    if (it == table.end())
        return;
    // Out of the table before the plug-ins' destructors run, which may still call the registrar.
    auto owned = std::move(it->second);
    table.erase(it);
    owned.reset();
}

} // namespace

PluginRegistrar *PluginRegistrar::forRef(ZomlyPluginRegistrarRef ref)
{
    if (!ref)
        return nullptr;
    auto &table = registrars();
    auto it = table.find(ref);
    if (it != table.end())
        return it->second.get();
    // The constructor is private, so std::make_unique cannot reach it. The table owns the object;
    // callers must not delete it.
    auto *registrar = new PluginRegistrar(ref);
    table.emplace(ref, std::unique_ptr<PluginRegistrar>(registrar));
    ZomlyPluginRegistrarSetDestructionHandler(ref, onRegistrarDestroyed, nullptr);
    return registrar;
}

PluginRegistrar::PluginRegistrar(ZomlyPluginRegistrarRef ref)
    : m_ref(ref), m_messenger(ZomlyPluginRegistrarGetMessenger(ref))
{
}

PluginRegistrar::~PluginRegistrar()
{
    // Plug-in destructors may unregister their delegates here; the trampoline is left to remove
    // only if some delegates remain.
    m_plugins.clear();
    if (!m_delegates.empty())
        ZomlyPluginRegistrarUnregisterTopLevelWindowProcDelegate(m_ref, trampoline);
}

ZomlyWindowHandle PluginRegistrar::viewWindow() const
{
    ZomlyViewRef view = ZomlyPluginRegistrarGetView(m_ref);
    return view ? ZomlyViewGetWindow(view) : 0;
}

int PluginRegistrar::registerTopLevelWindowProcDelegate(WindowProcDelegate delegate)
{
    if (m_delegates.empty())
        ZomlyPluginRegistrarRegisterTopLevelWindowProcDelegate(m_ref, trampoline, this);
    // Ids are not reused: after 1 and 2 are removed the next is 3. The map's order by id is
    // therefore the order of registration.
    int id = m_nextDelegateId++;
    m_delegates.emplace(id, std::move(delegate));
    return id;
}

void PluginRegistrar::unregisterTopLevelWindowProcDelegate(int id)
{
    if (!m_delegates.erase(id))
        return;
    if (m_delegates.empty())
        ZomlyPluginRegistrarUnregisterTopLevelWindowProcDelegate(m_ref, trampoline);
}

bool PluginRegistrar::trampoline(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam,
                                 void *user, int64_t *result)
{
    auto *self = static_cast<PluginRegistrar *>(user);
    // A copy: a delegate may unregister itself (or another) while it runs.
    auto delegates = self->m_delegates;
    for (const auto &[id, delegate] : delegates) {
        // Skips a delegate that an earlier one removed during this same message; one added
        // meanwhile first sees the next message.
        if (!self->m_delegates.count(id))
            continue;
        if (auto handled = delegate(window, message, wparam, lparam)) {
            *result = *handled;
            return true;
        }
    }
    return false;
}

ZomlyWindowHandle rootWindow(ZomlyWindowHandle window)
{
    return ZomlyWindowGetRoot(window);
}

bool postWindowMessage(ZomlyWindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    return ZomlyWindowPostMessage(window, message, wparam, lparam);
}

} // namespace engine
