// The live peers and their REST signalling against the stand-in service and its media server.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "component/FxVideo.h"
#include "util/Api.h"
#include "util/LiveLook.h"
#include "util/LiveMedia.h"

#include "main.h"

#include <engine/EngineApi.h>
#include <engine/MethodChannel.h>
#include <engine/WindowMessage.h>

#include <QJsonArray>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

using namespace media;

extern "C" void ZomlyFxPluginCApiRegisterWithRegistrar(ZomlyPluginRegistrarRef registrar);

namespace {

// The loopback setting and the device provider are set once for the suite, while the service is
// renewed before each test. Two tests use live 9001 and both expect exactly one logged watch,
// which holds only if the log starts empty.
class LiveMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Engine::setLoopbackOnly(true);
        MediaDevices::instance().setProvider(new TestDeviceProvider);
    }
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp before Api::init, and gtest then skips the test body.
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        Api::init();
    }
    // i counts the logged requests to that path from 0, so body(path, 1) is the second one. Past
    // the end QJsonArray gives an undefined value and the chain ends in an empty string, not a
    // crash.
    static QString body(const QString &path, int i = 0) { return StandIn::shared().log(path).at(i).toObject().value("body").toString(); }
};

// Turns an ApiException into one string of message, action and status, as in "Esta live não existe
// mais.|#MSG|404"; an empty string means that nothing was thrown. The task is taken by value so
// that the coroutine's own frame owns it while suspended. Other exception types pass through to
// the awaiting test.
QCoro::Task<QString> errorOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        co_return QString("%1|%2|%3").arg(e.message, e.action).arg(e.status);
    }
    co_return QString();
}

// A seat covered by an opaque sheet is not painted: its view stops asking for pictures, so that its renderer
// only counts frames, and asks again as soon as it is painted.
TEST_F(LiveMediaTest, AViewTheScreenCoversStopsAskingForPicturesUntilItIsPaintedAgain)
{
    auto stream = MediaDevices::instance().getUserMedia({{"video", QVariantMap{{"width", 320}, {"height", 240}}}});
    VideoRenderer renderer;
    renderer.setSource(stream);
    // Declared after the renderer, so it is destroyed first and takes its child widgets along
    // while the renderer they point to still exists.
    QWidget root;
    root.resize(300, 300);
    auto *video = new FxVideo(&renderer, QStringLiteral("cover"), false, &root);
    video->setGeometry(20, 20, 120, 120);
    auto *sheet = new QWidget(&root);
    // A plain child widget paints no background of its own; without this the sheet would be
    // see-through and the seat would not count as covered.
    sheet->setAutoFillBackground(true);
    sheet->setGeometry(0, 0, 300, 300);
    // Hidden explicitly before root.show(), which would otherwise show the sheet together with the
    // other children.
    sheet->hide();
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return video->filteredCount() >= 3; }, 10000)) << "painted pictures first";
    EXPECT_FALSE(video->covered());

    sheet->show();
    sheet->raise();
    ASSERT_TRUE(test::waitUntil([&] { return video->covered(); }, 5000));
    // The last request for a picture keeps counting for kAskedKeepsMs, so wanted() turns false
    // only after that time; the 2 seconds on top are slack.
    EXPECT_TRUE(test::waitUntil([&] { return !renderer.wanted(); }, int(VideoRenderer::kAskedKeepsMs) + 2000))
        << "nobody shows the picture: nothing to convert";
    // Taken while nothing is painted, so reaching drawn + 3 further down proves pictures painted
    // after the sheet went away.
    const int drawn = video->filteredCount();
    const quint64 counted = renderer.frames();
    QTest::qWait(500);
    EXPECT_GT(renderer.frames(), counted + 3) << "frames are still counted";

    sheet->hide();
    EXPECT_TRUE(test::waitUntil([&] { return !video->covered() && renderer.wanted(); }, 5000));
    EXPECT_TRUE(test::waitUntil([&] { return video->filteredCount() >= drawn + 3; }, 10000)) << "moving pictures again";
    renderer.setSource(nullptr);
    stream->release();
}

// The same live is published twice so that the second call has to replace the first: two requests
// are logged, and the later limit of 1200 is the one in force. The test then follows one viewer
// from its first picture to the loss of the media server.
TEST_F(LiveMediaTest, PublishTwiceViewerGetsPictureAndToneThenTrouble)
{
    LivePublisher pub;
    // A count and not a flag, so that a failure reported twice would show up too.
    int failed = 0;
    pub.onFailed = [&] { ++failed; };
    test::await(pub.openCamera());
    ASSERT_TRUE(pub.hasVideo());
    test::await(pub.publish("p1", QJsonArray(), 1000));
    test::await(pub.publish("p1", QJsonArray(), 1200));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(pub.kbps.value("full"), 1200);
    ASSERT_EQ(StandIn::shared().log("/live/p1/publish").size(), 2);
    const QString offer = body("/live/p1/publish", 1);
    EXPECT_LT(offer.indexOf("m=audio"), offer.indexOf("m=video"));
    EXPECT_TRUE(offer.contains("a=candidate:")); // posted once gathering completed
    // The initial encoding, then applyQuality's settings of "full".
    ASSERT_TRUE(pub.videoSender);
    const SendParameters p = pub.videoSender->parameters();
    // publish takes kbit/s while an encoding holds bit/s: 1200 becomes 1200000.
    EXPECT_EQ(p.encodings.at(0).maxBitrate, 1200000);
    EXPECT_EQ(p.encodings.at(0).maxFramerate, 30);
    EXPECT_EQ(p.degradationPreference, "maintain-resolution");
    EXPECT_EQ(pub.audioSender->parameters().encodings.size(), 0);

    LiveViewer viewer;
    int videos = 0, failures = 0;
    QList<bool> trouble;
    // The callbacks are set before watch, because reports can already come while it is being
    // awaited.
    viewer.onVideo = [&] { ++videos; };
    viewer.onFailed = [&] { ++failures; };
    viewer.onTrouble = [&](bool t) { trouble << t; };
    test::await(viewer.watch("p1"));
    EXPECT_TRUE(viewer.counted);
    ASSERT_TRUE(test::waitUntil([&] { return viewer.renderer->frames() >= 20; }, 20000));
    ASSERT_TRUE(viewer.builtStream);
    EXPECT_EQ(viewer.builtStream->label(), "zomly-live");
    ASSERT_EQ(viewer.builtStream->audioTracks().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return viewer.builtStream->audioTracks().first()->buffers() >= 20; }, 10000));
    EXPECT_EQ(videos, 1);
    // The default of true makes an empty list fail here: the viewer must have reported at least
    // once, and its first report must be that there is no trouble.
    EXPECT_EQ(trouble.value(0, true), false);
    // The viewer's level is optional; no value yet counts as 0, so the wait goes on until a tone
    // is measured.
    ASSERT_TRUE(test::waitUntil([&] { return test::await(viewer.audioLevel()).value_or(0) > 0.01; }, 5000));
    EXPECT_GT(test::await(pub.audioLevel()), 0.01);
    pub.setMic(false);
    EXPECT_EQ(test::await(pub.audioLevel()), 0.0);

    // The media server goes away: trouble, then failure, through the callbacks.
    StandIn::shared().control("POST", "media/kill");
    // Each peer finds its own connection dead on its own timer; the publisher can be the later one.
    EXPECT_TRUE(test::waitUntil([&] { return failures == 1 && failed == 1; }, 90000));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(trouble.contains(true));
    EXPECT_EQ(failed, 1); // the publisher's connection failed too
    test::await(viewer.dispose());
    test::await(pub.dispose());
}

TEST_F(LiveMediaTest, RefusedWatchesRaiseAndPostNoAnswer)
{
    StandIn::shared().control("POST", "media/config", QJsonObject{{"ghost", false}});
    LiveViewer viewer;
    EXPECT_EQ(test::await(errorOf(viewer.watch("9001", false, true))), "Não deu para entrar invisível nesta live.|#MSG|400");
    EXPECT_EQ(StandIn::shared().log("/live/9001/watch").size(), 1);
    EXPECT_EQ(body("/live/9001/watch"), "{\"ghost\":true}");
    // An answer may follow only an accepted watch, so a refusal must leave this log empty.
    EXPECT_TRUE(StandIn::shared().log("/live/9001/answer").isEmpty());

    LiveViewer unknown;
    EXPECT_EQ(test::await(errorOf(unknown.watch("no-such-live"))), "Esta live não existe mais.|#MSG|404");
    EXPECT_TRUE(StandIn::shared().log("/live/no-such-live/answer").isEmpty());
}

// Three viewers cover the three courses. A preview that enters is counted and posts a leave on
// dispose; a preview that never enters posts none; a plain watch is counted from the start, so
// enter has nothing to do and posts nothing. Each uses its own live id, which keeps the logs
// apart.
TEST_F(LiveMediaTest, PreviewEnterLeave)
{
    {
        LiveViewer viewer;
        test::await(viewer.watch("9001", true));
        EXPECT_FALSE(viewer.counted);
        ASSERT_TRUE(viewer.previewToken);
        const QString token = *viewer.previewToken;
        // The token ties the preview's answer to the later enter, so the same one must appear in
        // both bodies.
        EXPECT_TRUE(body("/live/9001/answer").contains(token));
        EXPECT_TRUE(test::await(viewer.enter()));
        EXPECT_TRUE(viewer.counted);
        EXPECT_FALSE(test::await(viewer.enter())); // nothing left to enter
        EXPECT_EQ(StandIn::shared().log("/live/9001/enter").size(), 1);
        EXPECT_TRUE(body("/live/9001/enter").contains(token));
        EXPECT_EQ(StandIn::shared().log("/live/9001/watch").size(), 1); // no new negotiation
        test::await(viewer.dispose());
        // The wait allows for a leave that is logged only after dispose has returned.
        ASSERT_TRUE(test::waitUntil([] { return StandIn::shared().log("/live/9001/leave").size() == 1; }, 5000));
    }
    {
        LiveViewer viewer;
        test::await(viewer.watch("9002", true));
        test::await(viewer.dispose());
        // There is no event to wait for when nothing should happen, so a stray leave gets 200 ms
        // to turn up before the log is read.
        QTest::qWait(200);
        EXPECT_TRUE(StandIn::shared().log("/live/9002/leave").isEmpty());
    }
    {
        LiveViewer viewer;
        test::await(viewer.watch("9003"));
        EXPECT_FALSE(test::await(viewer.enter()));
        EXPECT_TRUE(StandIn::shared().log("/live/9003/enter").isEmpty());
        test::await(viewer.dispose());
    }
}

TEST_F(LiveMediaTest, VideoFlowingRulesAndQualityChanges)
{
    LivePublisher pub;
    // Where there is nothing to judge, the answer is that video flows: here for want of a
    // connection, further down because the quality is "off".
    EXPECT_TRUE(test::await(pub.videoFlowing())); // no connection
    test::await(pub.openCamera());
    // Set before publish so that the first settings already follow it: of the 900 kbit/s given,
    // "quad" sends at most 300000 bit/s, at half the width and half the height.
    pub.quality = "quad";
    test::await(pub.publish("f1", QJsonArray(), 900));
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).maxBitrate, 300000);
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).scaleResolutionDownBy, 2.0);
    ASSERT_TRUE(test::waitUntil([&] { return pub.videoSender->framesEncoded() > 0; }, 20000));
    EXPECT_TRUE(test::await(pub.videoFlowing()));
    EXPECT_TRUE(pub.lastVideoCount);
    // videoFlowing compares the encoder's count with the one kept in lastVideoCount. Two calls
    // close together may fall between two frames, so this one is repeated until the count has
    // moved.
    ASSERT_TRUE(test::waitUntil([&] { return test::await(pub.videoFlowing()); }, 5000));
    // A camera that stops: the counters stand still.
    pub.videoTrack()->stop();
    // The pause lets frames already under way reach the encoder. The next call may still see the
    // count move, so its result is dropped and it serves as the new mark; the call after it must
    // find the count unchanged.
    QTest::qWait(300);
    (void)test::await(pub.videoFlowing());
    EXPECT_FALSE(test::await(pub.videoFlowing()));
    // "off" keeps the sender and its encoding, cut down to 30000 bit/s and one frame a second. The
    // stored count is dropped, so no old mark is left to compare with.
    test::await(pub.setQuality("off", pub.kbps));
    EXPECT_TRUE(test::await(pub.videoFlowing()));
    EXPECT_FALSE(pub.lastVideoCount);
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).maxBitrate, 30000);
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).maxFramerate, 1);
    test::await(pub.dispose());
    EXPECT_FALSE(pub.stream);
}

TEST_F(LiveMediaTest, MicAwayAndCameraSwitches)
{
    LivePublisher pub;
    test::await(pub.openCamera(false));
    EXPECT_FALSE(pub.video);
    pub.setCamera(true);
    EXPECT_FALSE(pub.video); // no camera in an audio-only capture
    auto mic = pub.stream->audioTracks().first();
    // Being away silences the microphone on top of the user's own switch. Coming back restores
    // that choice: a microphone that was on is on again, one turned off with setMic stays off.
    pub.setAway(true);
    EXPECT_FALSE(mic->enabled());
    pub.setAway(false);
    EXPECT_TRUE(mic->enabled());
    pub.setMic(false);
    pub.setAway(true);
    pub.setAway(false);
    EXPECT_FALSE(mic->enabled());
    test::await(pub.addCamera());
    EXPECT_TRUE(pub.hasVideo());
    test::await(pub.dispose());
}

} // namespace

namespace {

// Mean spread between the strongest and weakest colour channel over a grid of the picture: about 0 for
// grey, far above for colour bars.
double colourfulness(const QImage &img)
{
    // The -1 for a null picture keeps it apart from grey, whose result is about 0.
    if (img.isNull())
        return -1;
    double sum = 0;
    int n = 0;
    // For 320x240 the rows are 24, 48 and so on to 216 and the columns 20, 60 and so on to 300: 9
    // by 8, or 72 points, all inside the picture.
    for (int y = img.height() / 10; y < img.height(); y += img.height() / 10)
        for (int x = img.width() / 16; x < img.width(); x += img.width() / 8) {
            const QColor c = img.pixelColor(x, y);
            // A yellow of (191, 191, 0) adds 191, a grey of (128, 128, 128) adds 0.
            sum += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            ++n;
        }
    return n ? sum / n : -1;
}

// The engine with a view, the application's channels bound to it and the real effects plug-in registered
// through its registrar; window messages posted to the view's window reach the plug-ins' delegates as the
// host's window procedure hands them on.
class PluginHost : public QObject
{
public:
    // The order is fixed by what depends on what: the engine is made first, then the messenger and
    // the registrar are taken from it. The entry override returns 0 at once in place of the
    // application's own entry. The view's root widget comes last and is watched by eventFilter.
    PluginHost()
    {
        ZomlyEngineProperties p{};
        p.struct_size = sizeof p;
        p.entry_override = [](const ZomlyAppContext *) { return 0; };
        controller = ZomlyViewControllerCreate(360, 640, ZomlyEngineCreate(&p));
        engineRef = ZomlyViewControllerGetEngine(controller);
        ZomlyEntry::bindChannels(ZomlyEngineGetAppMessenger(engineRef));
        ZomlyFxPluginCApiRegisterWithRegistrar(ZomlyEngineGetRegistrarForPlugin(engineRef, "ZomlyFxPluginCApi"));
        root = static_cast<QWidget *>(ZomlyWindowGetWidget(ZomlyWindowGetRoot(ZomlyViewGetWindow(ZomlyViewControllerGetView(controller)))));
        if (root)
            root->installEventFilter(this);
    }
    // The filter goes first, so that no window message can be handed to a controller already
    // destroyed.
    ~PluginHost() override
    {
        if (root)
            root->removeEventFilter(this);
        ZomlyViewControllerDestroy(controller);
        ZomlyEntry::bindChannels(nullptr);
    }
    // Takes window messages alone and returns false for other events, so that Qt goes on handling
    // them. A message ends here with true; the result the plug-ins set is not used.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != engine::WindowMessageEvent::eventType())
            return false;
        auto *m = static_cast<engine::WindowMessageEvent *>(e);
        int64_t result = 0;
        ZomlyViewControllerHandleTopLevelWindowProc(controller, ZomlyWindowFromWidget(root), m->message, m->wparam,
                                                    m->lparam, &result);
        return true;
    }
    ZomlyViewControllerRef controller = nullptr;
    ZomlyEngineRef engineRef = nullptr;
    // Turns null by itself when the widget is deleted, so the check in the destructor holds even
    // if the window went first.
    QPointer<QWidget> root;
};

// The look with nothing on, the camera open and live as id, and a viewer watching it.
bool goLive(LivePublisher &pub, LiveViewer &viewer, const QString &id)
{
    // The look is one shared instance, so an earlier test may have left a filter on. load comes
    // first, so that whatever it brings in is overwritten by the neutral values after it.
    LiveLook &look = LiveLook::instance();
    test::await(look.load());
    look.filter = "none";
    look.sticker = "none";
    look.resetBeauty();
    test::await(pub.openCamera());
    // Reported by return value, because gtest's ASSERT macros work only in functions that return
    // void.
    if (!pub.hasVideo())
        return false;
    test::await(pub.publish(id, QJsonArray(), 1500));
    test::await(viewer.watch(id));
    return true;
}

// A few frames for the encoder's pipeline to carry a change through, then pred holds for the last one.
template<class Pred>
bool framesSettle(LiveViewer &viewer, Pred pred)
{
    const quint64 from = viewer.renderer->frames();
    // pred is not asked before 15 more frames have come: with 100 at the start, frame 115 is the
    // first that can pass. These viewers have no view attached, so pred's reading of lastFrame is
    // what asks the renderer for pictures.
    return test::waitUntil([&] { return viewer.renderer->frames() >= from + 15 && pred(viewer.renderer->lastFrame()); }, 20000);
}

} // namespace

TEST_F(LiveMediaTest, EffectsPluginDrawsTheLookIntoTheSentVideo)
{
    const Qt::HANDLE ui = QThread::currentThreadId();
    PluginHost host;
    ASSERT_TRUE(host.controller);
    ASSERT_TRUE(host.root);
    LiveLook &look = LiveLook::instance();
    LivePublisher pub;
    LiveViewer viewer;
    ASSERT_TRUE(goLive(pub, viewer, "fx1"));
    auto settled = [&](auto pred) {
        return framesSettle(viewer, [&](const QImage &img) { return pred(colourfulness(img)); });
    };
    ASSERT_TRUE(settled([](double c) { return c > 60; })) << "colour bars first";

    // Attached with nothing on: the frames pass as they are.
    EXPECT_TRUE(test::await(look.attach(pub.videoTrack())));
    look.filter = "bw";
    look.filterAmount = 1.0;
    test::await(look.apply());
    // The lower bound rejects the -1 of a null picture. Between 12 for grey and 60 for bars lies a
    // wide gap, so coding losses do not decide the outcome.
    EXPECT_TRUE(settled([](double c) { return c >= 0 && c < 12; })) << colourfulness(viewer.renderer->lastFrame());

    // compare leaves the chosen filter in place: switching it off brings the grey back without
    // another apply.
    test::await(look.compare(true));
    EXPECT_TRUE(settled([](double c) { return c > 60; })) << "compare shows the camera as it is";
    test::await(look.compare(false));
    EXPECT_TRUE(settled([](double c) { return c < 12; }));

    // Over budget with smoothing on: one "slow" reaches the application on the UI thread.
    std::vector<Qt::HANDLE> threads;
    QObject watch;
    QObject::connect(&look.slowNotice(), &LiveSlowNotice::changed, &watch, [&] { threads.push_back(QThread::currentThreadId()); });
    // Setting the notice may itself raise changed, so the list is cleared after this and counts
    // later changes alone.
    look.slowNotice().set(std::nullopt);
    threads.clear();
    {
        engine::BinaryMessenger app(ZomlyEngineGetAppMessenger(host.engineRef));
        engine::MethodChannel fx(&app, "zomly/fx");
        // A copy of the current look with smoothing on and a budget low enough to be exceeded. It
        // goes straight over the channel, so the LiveLook instance keeps its own values.
        engine::EncodableMap slowLook = look.toNative();
        slowLook[engine::EncodableValue("smooth")] = 0.5;
        slowLook[engine::EncodableValue("budget")] = 1.0;
        std::optional<engine::MethodResponse> set;
        fx.invokeMethod("set", slowLook, [&](const engine::MethodResponse &r) { set = r; });
        ASSERT_TRUE(test::waitUntil([&] { return set.has_value(); }, 5000));
        ASSERT_TRUE(test::waitUntil([&] { return look.slowNotice().value().has_value(); }, 30000));
        EXPECT_EQ(look.slowNotice().value().value_or(""), "smooth");
        // Long enough for the second step, which stays silent.
        const quint64 frames = pub.videoTrack()->buffers();
        test::waitUntil([&] { return pub.videoTrack()->buffers() >= frames + 100; }, 20000);
        QCoreApplication::processEvents();
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.empty() ? nullptr : threads.front(), ui);
    }

    // Detached: the picture goes back to what the camera gives.
    test::await(look.detach(pub.videoTrack()));
    EXPECT_TRUE(settled([](double c) { return c > 60; }));
    // The look outlives this test, so the filter is not left on for whoever uses it next.
    look.filter = "none";
    test::await(viewer.dispose());
    test::await(pub.dispose());
}

namespace {

// Whether the decoded picture is plainly green around a point given as fractions of its size.
bool greenAt(const QImage &img, double fx, double fy)
{
    if (img.isNull())
        return false;
    const QColor c = img.pixelColor(int(fx * img.width()), int(fy * img.height()));
    // Asks for bright green well clear of the other channels: (40, 220, 50) passes with a lead of
    // 170, while white fails with a lead of 0. Points must lie from 0 to below 1, since 1 would
    // address a column or row past the edge.
    return c.green() > 170 && c.green() - std::max(c.red(), c.blue()) > 110;
}

} // namespace

TEST_F(LiveMediaTest, ScreenSpriteSentOverTheChannelIsDrawnWherePlaced)
{
    // The portrait camera, so the sprite lands on a photo rather than on bars that may hold green.
    qputenv("ZOMLY_TEST_CAMERA", "portrait");
    // The variable is set just around this construction, so the provider that the guard below
    // creates is the ordinary one again.
    MediaDevices::instance().setProvider(new TestDeviceProvider);
    qunsetenv("ZOMLY_TEST_CAMERA");
    // Runs on an early return from an ASSERT too, and, being declared before the host and the
    // peers, after they are gone.
    auto restore = qScopeGuard([] { MediaDevices::instance().setProvider(new TestDeviceProvider); });
    PluginHost host;
    ASSERT_TRUE(host.controller);
    LiveLook &look = LiveLook::instance();
    LivePublisher pub;
    LiveViewer viewer;
    ASSERT_TRUE(goLive(pub, viewer, "fx2"));
    auto settled = [&](auto pred) { return framesSettle(viewer, pred); };
    ASSERT_TRUE(settled([](const QImage &img) { return !img.isNull() && img.height() > img.width(); })) << "portrait frames";
    // The spot must not be green beforehand, or the later check would prove nothing.
    EXPECT_FALSE(greenAt(viewer.renderer->lastFrame(), 0.25, 0.3));
    EXPECT_TRUE(test::await(look.attach(pub.videoTrack())));

    engine::BinaryMessenger app(ZomlyEngineGetAppMessenger(host.engineRef));
    engine::MethodChannel fx(&app, "zomly/fx");
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16 * 16; ++i)
        rgba.insert(rgba.end(), {0, 255, 0, 255});
    engine::EncodableMap sprite{{engine::EncodableValue("id"), engine::EncodableValue("probe")},
                                {engine::EncodableValue("w"), engine::EncodableValue(16)},
                                {engine::EncodableValue("h"), engine::EncodableValue(16)},
                                {engine::EncodableValue("rgba"), engine::EncodableValue(rgba)}};
    std::optional<engine::MethodResponse> sent;
    fx.invokeMethod("sprite", engine::EncodableValue(sprite), [&](const engine::MethodResponse &r) { sent = r; });
    // The reply is awaited before the look names "probe", so the picture has been taken in by the
    // time a row refers to it.
    ASSERT_TRUE(test::waitUntil([&] { return sent.has_value(); }, 5000));

    // A square a fifth of the picture wide, centred a quarter across and three tenths down.
    engine::EncodableMap row{{engine::EncodableValue("img"), engine::EncodableValue("probe")},
                             {engine::EncodableValue("anchor"), engine::EncodableValue("screen")},
                             {engine::EncodableValue("x"), engine::EncodableValue(0.25)},
                             {engine::EncodableValue("y"), engine::EncodableValue(0.3)},
                             {engine::EncodableValue("s"), engine::EncodableValue(0.2)}};
    engine::EncodableMap withSprite = look.toNative();
    withSprite[engine::EncodableValue("stickers")] = engine::EncodableList{engine::EncodableValue(row)};
    std::optional<engine::MethodResponse> set;
    fx.invokeMethod("set", engine::EncodableValue(withSprite), [&](const engine::MethodResponse &r) { set = r; });
    ASSERT_TRUE(test::waitUntil([&] { return set.has_value(); }, 5000));

    EXPECT_TRUE(settled([](const QImage &img) { return greenAt(img, 0.25, 0.3); })) << "drawn at its place";
    // One picture is kept for all the points, so they are judged on the same frame while new ones
    // keep coming.
    const QImage shown = viewer.renderer->lastFrame();
    QDir().mkpath(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/media"));
    shown.save(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/media/screen_sprite_viewer.png"));
    // Half the square is a tenth of the width, a sixteenth of the height (the picture is 9:16).
    const double inside[][2] = {{0.18, 0.3}, {0.32, 0.3}, {0.25, 0.26}, {0.25, 0.34}};
    // The square reaches from 0.15 to 0.35 across and from about 0.244 to 0.356 down. The points
    // keep a small distance from its edges, which coding blurs. The last two would turn green if
    // the sprite were mirrored or upside down.
    const double outside[][2] = {{0.12, 0.3}, {0.38, 0.3}, {0.25, 0.22}, {0.25, 0.38}, {0.75, 0.3}, {0.25, 0.7}};
    for (const auto &p : inside)
        EXPECT_TRUE(greenAt(shown, p[0], p[1])) << p[0] << "," << p[1];
    for (const auto &p : outside)
        EXPECT_FALSE(greenAt(shown, p[0], p[1])) << p[0] << "," << p[1];

    test::await(look.detach(pub.videoTrack()));
    EXPECT_TRUE(settled([](const QImage &img) { return !greenAt(img, 0.25, 0.3); })) << "gone after the detach";
    test::await(viewer.dispose());
    test::await(pub.dispose());
}
