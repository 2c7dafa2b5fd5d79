/*
 * Runs the engine's C interface inside the test process, with testEntry taking the place of the
 * application. Creating a view controller starts the engine and runs the entry, which fills the
 * view and stores the application's messenger in a global. Tests then send messages between that
 * messenger and the platform's, or use registrars, window message delegates and frame callbacks.
 * The globals steering the entry must be set before the controller is created, and destroying the
 * controller also shuts its engine down.
 */
#include <engine/AppBinding.h>
#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>

#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// What the entry returns: anything but zero makes creating the view controller fail.
int g_entryResult = 0;
bool g_entryDrawsContent = true;
// Replaced on each start, so it belongs to the engine started last and is of use while that engine
// runs.
ZomlyMessengerRef g_appMessenger = nullptr;

// The entry runs while the view controller is being created. The label it adds gives the view
// something to draw, without which no frame is reported.
int testEntry(const ZomlyAppContext *context)
{
    g_appMessenger = context->messenger;
    auto *view = static_cast<QWidget *>(context->view);
    if (g_entryDrawsContent && view)
        view->layout()->addWidget(new QLabel(QStringLiteral("app"), view));
    return g_entryResult;
}

ZomlyEngineRef makeEngine(ZomlyAppEntry entry = testEntry)
{
    // Zeroed first, so that fields not set here reach the engine as null, with struct_size telling
    // the engine how large a structure it was given. The entry override means no application
    // library has to be loaded.
    ZomlyEngineProperties p{};
    p.struct_size = sizeof p;
    p.assets_path = "data/zomly_assets";
    p.icu_data_path = "data/icudtl.dat";
    p.entry_override = entry;
    return ZomlyEngineCreate(&p);
}

// Keeps one started engine for the length of a scope. The constructor resets the globals before
// starting, because the entry reads them at once. The destructor destroys just the controller,
// which takes the engine with it. A failed start leaves the controller null, which tests check
// first.
struct Running
{
    ZomlyViewControllerRef controller = nullptr;
    ZomlyEngineRef engine = nullptr;
    Running()
    {
        g_entryResult = 0;
        g_entryDrawsContent = true;
        controller = ZomlyViewControllerCreate(640, 480, makeEngine());
        engine = ZomlyViewControllerGetEngine(controller);
    }
    ~Running() { ZomlyViewControllerDestroy(controller); }
};

// Turns the asynchronous call into a plain one by running the event loop until the reply arrives.
// After five seconds without a reply the result is empty, which differs from a reply saying "not
// implemented".
std::optional<MethodResponse> call(const MethodChannel &channel, const std::string &method, const EncodableValue &args = {})
{
    std::optional<MethodResponse> got;
    channel.invokeMethod(method, args, [&](const MethodResponse &r) { got = r; });
    test::waitUntil([&] { return got.has_value(); }, 5000);
    return got;
}

// A plugin whose deletion leaves a trace. It writes to the log from its destructor, so the log has
// to outlive the engine that owns the plugin.
class Recorder : public Plugin
{
public:
    Recorder(std::vector<std::string> *log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~Recorder() override { m_log->push_back("deleted " + m_name); }

private:
    std::vector<std::string> *m_log;
    std::string m_name;
};

} // namespace

TEST(Engine, SettingsResolveAgainstTheExecutableFolder)
{
    ZomlyEngineRef engine = makeEngine();
    ASSERT_TRUE(engine);
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(QString::fromUtf8(ZomlyEngineGetIcuDataPath(engine)), dir + "/data/icudtl.dat");
    EXPECT_EQ(QString::fromUtf8(ZomlyEngineGetAssetsPath(engine)), dir + "/data/zomly_assets");
    ZomlyEngineDestroy(engine);

    // The application library comes from beside the executable, never from the working directory.
    QTemporaryDir cwd;
    // A loadable library is put where the relative path would lead from the working directory, so
    // a wrong lookup would succeed and be noticed.
    QDir(cwd.path()).mkpath("data");
    QFile::copy(QStringLiteral(ZOMLY_RUNTIME_LIBRARY), cwd.path() + "/data/app.so");
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    ZomlyEngineProperties p{};
    p.struct_size = sizeof p;
    p.aot_library_path = "data/app.so";
    p.entry_point = "ZomlyEngineCreate"; // an exported name: loading from the working directory would succeed
    EXPECT_EQ(ZomlyEngineCreate(&p), nullptr);
    // The working directory belongs to the whole process, so it is put back for the later tests
    // and before the temporary folder is removed.
    QDir::setCurrent(before);
}

TEST(Engine, MissingApplicationOrEntryFailsToStart)
{
    ZomlyEngineProperties p{};
    p.struct_size = sizeof p;
    p.aot_library_path = "/nonexistent/app.so";
    EXPECT_EQ(ZomlyEngineCreate(&p), nullptr);
    // A library without the entry.
    p.aot_library_path = ZOMLY_RUNTIME_LIBRARY;
    // The file itself can be loaded, as the next creation from the same path shows, so this
    // failure comes from the missing default entry.
    EXPECT_EQ(ZomlyEngineCreate(&p), nullptr);
    p.entry_point = "ZomlyEngineCreate"; // a named entry is looked up by that name
    ZomlyEngineRef named = ZomlyEngineCreate(&p);
    EXPECT_NE(named, nullptr);
    ZomlyEngineDestroy(named);

    // An engine with a valid entry still fails to start when that entry reports an error; this
    // shows in the controller and not in ZomlyEngineCreate.
    g_entryResult = 1;
    EXPECT_EQ(ZomlyViewControllerCreate(640, 480, makeEngine()), nullptr);
    g_entryResult = 0;
    EXPECT_EQ(ZomlyViewControllerCreate(640, 480, nullptr), nullptr);
}

TEST(Engine, MethodChannelsBetweenPlatformAndApplication)
{
    Running run;
    ASSERT_TRUE(run.controller);
    BinaryMessenger platform(ZomlyEngineGetMessenger(run.engine));
    // testEntry stored this messenger while Running was creating the controller, so it is read
    // after that. The two channels below meet because they share a name, one on each side.
    BinaryMessenger app(g_appMessenger);
    MethodChannel appSide(&app, "zomly/test");
    MethodChannel hostSide(&platform, "zomly/test");

    // Nobody listens yet: not implemented.
    auto r = call(hostSide, "ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::NotImplemented);

    // The handler owns the result object. Letting it go without an answer sends "not implemented",
    // so the caller is never left waiting.
    appSide.setMethodCallHandler([](const MethodCall &c, std::unique_ptr<MethodResult> result) {
        if (c.method == "echo")
            result->success(c.arguments);
        else if (c.method == "fail")
            result->error("E1", "falhou", int32_t(7));
        else if (c.method == "twice") {
            result->success(int32_t(1));
            result->success(int32_t(2)); // ignored: a result answers once
        }
        // anything else: dropped unanswered, which answers not implemented
    });
    r = call(hostSide, "echo", EncodableMap{{"f", std::vector<float>{1.5f}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(r->value == (EncodableMap{{"f", std::vector<float>{1.5f}}}));
    r = call(hostSide, "fail");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::Error);
    EXPECT_EQ(r->errorCode, "E1");
    EXPECT_TRUE(r->value == EncodableValue(int32_t(7)));
    r = call(hostSide, "twice");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->value == EncodableValue(int32_t(1)));
    r = call(hostSide, "other");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::NotImplemented);

    // Undecodable bytes reach the handler as an error reply, never as a call.
    std::optional<std::vector<uint8_t>> raw;
    // Sent through the messenger to get round the channel's encoding; 99 is not a known kind. The
    // optional tells a missing reply from an empty one, which would decode as "not implemented".
    platform.send("zomly/test", {99, 1, 2}, [&](const uint8_t *d, size_t n) { raw = std::vector<uint8_t>(d, d + n); });
    ASSERT_TRUE(test::waitUntil([&] { return raw.has_value(); }, 5000));
    auto env = StandardMethodCodec::instance().decodeResponseEnvelope(raw->data(), raw->size());
    ASSERT_TRUE(env);
    EXPECT_EQ(env->kind, MethodResponse::Kind::Error);

    // A channel that goes away takes its handler with it.
    {
        // The inner scope destroys the channel while its messenger lives on, so a call by that
        // name must find no handler.
        MethodChannel gone(&app, "zomly/gone");
        gone.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> res) { res->success(); });
    }
    MethodChannel toGone(&platform, "zomly/gone");
    r = call(toGone, "x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::NotImplemented);
}

TEST(Engine, RegistrarsOwnPluginsAndDeleteThemAtShutdown)
{
    // Declared outside the scope below, because the plugins write to it while the engine is
    // shutting down.
    std::vector<std::string> log;
    {
        Running run;
        ZomlyPluginRegistrarRef a = ZomlyEngineGetRegistrarForPlugin(run.engine, "A");
        // A name stands for one registrar: asking again returns the same one, and another name
        // gives another.
        EXPECT_EQ(ZomlyEngineGetRegistrarForPlugin(run.engine, "A"), a);
        ZomlyPluginRegistrarRef b = ZomlyEngineGetRegistrarForPlugin(run.engine, "B");
        EXPECT_NE(a, b);
        EXPECT_STREQ(ZomlyPluginRegistrarGetName(b), "B");
        PluginRegistrar::forRef(a)->addPlugin(std::make_unique<Recorder>(&log, "a"));
        PluginRegistrar::forRef(b)->addPlugin(std::make_unique<Recorder>(&log, "b"));
        EXPECT_NE(PluginRegistrar::forRef(a)->viewWindow(), 0u);
        EXPECT_TRUE(log.empty());
    }
    // Plugins go in the reverse of the order in which they were added, so a later one may still
    // rely on an earlier one while it is deleted.
    EXPECT_EQ(log, (std::vector<std::string>{"deleted b", "deleted a"}));
    EXPECT_EQ(ZomlyEngineGetRegistrarForPlugin(nullptr, "A"), nullptr);
}

TEST(Engine, DelegatesSeeMessagesInRegistrationOrder)
{
    Running run;
    std::vector<std::string> seen;
    auto *first = PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(run.engine, "first"));
    auto *second = PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(run.engine, "second"));
    // A returned value ends the search and nullopt passes the message on. Message 1 stops here
    // with 11; message 2 goes on to the second delegate, which answers 22. That makes three
    // entries in the list: first, first, second.
    int id = first->registerTopLevelWindowProcDelegate([&](ZomlyWindowHandle, uint32_t m, uint64_t, int64_t) {
        seen.push_back("first");
        return m == 1 ? std::optional<int64_t>(11) : std::nullopt;
    });
    second->registerTopLevelWindowProcDelegate([&](ZomlyWindowHandle, uint32_t, uint64_t, int64_t) {
        seen.push_back("second");
        return std::optional<int64_t>(22);
    });
    int64_t result = 0;
    EXPECT_TRUE(ZomlyViewControllerHandleTopLevelWindowProc(run.controller, 0, 1, 0, 0, &result));
    EXPECT_EQ(result, 11);
    EXPECT_TRUE(ZomlyViewControllerHandleTopLevelWindowProc(run.controller, 0, 2, 0, 0, &result));
    EXPECT_EQ(result, 22);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "second"}));
    // With the first delegate gone, message 1, which it used to claim, reaches the second.
    first->unregisterTopLevelWindowProcDelegate(id);
    seen.clear();
    ZomlyViewControllerHandleTopLevelWindowProc(run.controller, 0, 1, 0, 0, &result);
    EXPECT_EQ(seen, (std::vector<std::string>{"second"}));
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAFrame)
{
    int frames = 0;
    // A lambda without captures converts to the plain function pointer the C interface takes, so
    // the counter travels through the user pointer.
    auto count = [](void *user) { ++*static_cast<int *>(user); };
    {
        Running run;
        ZomlyEngineSetNextFrameCallback(run.engine, count, &frames);
        ZomlyViewControllerForceRedraw(run.controller);
        ASSERT_TRUE(test::waitUntil([&] { return frames == 1; }, 5000));
        // A second frame must not call back again. The wait gives a wrong second call time to
        // arrive before the count is checked.
        ZomlyViewControllerForceRedraw(run.controller);
        QTest::qWait(50);
        EXPECT_EQ(frames, 1);
    }
    // An application that draws nothing never produces the frame.
    g_entryDrawsContent = false;
    // Created by hand, since Running would set the drawing flag back to true before the entry
    // reads it. The flag can be restored right after, because the entry has run by then.
    ZomlyViewControllerRef controller = ZomlyViewControllerCreate(640, 480, makeEngine());
    g_entryDrawsContent = true;
    ASSERT_TRUE(controller);
    frames = 0;
    ZomlyEngineSetNextFrameCallback(ZomlyViewControllerGetEngine(controller), count, &frames);
    ZomlyViewControllerForceRedraw(controller);
    QTest::qWait(100);
    EXPECT_EQ(frames, 0);
    ZomlyViewControllerDestroy(controller);
}

TEST(Engine, StaleReferencesAfterShutdownAreHarmless)
{
    ZomlyMessengerRef platform;
    {
        Running run;
        platform = ZomlyEngineGetMessenger(run.engine);
        BinaryMessenger m(platform);
        MethodChannel pending(&m, "zomly/test");
        // The call is still unanswered when the engine goes, so shutdown has to deal with a
        // message under way.
        pending.invokeMethod("queued");
    }
    // The reference is still a usable argument after shutdown, and sending through it reports
    // false.
    EXPECT_FALSE(ZomlyMessengerSend(platform, "zomly/test", nullptr, 0, nullptr, nullptr));
    BinaryMessenger stale(platform);
    stale.setMessageHandler("x", [](const uint8_t *, size_t, BinaryReply) {});
    // Runs the event loop once more, so that anything left queued by the dead engine would be
    // delivered within this test.
    QTest::qWait(20);
}
