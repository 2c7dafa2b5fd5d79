// The host window on the real engine, with a small application of the test's own on the other side.
#include "Fakes.h"
#include "HostWindow.h"
#include "Messages.h"

#include "support/TestUtil.h"

#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>

#include <QMenuBar>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace host;
using namespace engine;

namespace {

// Holds copies, because the handler gets the call by reference and the tests look at it after the
// handler has returned.
struct Call
{
    std::string method;
    EncodableValue arguments;
};

// Sets up both ends for each test: the window is the host side, while app and menu are the
// application side. Calls from the host land in received, and ask sends calls the other way.
class HostOnEngine : public ::testing::Test
{
protected:
    hosttest::TestAppEmbedder embedder;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<BinaryMessenger> app;
    std::unique_ptr<MethodChannel> menu;
    std::vector<Call> received;

    void SetUp() override
    {
        window = std::make_unique<HostWindow>(projectSettingsFor("data"), embedder);
        // Has to come before the messenger is wrapped, since testApp fills g_appMessenger when the
        // engine runs it.
        ASSERT_TRUE(window->Create(QStringLiteral("Zomly"), {10, 10}, {1280, 720}));
        app = std::make_unique<BinaryMessenger>(hosttest::g_appMessenger);
        menu = std::make_unique<MethodChannel>(app.get(), "zomly/menu");
        menu->setMethodCallHandler([this](const MethodCall &c, std::unique_ptr<MethodResult> r) {
            received.push_back({c.method, c.arguments});
            r->success();
        });
    }

    void TearDown() override
    {
        // The channel goes before the messenger it was built on, and both go before the window,
        // whose end shuts the engine down.
        menu.reset();
        app.reset();
        window.reset();
    }

    // Turns the asynchronous reply into a return value by running the event loop until the
    // callback has filled got. After 5 seconds without a reply it records a failure and returns a
    // default response, so the calling test carries on.
    MethodResponse ask(const std::string &method, const EncodableValue &args)
    {
        std::optional<MethodResponse> got;
        menu->invokeMethod(method, args, [&](const MethodResponse &r) { got = r; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 5000));
        return got.value_or(MethodResponse{});
    }

    // The menu's title comes first, then the items in menu order.
    QStringList texts() const
    {
        QMenu *help = window->helpMenu();
        QStringList t{help->title()};
        for (QAction *a : help->actions())
            t << a->text();
        return t;
    }

    // Finds an item by the id stored in its data and not by its text, so it does not depend on the
    // labels in use. Null when no item has the id.
    QAction *item(uint16_t id) const
    {
        for (QAction *a : window->helpMenu()->actions())
            if (a->data().toInt() == id)
                return a;
        return nullptr;
    }
};

} // namespace

TEST_F(HostOnEngine, ShownByTheFirstFrame)
{
    // Checked before the event loop is run by the test, so the first frame has not yet shown the
    // window.
    EXPECT_FALSE(window->GetHandle()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return window->GetHandle()->isVisible(); }, 5000));
    EXPECT_EQ(window->GetHandle()->menuBar()->actions().size(), 1);
}

TEST_F(HostOnEngine, InitialTextsAndLabels)
{
    EXPECT_EQ(texts(), (QStringList{"A&juda", "&Sobre o Zomly", "&Verificar se há atualizações..."}));
    // The texts alone would not show that the first item carries the about id.
    EXPECT_EQ(item(menuAbout), window->helpMenu()->actions().value(0));

    // Empty, non-text and missing values change nothing; a list is no map. Both still answer success.
    auto r = ask("labels", EncodableMap{{"help", ""}, {"about", int32_t(3)}});
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(r.value.isNull());
    r = ask("labels", EncodableList{"Help", "About"});
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(texts(), (QStringList{"A&juda", "&Sobre o Zomly", "&Verificar se há atualizações..."}));

    r = ask("labels", EncodableMap{{"help", "Help"}, {"about", "About Zomly"}, {"check", "Check for updates..."}});
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(texts(), (QStringList{"Help", "About Zomly", "Check for updates..."}));

    // Bytes that are not UTF-8 are taken leniently, not refused.
    ask("labels", EncodableMap{{"help", std::string("Aj\xff")}});
    // Compares just the readable start, leaving open what takes the place of the bad byte.
    EXPECT_TRUE(window->helpMenu()->title().startsWith("Aj"));

    EXPECT_EQ(ask("open", EncodableValue()).kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(HostOnEngine, ChoosingAnItemSendsItsCallOnce)
{
    item(menuAbout)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }, 5000));
    // Leaves time for a second copy of the call to arrive. Without the wait, the count could be
    // read while a duplicate was still on its way.
    QTest::qWait(20);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "about");
    EXPECT_TRUE(received[0].arguments.isNull());

    item(menuCheckUpdates)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received[1].method, "checkUpdates");

    // Accelerator-style commands with the same ids are not menu choices.
    window->GetHandle()->send(WM_COMMAND, makeWParam(menuAbout, 1), 0);
    // Here the second part is zero, as for a menu choice, but the id 40003 leads to no call. The
    // message before it had the about id with a 1 in that place.
    window->GetHandle()->send(WM_COMMAND, makeWParam(40003, 0), 0);
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(HostOnEngine, AHandledMessageNeverReachesTheMenu)
{
    ZomlyEngineRef engine = embedder.engineOf(window->viewController());
    auto *registrar = PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(engine, "swallow"));
    // Claims WM_COMMAND by returning 0 and passes the rest on with nullopt. A menu choice travels
    // through the window procedure as WM_COMMAND, so claiming it there keeps the choice from
    // becoming a channel call.
    registrar->registerTopLevelWindowProcDelegate([](ZomlyWindowHandle, uint32_t m, uint64_t, int64_t) {
        return m == WM_COMMAND ? std::optional<int64_t>(0) : std::nullopt;
    });
    item(menuAbout)->trigger();
    // A fixed wait, because there is no event to wait for when the expected outcome is that
    // nothing arrives.
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
}

TEST_F(HostOnEngine, WindowMessagesPostedFromAnotherThread)
{
    ZomlyEngineRef engine = embedder.engineOf(window->viewController());
    auto *registrar = PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(engine, "watcher"));
    // Filled without a lock, which relies on the delegate running on the GUI thread. The thread
    // kept with each message proves that further down.
    std::vector<std::pair<uint32_t, QThread *>> seen;
    registrar->registerTopLevelWindowProcDelegate([&](ZomlyWindowHandle, uint32_t m, uint64_t, int64_t) {
        // Leaves out the ordinary window messages. 0x85F1 lies above WM_APP, so it would be
        // recorded here if it got past the effects plug-in.
        if (m >= WM_APP)
            seen.push_back({m, QThread::currentThread()});
        return std::nullopt;
    });
    std::vector<Call> fx;
    MethodChannel fxChannel(app.get(), "zomly/fx");
    fxChannel.setMethodCallHandler([&](const MethodCall &c, std::unique_ptr<MethodResult> r) {
        fx.push_back({c.method, c.arguments});
        r->success();
    });

    // The root of the view is the host window, as a plug-in finds it.
    const ZomlyWindowHandle root = rootWindow(registrar->viewWindow());
    ASSERT_EQ(ZomlyWindowGetWidget(root), window->GetHandle());
    std::thread poster([root] {
        postWindowMessage(root, WM_APP + 1, 0, 0);
        postWindowMessage(root, 0x85F1, 0, 0); // swallowed by the effects plug-in, no call
        postWindowMessage(root, 0x85F1, 1, 0);
    });
    // All three messages are posted once the thread has ended, so the wait below is for delivery
    // alone.
    poster.join();
    ASSERT_TRUE(test::waitUntil([&] { return !fx.empty(); }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(seen.size(), 1u) << "0x85F1 is handled by the effects plug-in before later delegates";
    EXPECT_EQ(seen[0].first, WM_APP + 1);
    EXPECT_EQ(seen[0].second, QCoreApplication::instance()->thread());
    // Two 0x85F1 messages were posted but one call came out: the one with 1 as its first value
    // made it, the one with 0 did not.
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].method, "slow");
    EXPECT_TRUE(fx[0].arguments == (EncodableMap{{"step", "smooth"}}));
}

TEST_F(HostOnEngine, ClosingDeletesThePlugins)
{
    ZomlyEngineRef engine = embedder.engineOf(window->viewController());
    struct Flag : Plugin
    {
        bool *deleted;
        explicit Flag(bool *d) : deleted(d) {}
        // Writes to a local of the test, so the plug-in has to be gone before the test returns.
        // Closing the window takes care of that.
        ~Flag() override { *deleted = true; }
    };
    bool deleted = false;
    PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(engine, "flag"))->addPlugin(std::make_unique<Flag>(&deleted));
    window->GetHandle()->close();
    // Read straight after close, with no event loop turn between, so the plug-ins must be deleted
    // during the close itself.
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(window->hasChannel());
}

// The real effects plug-in answers on its channel and finds the media engine among the loaded libraries.
TEST_F(HostOnEngine, EffectsPluginAnswersOnItsChannel)
{
    MethodChannel fx(app.get(), "zomly/fx");
    // Works like the fixture's ask, but on the effects channel, since the fixture's own sends on
    // the menu channel.
    auto ask = [&](const std::string &method, const EncodableValue &args) {
        std::optional<MethodResponse> got;
        fx.invokeMethod(method, args, [&](const MethodResponse &r) { got = r; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 5000));
        return got.value_or(MethodResponse{});
    };
    // No such track in the engine: refused; a malformed call still succeeds; an unknown one is not implemented.
    MethodResponse r = ask("attach", EncodableMap{{"trackId", "no-such-track"}});
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    // A refusal is a successful reply that holds false, not an error reply.
    EXPECT_TRUE(r.value == EncodableValue(false));
    // An integer where the other call passes a map stands for the malformed call.
    r = ask("set", EncodableValue(int32_t(3)));
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(ask("nope", EncodableValue()).kind, MethodResponse::Kind::NotImplemented);
}
