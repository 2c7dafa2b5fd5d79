/*
 * Checks the host window and the program's entry against a recorder in place of the engine, so
 * that call order, failed starts and shutdown can be compared exactly. Made builds the recorder,
 * applies a test's settings to it, then creates a window on top of it. Embedder calls and plug-in
 * entries go into the same list, which tests clear once the window is up if they care about later
 * calls. No frame comes by itself: a test plays it by calling the callback the recorder kept.
 */
#include "Entry.h"
#include "Fakes.h"
#include "HostWindow.h"
#include "Messages.h"

#include "support/TestUtil.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace host;
using hosttest::RecordingEmbedder;

namespace {

void entryA(ZomlyPluginRegistrarRef) { hosttest::g_calls->push_back("entry A"); }
void entryB(ZomlyPluginRegistrarRef) { hosttest::g_calls->push_back("entry B"); }

// The null entry sits in the middle to show that it is skipped without ending the loop: its
// registrar is still asked for, and B still runs after it.
const PluginList twoPlugins = {{"A", &entryA}, {"absent", nullptr}, {"B", &entryB}};

struct Made
{
    // Declared before the window, which holds on to it and so must be destroyed first.
    RecordingEmbedder embedder;
    std::unique_ptr<HostWindow> window;
    bool created = false;

    explicit Made(std::function<void(RecordingEmbedder &)> setup = nullptr, const PluginList &plugins = twoPlugins)
    {
        // Runs before the window exists, so failure flags and claimed messages are in place when
        // Create starts the engine.
        if (setup)
            setup(embedder);
        window = std::make_unique<HostWindow>(projectSettingsFor("data"), embedder, plugins);
        // Must be set before Create, because the recorder looks at the window's menu while Create
        // is running.
        embedder.window = window.get();
        created = window->Create(QStringLiteral("Zomly"), {10, 10}, {1280, 720});
    }
    // Ending the window can still call the embedder, so the window goes while the recorder is
    // alive.
    ~Made() { window.reset(); }
};

} // namespace

TEST(HostWindow, OnCreateOrder)
{
    Made m;
    ASSERT_TRUE(m.created);
    // The frame callback is set before the redraw is forced, so the frame that the redraw brings
    // finds it in place.
    const std::vector<std::string> expected = {
        "createEngine", "createViewController", "registrar A", "entry A", "registrar absent", "registrar B",
        "entry B", "messenger", "setNextFrameCallback", "forceRedraw"};
    EXPECT_EQ(m.embedder.calls, expected);

    // The menu bar was there when the client area was measured, so the view leaves room for it.
    EXPECT_TRUE(m.embedder.menuBeforeMeasure);
    EXPECT_EQ(m.embedder.measured, m.window->GetClientArea().size());
    EXPECT_EQ(m.embedder.measured.width(), 1280);
    // At 96 DPI the width stays 1280, while the menu bar takes its height out of the 720.
    EXPECT_LT(m.embedder.measured.height(), 720);
    EXPECT_EQ(m.window->GetHandle()->windowTitle(), "Zomly");
    EXPECT_EQ(m.embedder.view->parentWidget(), m.window->GetHandle()->client());

    // Hidden until the engine draws its first frame.
    EXPECT_FALSE(m.window->GetHandle()->isVisible());
    // Calling an empty std::function throws, so the test stops here if no callback was set.
    ASSERT_TRUE(m.embedder.frame);
    m.embedder.frame();
    EXPECT_TRUE(m.window->GetHandle()->isVisible());
}

TEST(HostWindow, StartFailuresFailCreation)
{
    struct Case
    {
        const char *name;
        std::function<void(RecordingEmbedder &)> setup;
    };
    const std::vector<Case> cases = {
        {"no engine", [](RecordingEmbedder &e) { e.failEngine = true; }},
        {"no controller", [](RecordingEmbedder &e) { e.failController = true; }},
        {"no view", [](RecordingEmbedder &e) { e.noView = true; }},
    };
    for (const auto &c : cases) {
        Made m(c.setup);
        EXPECT_FALSE(m.created) << c.name;
        const auto &calls = m.embedder.calls;
        // Whichever step fails, creation ends before the plug-ins are registered and before the
        // messenger is fetched.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "messenger"), 0) << c.name;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "entry A"), 0) << c.name;
    }
}

TEST(HostWindow, DefaultPluginList)
{
    const PluginList &plugins = defaultPlugins();
    ASSERT_EQ(plugins.size(), 12u);
    EXPECT_STREQ(plugins[8].name, "ZomlyFxPluginCApi");
    EXPECT_NE(plugins[8].entry, nullptr);
    EXPECT_STREQ(plugins[6].name, "ZomlyWebRtcPlugin");
    // A set drops duplicates, so a size of 12 at the end proves that the 12 names all differ.
    std::set<std::string> names;
    for (size_t i = 0; i < plugins.size(); ++i) {
        names.insert(plugins[i].name);
        if (i != 8) {
            EXPECT_EQ(plugins[i].entry, nullptr) << plugins[i].name << " is not part of this build";
        }
    }
    EXPECT_EQ(names.size(), 12u);

    // Every registrar is asked for once, in the list's order.
    RecordingEmbedder e;
    RegisterPlugins(e, RecordingEmbedder::engineRef());
    ASSERT_EQ(e.calls.size(), 12u);
    for (size_t i = 0; i < plugins.size(); ++i)
        EXPECT_EQ(e.calls[i], std::string("registrar ") + plugins[i].name);
}

TEST(HostWindow, DelegatesSeeMessagesFirst)
{
    Made m([](RecordingEmbedder &e) { e.handled = {WM_FONTCHANGE, WM_CLOSE}; });
    ASSERT_TRUE(m.created);
    m.embedder.calls.clear();
    NativeWindow *w = m.window->GetHandle();
    w->send(WM_FONTCHANGE);
    EXPECT_TRUE(m.embedder.calls.empty());
    w->send(WM_CLOSE);
    EXPECT_EQ(m.window->GetHandle(), w) << "a handled close does not destroy the window";

    // The same message now reaches the host's own handling, which shows that the silence before
    // came from the delegate's claim.
    m.embedder.handled.clear();
    w->send(WM_FONTCHANGE);
    EXPECT_EQ(m.embedder.calls, std::vector<std::string>{"reloadSystemFonts"});
}

TEST(HostWindow, ClosingShutsTheEngineDownOnce)
{
    Made m;
    ASSERT_TRUE(m.created);
    m.embedder.frame();
    m.embedder.calls.clear();
    // Kept because GetHandle turns null on closing, while the native object is still used
    // afterwards.
    NativeWindow *w = m.window->GetHandle();
    w->close();
    EXPECT_EQ(m.window->GetHandle(), nullptr);
    EXPECT_FALSE(m.window->hasChannel());
    EXPECT_EQ(m.embedder.calls, std::vector<std::string>{"destroyViewController"});
    // The destroyed window's late messages go to the default procedure.
    EXPECT_EQ(Win32Window::WndProc(w, WM_COMMAND, makeWParam(menuAbout, 0), 0), 0);
    // Destroying the host object after its window has closed must not destroy the view controller
    // a second time.
    m.window.reset();
    EXPECT_EQ(m.embedder.calls, std::vector<std::string>{"destroyViewController"});
}

TEST(HostEntry, ExitCodes)
{
    const char *argv[] = {"Zomly", "--x"};
    {
        // Has its own scope because a recorder's destructor clears the shared list pointer. If it
        // ended later, the second recorder's entries would write through null.
        RecordingEmbedder e;
        e.failEngine = true;
        EXPECT_EQ(runHost(2, argv, e, twoPlugins), 1);
    }
    RecordingEmbedder e;
    // Close the window once it is up: the loop ends and the host returns 0.
    QTimer::singleShot(0, [&e] {
        // The timer fires in the loop that runHost starts, after the window was created, so the
        // callback is set by then.
        e.frame();
        // The owner check skips native windows that are already detached from their host object.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *n = dynamic_cast<NativeWindow *>(w); n && n->owner())
                n->close();
    });
    EXPECT_EQ(runHost(2, argv, e, twoPlugins), 0);
    EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), "destroyViewController"), 1);
}
