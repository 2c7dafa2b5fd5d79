/*
 * Gives the host tests two implementations of the interface through which the host window reaches
 * the engine. One answers from fields a test sets and writes most of its calls, by name, into a
 * list, so that their order can be compared. The other forwards to the real engine and differs in
 * how the engine is created: it runs a function of the test's choice as the application. Plain
 * functions used as plug-in or application entries have no object to write to, so they share state
 * with the tests through two globals, the call list and the application's messenger.
 */
#pragma once
// Engines for host tests: one that records what the host asks of it, and the real engine running a small
// application of the test's own instead of the application library.
#include "Embedder.h"
#include "HostWindow.h"

#include <engine/EngineApi.h>

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

namespace hosttest {

// Lets plain functions such as plug-in entries append to the current recorder's list. The newest
// RecordingEmbedder sets it and a recorder's destructor clears it, so two recorders must not
// overlap in time.
inline std::vector<std::string> *g_calls = nullptr;

class RecordingEmbedder : public host::Embedder
{
public:
    std::vector<std::string> calls;
    bool failEngine = false, failController = false, noView = false;
    // Set by the test between building the window object and calling Create on it. Null is allowed
    // and leaves menuBeforeMeasure false.
    const host::HostWindow *window = nullptr;
    bool menuBeforeMeasure = false;
    QSize measured;
    // Kept from setNextFrameCallback and empty until then. A test calls it by hand to play the
    // engine's first frame.
    std::function<void()> frame;
    // Message ids this recorder claims as handled, as a plug-in's delegate would.
    std::set<uint32_t> handled;
    // At 96 the window rectangle is not scaled, so a 1280 wide request stays 1280.
    uint32_t dpi = 96;
    engine::BinaryMessenger messengerObject{nullptr};
    // Becomes null when the widget is deleted along with its parent window, so the destructor then
    // deletes nothing instead of deleting it twice.
    QPointer<QWidget> view;

    RecordingEmbedder() { g_calls = &calls; }
    ~RecordingEmbedder() override
    {
        g_calls = nullptr;
        delete view.data();
    }

    // A non-null, recognisable value that is passed around but must not be dereferenced. It is
    // static so that plug-in registration can be tested without creating an engine.
    static ZomlyEngineRef engineRef() { return reinterpret_cast<ZomlyEngineRef>(uintptr_t(0x1000)); }
    static ZomlyViewControllerRef controllerRef() { return reinterpret_cast<ZomlyViewControllerRef>(uintptr_t(0x2000)); }

    ZomlyEngineRef createEngine(const host::ProjectSettings &) override
    {
        calls.push_back("createEngine");
        return failEngine ? nullptr : engineRef();
    }
    ZomlyViewControllerRef createViewController(int width, int height, ZomlyEngineRef) override
    {
        calls.push_back("createViewController");
        measured = QSize(width, height);
        // Sampled during the call, because the state after Create would not show whether the menu
        // came before the measuring. The chain stops at the first null.
        menuBeforeMeasure = window && window->GetHandle() && window->GetHandle()->menuBar() && window->helpMenu();
        return failController ? nullptr : controllerRef();
    }
    void destroyViewController(ZomlyViewControllerRef) override { calls.push_back("destroyViewController"); }
    ZomlyEngineRef engineOf(ZomlyViewControllerRef) override { return engineRef(); }
    QWidget *viewWidget(ZomlyViewControllerRef) override
    {
        if (noView)
            return nullptr;
        // Made on first request and then handed out again, so repeated calls see the same widget.
        if (!view)
            view = new QLabel(QStringLiteral("view"));
        return view;
    }
    engine::BinaryMessenger *messenger(ZomlyEngineRef) override
    {
        calls.push_back("messenger");
        return &messengerObject;
    }
    ZomlyPluginRegistrarRef registrar(ZomlyEngineRef, const char *name) override
    {
        calls.push_back(std::string("registrar ") + name);
        return nullptr;
    }
    void setNextFrameCallback(ZomlyEngineRef, std::function<void()> callback) override
    {
        calls.push_back("setNextFrameCallback");
        frame = std::move(callback);
    }
    void forceRedraw(ZomlyViewControllerRef) override { calls.push_back("forceRedraw"); }
    std::optional<int64_t> handleTopLevelWindowProc(ZomlyViewControllerRef, QWidget *, uint32_t message, uint64_t,
                                                    int64_t) override
    {
        // Zero is a result and means handled. It differs from nullopt, which lets the host go on
        // with its own handling.
        if (handled.count(message))
            return 0;
        return std::nullopt;
    }
    void reloadSystemFonts(ZomlyEngineRef) override { calls.push_back("reloadSystemFonts"); }
    uint32_t monitorDpi(QPoint) override { return dpi; }
};

// The real engine, running an entry of the test's choice in place of loading the application library; by
// default a label, with the application's messenger kept for the test.
inline ZomlyMessengerRef g_appMessenger = nullptr;

// Plays the application: it keeps the messenger for the test's end of the channels and puts a
// label into the view. The view must be a QWidget that already has a layout.
inline int testApp(const ZomlyAppContext *context)
{
    g_appMessenger = context->messenger;
    auto *view = static_cast<QWidget *>(context->view);
    view->layout()->addWidget(new QLabel(QStringLiteral("app"), view));
    return 0;
}

class TestAppEmbedder : public host::Embedder
{
public:
    explicit TestAppEmbedder(ZomlyAppEntry entry = testApp) : m_entry(entry) {}
    Embedder &real = Embedder::real();

    ZomlyEngineRef createEngine(const host::ProjectSettings &) override
    {
        // Zeroed first, so the properties not set here are zero or null. The project settings are
        // ignored, since the entry comes from the test.
        ZomlyEngineProperties p{};
        p.struct_size = sizeof p;
        p.entry_override = m_entry;
        return ZomlyEngineCreate(&p);
    }
    ZomlyViewControllerRef createViewController(int w, int h, ZomlyEngineRef e) override
    {
        return real.createViewController(w, h, e);
    }
    void destroyViewController(ZomlyViewControllerRef c) override { real.destroyViewController(c); }
    ZomlyEngineRef engineOf(ZomlyViewControllerRef c) override { return real.engineOf(c); }
    QWidget *viewWidget(ZomlyViewControllerRef c) override { return real.viewWidget(c); }
    engine::BinaryMessenger *messenger(ZomlyEngineRef e) override { return real.messenger(e); }
    ZomlyPluginRegistrarRef registrar(ZomlyEngineRef e, const char *n) override { return real.registrar(e, n); }
    void setNextFrameCallback(ZomlyEngineRef e, std::function<void()> cb) override
    {
        real.setNextFrameCallback(e, std::move(cb));
    }
    void forceRedraw(ZomlyViewControllerRef c) override { real.forceRedraw(c); }
    std::optional<int64_t> handleTopLevelWindowProc(ZomlyViewControllerRef c, QWidget *w, uint32_t m, uint64_t wp,
                                                    int64_t lp) override
    {
        return real.handleTopLevelWindowProc(c, w, m, wp, lp);
    }
    void reloadSystemFonts(ZomlyEngineRef e) override { real.reloadSystemFonts(e); }
    uint32_t monitorDpi(QPoint p) override { return real.monitorDpi(p); }

private:
    ZomlyAppEntry m_entry;
};

} // namespace hosttest
