/*
 * Forwards the host's engine operations to the C API and owns the two C++ objects an engine needs
 * beside it: its messenger wrapper and its next-frame callback. Both sit in maps keyed by engine,
 * are made on demand, and are dropped by destroyViewController just before the controller goes.
 * One instance serves the whole process, so windows share the maps but not the entries.
 */
#include "Embedder.h"

#include <QWidget>
#include <map>
#include <memory>

namespace host {

namespace {

class EngineEmbedder : public Embedder
{
public:
    ZomlyEngineRef createEngine(const ProjectSettings &s) override
    {
        // The properties hold bare pointers: the array lives until this method returns, the
        // strings as long as s is alive and unchanged.
        std::vector<const char *> argv;
        for (const auto &a : s.entryPointArguments)
            argv.push_back(a.c_str());
        ZomlyEngineProperties p{};
        p.struct_size = sizeof p;
        p.assets_path = s.assetPath.c_str();
        p.icu_data_path = s.icuDataPath.c_str();
        p.aot_library_path = s.aotLibraryPath.c_str();
        p.entry_point = s.entryPointName.c_str();
        p.entry_argc = int(argv.size());
        p.entry_argv = argv.data();
        p.options = s.engineOptions;
        return ZomlyEngineCreate(&p);
    }

    ZomlyViewControllerRef createViewController(int width, int height, ZomlyEngineRef engine) override
    {
        return ZomlyViewControllerCreate(width, height, engine);
    }

    void destroyViewController(ZomlyViewControllerRef controller) override
    {
        // The engine is the key of both maps and can be asked for only while the controller
        // exists. Erasing deletes the messenger, so a channel built on it has to be gone before
        // this call.
        ZomlyEngineRef engine = ZomlyViewControllerGetEngine(controller);
        m_messengers.erase(engine);
        m_frameCallbacks.erase(engine);
        ZomlyViewControllerDestroy(controller);
    }

    ZomlyEngineRef engineOf(ZomlyViewControllerRef controller) override
    {
        return ZomlyViewControllerGetEngine(controller);
    }

    QWidget *viewWidget(ZomlyViewControllerRef controller) override
    {
        ZomlyViewRef view = ZomlyViewControllerGetView(controller);
        return view ? static_cast<QWidget *>(ZomlyWindowGetWidget(ZomlyViewGetWindow(view))) : nullptr;
    }

    engine::BinaryMessenger *messenger(ZomlyEngineRef engine) override
    {
        if (!engine)
            return nullptr;
        // The first request leaves an empty slot here and fills it; later ones get the same
        // pointer, which stays owned by the map until destroyViewController.
        auto &m = m_messengers[engine];
        if (!m)
            m = std::make_unique<engine::BinaryMessenger>(ZomlyEngineGetMessenger(engine));
        return m.get();
    }

    ZomlyPluginRegistrarRef registrar(ZomlyEngineRef engine, const char *pluginName) override
    {
        return ZomlyEngineGetRegistrarForPlugin(engine, pluginName);
    }

    void setNextFrameCallback(ZomlyEngineRef engine, std::function<void()> callback) override
    {
        if (!engine)
            return;
        auto &slot = m_frameCallbacks[engine];
        // The function sits on the heap so that the address given to the engine holds while the
        // map changes. It stays after it has run, until another callback for this engine replaces
        // it or the controller is destroyed.
        slot = std::make_unique<std::function<void()>>(std::move(callback));
        ZomlyEngineSetNextFrameCallback(
            engine,
            [](void *user) {
                auto *f = static_cast<std::function<void()> *>(user);
                if (*f)
                    (*f)();
            },
            slot.get());
    }

    void forceRedraw(ZomlyViewControllerRef controller) override { ZomlyViewControllerForceRedraw(controller); }

    std::optional<int64_t> handleTopLevelWindowProc(ZomlyViewControllerRef controller, QWidget *window,
                                                    uint32_t message, uint64_t wparam, int64_t lparam) override
    {
        // The result counts only when the call reports the message as handled, so a handled
        // message answering 0 differs from nullopt, which leaves the message to the caller.
        int64_t result = 0;
        if (ZomlyViewControllerHandleTopLevelWindowProc(controller, ZomlyWindowFromWidget(window), message, wparam,
                                                        lparam, &result))
            return result;
        return std::nullopt;
    }

    void reloadSystemFonts(ZomlyEngineRef engine) override { ZomlyEngineReloadSystemFonts(engine); }

    uint32_t monitorDpi(QPoint point) override { return ZomlyGetDpiForPoint(point.x(), point.y()); }

private:
    std::map<ZomlyEngineRef, std::unique_ptr<engine::BinaryMessenger>> m_messengers;
    std::map<ZomlyEngineRef, std::unique_ptr<std::function<void()>>> m_frameCallbacks;
};

} // namespace

Embedder &Embedder::real()
{
    // Built on the first call and kept until the process exits.
    static EngineEmbedder embedder;
    return embedder;
}

} // namespace host
