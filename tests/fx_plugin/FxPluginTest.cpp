// The plug-in object over the real engine: channel calls from the application side, a fake media engine
// instance, the slow notice and the order of teardown.
#include <gtest/gtest.h>

#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>
#include <engine/PluginRegistrar.h>
#include <engine/WindowMessage.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "support/TestUtil.h"
#include "FxFakes.h"
#include "ZomlyFxPlugin.h"
#include "face/FaceDetector.h"

using namespace fx;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

namespace {

// SetUp reads this right after creating the controller and without waiting, so testEntry must have
// stored the messenger by the time ZomlyViewControllerCreate returns.
ZomlyMessengerRef g_appMessenger = nullptr;

int testEntry(const ZomlyAppContext *context)
{
    g_appMessenger = context->messenger;
    auto *view = static_cast<QWidget *>(context->view);
    if (view)
        view->layout()->addWidget(new QLabel(QStringLiteral("app"), view));
    return 0;
}

// Stands in for the media engine: it logs each attach and detach by track id and answers an attach
// with accept. It keeps no pointer to the processor, so a processor's lifetime in these tests
// depends on the plug-in alone.
struct FakeInstance : media::WebRtcSharedInstance
{
    bool accept = true;
    std::vector<std::string> log;
    // Optional second log for detaches. Pointed at the fixture's log, it puts detaches and
    // processor destructions into one sequence, so their relative order can be compared.
    std::vector<std::string> *shared = nullptr;
    bool AttachVideoProcessor(const std::string &id, media::RTCVideoProcessor *p) override
    {
        log.push_back("attach " + id);
        EXPECT_NE(p, nullptr);
        return accept;
    }
    void DetachVideoProcessor(const std::string &id, media::RTCVideoProcessor *) override
    {
        log.push_back("detach " + id);
        if (shared)
            shared->push_back("detach " + id);
    }
};

// Null plays an engine that is not there although its accessor was found; tests switch it in the
// middle of a run.
FakeInstance *g_instance = nullptr;
int g_resolutions = 0;
int g_accessorCalls = 0;

media::WebRtcSharedInstance *fakeAccessor()
{
    ++g_accessorCalls;
    return g_instance;
}
WebRtcAccessor resolveFake()
{
    ++g_resolutions;
    return fakeAccessor;
}
WebRtcAccessor resolveNothing()
{
    ++g_resolutions;
    return nullptr;
}

using fxtest::NoFaces;

// A real processor that reports its own end. The destructor writes through log_, so the log must
// outlive the processor.
class CountedProcessor : public FxVideoProcessor
{
public:
    CountedProcessor(FxSharedState *s, std::vector<std::string> *log, std::string name)
        : FxVideoProcessor(s, options()), log_(log), name_(std::move(name))
    {
    }
    ~CountedProcessor() override { log_->push_back("destroyed " + name_); }
    static FxProcessorOptions options()
    {
        FxProcessorOptions o;
        // The detector always answers with an empty list, so no test here depends on face
        // detection.
        o.detector = [] { return std::make_unique<NoFaces>(); };
        return o;
    }

private:
    std::vector<std::string> *log_;
    std::string name_;
};

// Catches the window messages that reach the view's top-level window.
class MessageCatcher : public QObject
{
public:
    std::vector<std::pair<uint32_t, uint64_t>> seen;
    // Returning false lets the event go on to its receiver; the catcher only watches.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == engine::WindowMessageEvent::eventType()) {
            auto *m = static_cast<engine::WindowMessageEvent *>(e);
            seen.emplace_back(m->message, m->wparam);
        }
        return false;
    }
};

class FxPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = std::make_unique<FakeInstance>();
        g_instance = fake.get();
        g_resolutions = 0;
        g_accessorCalls = 0;
        // The lookup keeps its first answer for the whole process, so it is reset for each test
        // before the plug-in can ask for the engine.
        ResetWebRtcLookupForTesting(resolveFake);
        ZomlyEngineProperties p{};
        p.struct_size = sizeof p;
        p.entry_override = testEntry;
        controller = ZomlyViewControllerCreate(640, 480, ZomlyEngineCreate(&p));
        ASSERT_TRUE(controller);
        engineRef = ZomlyViewControllerGetEngine(controller);
        registrar = engine::PluginRegistrar::forRef(ZomlyEngineGetRegistrarForPlugin(engineRef, "ZomlyFxPluginCApi"));
        // The application's end of the channel uses the messenger captured by testEntry, while the
        // plug-in's end uses the registrar's. Both carry the same channel name, so calls cross the
        // real engine between them.
        app = std::make_unique<engine::BinaryMessenger>(g_appMessenger);
        appSide = std::make_unique<engine::MethodChannel>(app.get(), "zomly/fx");
        appSide->setMethodCallHandler([this](const engine::MethodCall &c, std::unique_ptr<engine::MethodResult> r) {
            // Arguments must equal the map with step smooth exactly; anything else is logged as
            // "slow ?" and fails the comparison in the slow notice test.
            slows.push_back(c.method + " " + (c.arguments == EncodableValue(EncodableMap{{"step", "smooth"}}) ? "smooth" : "?"));
            r->success();
        });
        auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), "zomly/fx");
        // Processors are named in the order they are made, p1, p2 and so on, and made counts also
        // those the engine then refuses.
        auto owned = std::make_unique<ZomlyFxPlugin>(registrar, std::move(channel), [this](FxSharedState *s) {
            return std::make_unique<CountedProcessor>(s, &log, "p" + std::to_string(++made));
        });
        // The raw pointer is taken before ownership moves to the registrar; it may be used only
        // until the controller is destroyed.
        plugin = owned.get();
        registrar->addPlugin(std::move(owned));
    }
    void TearDown() override
    {
        appSide.reset();
        // Null when SetUp failed early or the test already called shutDown, which keeps the
        // controller from being destroyed twice.
        if (controller)
            ZomlyViewControllerDestroy(controller);
        // The fake dies with the fixture, so the global pointer to it is cleared here.
        g_instance = nullptr;
        ResetWebRtcLookupForTesting(nullptr);
    }
    // Runs the teardown inside the test body, so that the log can still be examined afterwards.
    // Clearing controller makes TearDown skip its own destruction.
    void shutDown()
    {
        appSide.reset();
        ZomlyViewControllerDestroy(controller);
        controller = nullptr;
        plugin = nullptr;
    }

    // The answer may arrive after invokeMethod returns, so this waits up to five seconds for it.
    // Without one the result stays empty, which isSuccess counts as a failure.
    std::optional<MethodResponse> call(const std::string &method, const EncodableValue &args = {})
    {
        std::optional<MethodResponse> got;
        appSide->invokeMethod(method, args, [&](const MethodResponse &r) { got = r; });
        test::waitUntil([&] { return got.has_value(); }, 5000);
        return got;
    }
    static EncodableValue track(const std::string &id) { return EncodableMap{{"trackId", id}}; }

    std::unique_ptr<FakeInstance> fake;
    ZomlyViewControllerRef controller = nullptr;
    ZomlyEngineRef engineRef = nullptr;
    engine::PluginRegistrar *registrar = nullptr;
    std::unique_ptr<engine::BinaryMessenger> app;
    std::unique_ptr<engine::MethodChannel> appSide;
    ZomlyFxPlugin *plugin = nullptr;
    std::vector<std::string> log, slows;
    int made = 0;
};

// False as well for no answer, for an error and for a method that is not implemented. An empty
// EncodableValue as the expected value means success without a result.
bool isSuccess(const std::optional<MethodResponse> &r, const EncodableValue &value)
{
    return r && r->kind == MethodResponse::Kind::Success && r->value == value;
}

} // namespace

TEST_F(FxPluginTest, AttachAndDetachFollowTheTrackMap)
{
    EXPECT_TRUE(isSuccess(call("attach", track("a")), true));
    EXPECT_TRUE(isSuccess(call("attach", track("a")), true));
    EXPECT_EQ(plugin->TrackIds(), std::vector<std::string>{"a"});
    EXPECT_EQ(fake->log, std::vector<std::string>{"attach a"}) << "the second attach keeps the first processor";
    EXPECT_NE(plugin->RootWindow(), 0u);

    EXPECT_TRUE(isSuccess(call("detach", track("a")), EncodableValue()));
    // The engine was there to take the detach, so the processor is destroyed within the call.
    EXPECT_EQ(log, std::vector<std::string>{"destroyed p1"});
    EXPECT_TRUE(isSuccess(call("attach", track("a")), true));
    EXPECT_EQ(made, 2) << "a new attach after detach makes a new processor";

    // Never attached: success, and the engine is not asked.
    fake->log.clear();
    EXPECT_TRUE(isSuccess(call("detach", track("zz")), EncodableValue()));
    EXPECT_TRUE(fake->log.empty());

    // Empty id: false before any processor is made.
    EXPECT_TRUE(isSuccess(call("attach", track("")), false));
    EXPECT_TRUE(isSuccess(call("attach", EncodableValue()), false));
    EXPECT_EQ(made, 2);

    // Refused by the engine: false, and the processor is gone at once.
    fake->accept = false;
    // Two processors were made so far, so this attach makes p3, offers it to the engine and drops
    // it on refusal. Track a, held by p2, stays in the map.
    EXPECT_TRUE(isSuccess(call("attach", track("b")), false));
    EXPECT_EQ(log.back(), "destroyed p3");
    EXPECT_EQ(plugin->TrackIds(), std::vector<std::string>{"a"});
}

TEST_F(FxPluginTest, WithoutTheEngineAttachIsFalseAndDetachKeepsTheProcessorAlive)
{
    EXPECT_TRUE(isSuccess(call("attach", track("a")), true));
    g_instance = nullptr;
    EXPECT_TRUE(isSuccess(call("attach", track("b")), false));
    // Still 1: the missing engine is noticed before a processor for b is made.
    EXPECT_EQ(made, 1);
    // The engine could not confirm the detach: the processor must outlive any late frame.
    EXPECT_TRUE(isSuccess(call("detach", track("a")), EncodableValue()));
    // The track has left the map, yet p1 has not logged its destruction.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(plugin->TrackIds().empty());
}

TEST_F(FxPluginTest, TheAccessorIsResolvedOncePerProcessAndCalledEachTime)
{
    for (int i = 0; i < 3; ++i) {
        // Appended rather than "t" + to_string: GCC 12 warns falsely about the latter's insert.
        std::string id = "t";
        id += std::to_string(i);
        call("attach", track(id));
    }
    EXPECT_EQ(g_resolutions, 1);
    // One accessor call per attach is what lets the plug-in notice an engine that comes or goes,
    // although the accessor itself is looked up once.
    EXPECT_EQ(g_accessorCalls, 3);
    EXPECT_EQ(FindWebRtcSharedInstance(), fake.get());

    // Not found at the first look: never found afterwards.
    ResetWebRtcLookupForTesting(resolveNothing);
    g_resolutions = 0;
    EXPECT_EQ(FindWebRtcSharedInstance(), nullptr);
    EXPECT_TRUE(isSuccess(call("attach", track("x")), false));
    // The failed lookup is remembered too: the direct call and the attach together resolve only
    // once.
    EXPECT_EQ(g_resolutions, 1);
}

TEST_F(FxPluginTest, MalformedArgumentsAreAnsweredWithSuccess)
{
    // Three values that are no map, then a map whose known keys hold the wrong types or, for w, a
    // negative number.
    const EncodableValue odd[] = {EncodableValue(), EncodableValue(int32_t(5)), EncodableValue(std::string("x")),
                                  EncodableValue(EncodableMap{{"trackId", int32_t(3)}, {"on", std::string("yes")},
                                                              {"rgba", std::string("no")}, {"w", -1.0}})};
    // A non-map "set" keeps the current settings.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(isSuccess(call("set", odd[i]), EncodableValue()));
    // Null means that no look was ever set, which differs from a look with defaults.
    EXPECT_EQ(plugin->Shared().CurrentSettings(), nullptr);
    // The fourth value is a map, so here "set" does store settings, which the checks below rely
    // on.
    for (const char *method : {"set", "compare", "sprite", "detach"})
        for (const EncodableValue &v : odd)
            EXPECT_TRUE(isSuccess(call(method, v), EncodableValue())) << method;
    for (const EncodableValue &v : odd)
        EXPECT_TRUE(isSuccess(call("attach", v), false));
    // The text "yes" is not a boolean and does not switch the comparison on.
    EXPECT_FALSE(plugin->Shared().compare.load());
    ASSERT_TRUE(plugin->Shared().CurrentSettings()) << "a map of unknown keys is a look with defaults";
    EXPECT_FALSE(plugin->Shared().CurrentSettings()->IsActive());

    auto r = call("unknown");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::NotImplemented);

    EXPECT_TRUE(isSuccess(call("set", EncodableMap{{"smooth", 0.5}}), EncodableValue()));
    ASSERT_TRUE(plugin->Shared().CurrentSettings());
    EXPECT_FLOAT_EQ(plugin->Shared().CurrentSettings()->smooth, 0.5f);
    EXPECT_TRUE(isSuccess(call("compare", EncodableMap{{"on", true}}), EncodableValue()));
    EXPECT_TRUE(plugin->Shared().compare.load());
    // 4 x 4 pixels of four bytes each, 64 bytes, matching the w and h sent with them.
    std::vector<uint8_t> rgba(16 * 4, 255);
    call("sprite", EncodableMap{{"id", "makeup"}, {"w", int32_t(4)}, {"h", int32_t(4)}, {"rgba", rgba}});
    EXPECT_TRUE(plugin->Shared().sprites.HasMakeup());
}

TEST_F(FxPluginTest, SlowNoticeReachesTheApplicationOnlyForSmooth)
{
    // The window message handler: wParam 1 is one "slow", wParam 0 is swallowed without one.
    EXPECT_EQ(plugin->OnWindowMessage(0, kSlowNoticeMessage, 0, 0), std::optional<int64_t>(0));
    EXPECT_EQ(plugin->OnWindowMessage(0, kSlowNoticeMessage, 1, 0), std::optional<int64_t>(0));
    EXPECT_EQ(plugin->OnWindowMessage(0, 0x8000, 1, 0), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !slows.empty(); }, 5000));
    // Gives a wrongly sent second notice the chance to arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(slows, std::vector<std::string>{"slow smooth"});

    // Before any attach there is no root window: nothing is posted.
    MessageCatcher catcher;
    plugin->PostSlowNotice("smooth");
    call("attach", track("a"));
    QWidget *root = static_cast<QWidget *>(ZomlyWindowGetWidget(plugin->RootWindow()));
    ASSERT_NE(root, nullptr);
    root->installEventFilter(&catcher);
    // The step name is compared exactly, capitals included, so only the last of the three posts a
    // message.
    for (const char *step : {"Smooth", "bg", "smooth"})
        plugin->PostSlowNotice(step);
    ZomlyWindowPostMessage(plugin->RootWindow(), 0x8001, 7, 0); // arrives after everything posted before it
    ASSERT_TRUE(test::waitUntil([&] { return catcher.seen.size() >= 2; }, 5000));
    EXPECT_EQ(catcher.seen, (std::vector<std::pair<uint32_t, uint64_t>>{{kSlowNoticeMessage, 1}, {0x8001, 7}}));
    root->removeEventFilter(&catcher);
}

TEST_F(FxPluginTest, ShutdownDetachesInAscendingOrderThenDestroys)
{
    fake->shared = &log;
    call("attach", track("b"));
    call("attach", track("a"));
    shutDown();
    // Track b was attached first and is p1, a is p2. Detaching follows the ids, not the order of
    // attaching, and both detaches come before the first destruction, so the engine has let go of
    // every processor by then.
    EXPECT_EQ(log, (std::vector<std::string>{"detach a", "detach b", "destroyed p2", "destroyed p1"}));
}
