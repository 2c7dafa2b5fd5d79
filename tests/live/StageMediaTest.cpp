// A stage's media against the stand-in and its media server: the own seat (publish order, heartbeat on a
// hand-driven clock, republishing, switches, stopping midway), the guests' feeds and the battle previews.
#include "ManualTimers.h"
#include "component/Battle/BattleStage.h"
#include "component/Guests/GuestFeeds.h"
#include "component/Guests/GuestViews.h"
#include "component/Guests/GuestSelf.h"
#include "component/Guests/SpeakingWatch.h"
#include "support/ServiceApi.h"
#include "support/TestUtil.h"
#include "util/LiveMedia.h"
#include "util/Realtime.h"
#include "util/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

using namespace media;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// A record of live 9001 with Ana (id 1) on stage; `extra` is merged into her guest map.
GuestsState record(const char *layout, const char *extra = "{}")
{
    QJsonObject me = json(R"({"user":{"id":1,"nickname":"Ana"},"status":"ACTIVE","mic":true,"cam":true,"tier":"half"})");
    const QJsonObject more = json(extra);
    for (auto it = more.begin(); it != more.end(); ++it)
        me.insert(it.key(), it.value());
    QJsonObject r = json(R"({"liveId":"9001","kbps":{"full":900,"small":100}})");
    r.insert("layout", QString::fromUtf8(layout));
    r.insert("guests", QJsonArray{me});
    return GuestsState(r);
}

class StageMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Engine::setLoopbackOnly(true);
        MediaDevices::instance().setProvider(new TestDeviceProvider);
    }
    void SetUp() override
    {
        svc = test::freshService();
        ASSERT_TRUE(svc);
        Api::init();
        Api::securityToken = "demo-member-ana";
        Session::instance().user = json(R"({"id":1,"nickname":"Ana","username":"ana"})");
        // Ana holds a seat of live 9001, so that heartbeats find her there.
        svc->control("POST", "room/seat", QJsonObject{{"liveId", "9001"}, {"userId", 1}});
    }
    // A test picture and tone publishing as that live ("9002") or guest ("9001/guests/2").
    void demo(const QString &path) { svc->control("POST", "media/demo/" + path, QJsonObject{}); }
    void TearDown() override
    {
        Session::instance().user.reset();
        Api::securityToken.reset();
    }

    std::unique_ptr<GuestSelf> seat()
    {
        return std::make_unique<GuestSelf>(
            "9001", [this] { ++changes; }, [this](const std::optional<QString> &text) { ends << text.value_or("-"); });
    }
    // Bodies of PUT /live/9001/guests/media, compact.
    QStringList media()
    {
        QStringList out;
        for (const QJsonValue &v : svc->log("/live/9001/guests/media"))
            out << QString::fromUtf8(QJsonDocument(QJsonDocument::fromJson(v["body"].toString().toUtf8()).object())
                                         .toJson(QJsonDocument::Compact));
        return out;
    }
    QStringList paths()
    {
        QStringList out;
        for (const QJsonValue &v : svc->log())
            if (v["path"].toString().startsWith("/live/"))
                out << v["method"].toString() + " " + v["path"].toString();
        return out;
    }
    qsizetype beats() { return svc->log("/live/9001/guests/heartbeat").size(); }

    StandIn *svc = nullptr;
    int changes = 0;
    QStringList ends;
};

} // namespace

TEST_F(StageMediaTest, ATalkSeatOpensOnlyTheMicStartsSmallAndBeatsEveryTwentySeconds)
{
    ManualTimers timers;
    auto s = seat();
    test::await(s->start(record("TALK")));
    ASSERT_TRUE(s->started());
    EXPECT_FALSE(s->publisher()->hasVideo());
    EXPECT_EQ(s->publisher()->quality, "small");
    // The ICE servers first, then the publish (other requests of earlier tests may still land in between).
    const QStringList order = paths();
    EXPECT_EQ(order.count("GET /live/ice"), 1);
    EXPECT_EQ(order.count("POST /live/9001/guests/publish"), 1);
    EXPECT_LT(order.indexOf("GET /live/ice"), order.indexOf("POST /live/9001/guests/publish"));
    EXPECT_EQ(svc->log("/live/ice").at(0)["query"]["liveId"].toString(), "9001");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(beats(), 0);
    // A late leave of an earlier test's seat may have reached the service: Ana sits again.
    svc->control("POST", "room/seat", QJsonObject{{"liveId", "9001"}, {"userId", 1}});
    timers.advance(19999);
    EXPECT_EQ(beats(), 0);
    timers.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return beats() == 1; }));
    timers.advance(20000);
    ASSERT_TRUE(test::waitUntil([&] { return beats() == 2; }));

    // The streamer picks a video layout: the camera joins at the record's full rate, the tier follows.
    test::await(s->apply(record("SIDE")));
    EXPECT_TRUE(s->publisher()->hasVideo());
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 2);
    EXPECT_EQ(s->publisher()->quality, "half");
    s->stop();
}

TEST_F(StageMediaTest, AGuestWhoTurnedTheCameraOffIsNotGivenOneByAVideoLayout)
{
    auto s = seat();
    test::await(s->start(record("TALK")));
    test::await(s->apply(record("SIDE", R"({"ownCam":false,"cam":false})")));
    EXPECT_FALSE(s->publisher()->hasVideo());
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 1);
    s->stop();
}

TEST_F(StageMediaTest, AStopDuringAnyStepLeavesNoHeartbeatAndNoOpenDevice)
{
    // Where the stop comes: while the camera opens, while the ICE servers are asked, while publishing.
    const struct
    {
        const char *name;
        const char *slowPath;
    } cases[] = {{"camera", nullptr}, {"ice", "/live/ice"}, {"publish", "/live/9001/guests/publish"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        svc->reset();
        ManualTimers timers;
        if (c.slowPath)
            svc->scriptJson(c.slowPath == QStringLiteral("/live/ice") ? "GET" : "POST", c.slowPath, 500,
                            json(R"({"$error":{"msg":"x"}})"), 1500);
        auto s = seat();
        bool done = false;
        [](GuestSelf *seat, bool *done) -> QCoro::Task<void> {
            try {
                auto t = seat->start(record("SIDE"));
                co_await std::move(t);
            } catch (...) {
            }
            *done = true;
        }(s.get(), &done);
        if (c.slowPath) {
            ASSERT_TRUE(test::waitUntil([&] { return !svc->log(c.slowPath).isEmpty(); }));
        }
        s->stop();
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
        ASSERT_TRUE(test::waitUntil([&] { return !s->publisher()->stream; }));
        timers.advance(60000);
        QTest::qWait(200);
        EXPECT_EQ(beats(), 0);
        EXPECT_FALSE(s->started());
        EXPECT_FALSE(s->publisher()->stream);
        EXPECT_TRUE(ends.isEmpty());
    }
}

TEST_F(StageMediaTest, RepublishingTellsTheServiceAndEndsOnceAfterFiveFailures)
{
    ManualTimers timers;
    auto s = seat();
    test::await(s->start(record("SIDE")));
    svc->clearLog();

    // Success on the third try: waits of 2 and 4 s, then the service hears it is over.
    for (int i = 0; i < 2; ++i)
        svc->scriptJson("POST", "/live/9001/guests/publish", 500, json(R"({"$error":{"msg":"x"}})"));
    s->_republish();
    s->_republish(); // a second failure during the loop does nothing
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return timers.waits.size() == i; }, 15000)) << i;
        timers.advance(timers.waits.last());
    }
    ASSERT_TRUE(test::waitUntil([&] { return !s->republishing(); }, 15000));
    EXPECT_EQ(timers.waits, QList<int>({2000, 4000}));
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return media().size() == 2; }));
    EXPECT_EQ(media(), QStringList({R"({"reconnecting":true})", R"({"reconnecting":false})"}));
    EXPECT_TRUE(ends.isEmpty());

    // Five failures: the stay ends once with the internet text and nothing says it is over.
    timers.waits.clear();
    svc->clearLog();
    for (int i = 0; i < 5; ++i)
        svc->scriptJson("POST", "/live/9001/guests/publish", 500, json(R"({"$error":{"msg":"x"}})"));
    s->_republish();
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return timers.waits.size() == i; }, 15000)) << i;
        timers.advance(timers.waits.last());
    }
    ASSERT_TRUE(test::waitUntil([&] { return !s->republishing(); }));
    EXPECT_EQ(timers.waits, QList<int>({2000, 4000, 6000, 8000, 10000}));
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 5);
    EXPECT_EQ(media(), QStringList({R"({"reconnecting":true})"}));
    EXPECT_EQ(ends, QStringList({"Não conseguimos manter você na janelinha. Confira sua internet."}));
    EXPECT_TRUE(s->stopped());
    s->_republish();
    s->end();
    QTest::qWait(100);
    EXPECT_EQ(ends.size(), 1);
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 5);
}

TEST_F(StageMediaTest, OwnSwitchesHoldAgainstRecordsUntilTheirReplyIsIn)
{
    ManualTimers timers;
    QWidget screen;
    screen.show();
    auto s = seat();
    test::await(s->start(record("SIDE")));
    test::await(s->apply(record("SIDE")));
    ASSERT_TRUE(s->publisher()->mic);

    // The reply to "mic off" is slow; a record still saying "on" arrives meanwhile.
    QJsonObject reply = json(R"({"liveId":"9001","layout":"SIDE"})");
    reply.insert("guests", QJsonArray{json(R"({"user":{"id":1},"status":"ACTIVE","mic":false,"cam":true,"tier":"half"})")});
    svc->scriptJson("PUT", "/live/9001/guests/media", 200, reply, 800);
    bool done = false;
    [](GuestSelf *seat, QWidget *screen, bool *done) -> QCoro::Task<void> {
        auto t = seat->setMic(screen, record("SIDE").guests.at(0), false);
        co_await std::move(t);
        *done = true;
    }(s.get(), &screen, &done);
    EXPECT_EQ(s->pendingMic(), 1);
    EXPECT_FALSE(s->publisher()->mic);
    test::await(s->apply(record("SIDE")));
    EXPECT_FALSE(s->publisher()->mic);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(s->pendingMic(), 0);
    ASSERT_TRUE(s->latest());
    EXPECT_FALSE(s->latest()->guests.at(0).mic);
    EXPECT_FALSE(s->publisher()->mic);

    // What the streamer switched off cannot be switched on; switching off always can.
    svc->clearLog();
    const GuestInfo blocked = record("SIDE", R"({"hostCam":false,"hostMic":false})").guests.at(0);
    test::await(s->setCamera(&screen, blocked, true));
    test::await(s->setMic(&screen, blocked, true));
    EXPECT_TRUE(media().isEmpty());
    test::await(s->setCamera(&screen, blocked, false));
    EXPECT_EQ(media(), QStringList({R"({"cam":false})"}));
    EXPECT_FALSE(s->publisher()->video);
    s->stop();
}

TEST_F(StageMediaTest, AwayHeartbeatLeftAndLeaving)
{
    ManualTimers timers;
    auto s = seat();
    // Before the first publish, away only silences the microphone.
    s->setAway(true);
    test::await(s->start(record("SIDE")));
    EXPECT_TRUE(media().isEmpty());
    s->setAway(false);
    ASSERT_TRUE(test::waitUntil([&] { return media().size() == 1 && beats() == 1; }));
    EXPECT_EQ(media(), QStringList({R"({"away":false})"}));
    s->setAway(true);
    ASSERT_TRUE(test::waitUntil([&] { return media().size() == 2; }));
    EXPECT_EQ(beats(), 1);

    // A heartbeat answered "LEFT" ends the stay without a text; a later failure does nothing.
    svc->scriptJson("POST", "/live/9001/guests/heartbeat", 200, json(R"({"status":"LEFT"})"));
    timers.advance(20000);
    ASSERT_TRUE(test::waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, QStringList({"-"}));
    s->_republish();
    QTest::qWait(100);
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 1);

    // Leaving does not wait for the service's answer.
    ends.clear();
    auto other = seat();
    test::await(other->start(record("SIDE")));
    svc->scriptJson("POST", "/live/9001/guests/leave", 200, QJsonObject(), 3000);
    test::await(other->leave());
    EXPECT_EQ(ends, QStringList({"-"}));
    EXPECT_TRUE(other->stopped());
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/leave").size() == 1; }));
}

TEST_F(StageMediaTest, ACutConnectionIsRepublishedBetweenReconnectingAndBackAndTheViewersSeeItAgain)
{
    // Ana publishes; a viewer of her seat gets her picture and tone through the media server.
    auto s = seat();
    test::await(s->start(record("SIDE")));
    ASSERT_TRUE(s->started());
    GuestFeeds viewer([] {});
    viewer.sync(record("SIDE"));
    ASSERT_TRUE(test::waitUntil([&] { return viewer.rendererOf("1") && viewer.rendererOf("1")->frames() > 5; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return test::await(viewer.levels()).value("1") > 0; }, 15000));
    svc->clearLog();

    // The server drops her publishing peer: the seat says it is reconnecting, publishes again, says it is back.
    ASSERT_TRUE(svc->control("POST", "media/cut", QJsonObject{{"liveId", "9001"}, {"guestId", "1"}}).toObject()["ok"].toBool());
    ASSERT_TRUE(test::waitUntil([&] { return !media().isEmpty(); }, 120000)) << "the cut is never noticed";
    ASSERT_TRUE(test::waitUntil([&] { return media().size() == 2; }, 30000));
    EXPECT_EQ(media(), QStringList({R"({"reconnecting":true})", R"({"reconnecting":false})"}));
    EXPECT_EQ(svc->log("/live/9001/guests/publish").size(), 1);
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_FALSE(s->stopped());

    // The service marks the new stream with a new "rev": the viewer takes it and the picture moves again.
    const QJsonObject now = svc->call("GET", "/live/9001/guests", {}, "demo-member-ana").toObject();
    ASSERT_FALSE(now.isEmpty());
    const GuestsState renewed(now);
    ASSERT_TRUE(renewed.of("1"));
    EXPECT_GT(renewed.of("1")->rev, 0);
    viewer.sync(renewed);
    EXPECT_EQ(viewer.rendererOf("1"), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return viewer.rendererOf("1") && viewer.rendererOf("1")->frames() > 5; }, 30000));
    viewer.dispose();
    s->stop();
}

// ---- the other guests' feeds ----

namespace {

GuestsState stage(const char *liveId, const QList<QPair<int, int>> &idRev, const char *status = "ACTIVE")
{
    QJsonArray guests;
    for (const auto &[id, rev] : idRev)
        guests.append(QJsonObject{{"user", QJsonObject{{"id", id}}}, {"status", QString::fromUtf8(status)}, {"rev", rev},
                                  {"mic", true}, {"cam", true}, {"tier", "small"}});
    return GuestsState(QJsonObject{{"liveId", QString::fromUtf8(liveId)}, {"layout", "GRID4"}, {"guests", guests}});
}

} // namespace

TEST_F(StageMediaTest, FeedsFollowRevsSkipTheOwnStreamAndChangeWithTheLive)
{
    for (const char *g : {"2", "3"})
        demo(QStringLiteral("9001/guests/") + g);
    int changed = 0;
    GuestFeeds feeds([&] { ++changed; });
    feeds.sync(stage("9001", {{2, 0}, {3, 0}, {1, 0}, {3, 0}}), QStringLiteral("1"));
    EXPECT_EQ(feeds.ids(), QStringList({"2", "3"}));
    // No renderer before a video track arrived, though the peer exists.
    EXPECT_EQ(feeds.rendererOf("2"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return feeds.rendererOf("2") && feeds.rendererOf("3"); }, 30000));
    EXPECT_GE(changed, 2);
    EXPECT_TRUE(svc->log("/live/9001/guests/1/watch").isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return test::await(feeds.levels()).size() == 2; }, 15000));
    for (double level : test::await(feeds.levels()))
        EXPECT_TRUE(level >= 0 && level <= 1) << level;

    // A new rev of guest 3 renews that peer only.
    media::VideoRenderer *two = feeds.rendererOf("2");
    feeds.sync(stage("9001", {{2, 0}, {3, 1}}), QStringLiteral("1"));
    EXPECT_EQ(feeds.rendererOf("2"), two);
    EXPECT_EQ(feeds.rendererOf("3"), nullptr);
    EXPECT_EQ(svc->log("/live/9001/guests/2/watch").size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/3/watch").size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return feeds.rendererOf("3"); }, 30000));

    // Guest 2 stops being active: the picture goes and the views hear it.
    changed = 0;
    feeds.sync(stage("9001", {{2, 0}}, "ACCEPTED"), QStringLiteral("1"));
    EXPECT_EQ(feeds.ids(), QStringList());
    EXPECT_EQ(changed, 2);

    // Another live's record replaces every peer; dispose ends it for good.
    feeds.sync(stage("9001", {{4, 0}}));
    feeds.sync(stage("9002", {{4, 0}}));
    EXPECT_EQ(feeds.ids(), QStringList({"4"}));
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9002/guests/4/watch").size() == 1; }));
    feeds.dispose();
    feeds.sync(stage("9002", {{5, 0}}));
    EXPECT_TRUE(feeds.ids().isEmpty());
}

TEST_F(StageMediaTest, AFailingFeedIsRetriedAfterTwoToEightSecondsThenLeft)
{
    ManualTimers timers;
    for (int i = 0; i < 6; ++i)
        svc->scriptJson("POST", "/live/9001/guests/5/watch", 500, json(R"({"$error":{"msg":"x"}})"));
    GuestFeeds feeds([] {});
    feeds.sync(stage("9001", {{5, 0}}));
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/5/watch").size() == i; })) << i;
        EXPECT_EQ(feeds.attemptOf("5"), i - 1);
        QTest::qWait(100);
        timers.advance(2000 * i - 1);
        QTest::qWait(50);
        EXPECT_EQ(svc->log("/live/9001/guests/5/watch").size(), i) << "too early";
        timers.advance(1);
    }
    ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9001/guests/5/watch").size() == 5; }));
    QTest::qWait(300);
    timers.advance(60000);
    QTest::qWait(300);
    EXPECT_EQ(svc->log("/live/9001/guests/5/watch").size(), 5);
    EXPECT_TRUE(feeds.has("5"));
    EXPECT_EQ(feeds.rendererOf("5"), nullptr);
    // A sync with the same rev keeps the given-up peer; a new rev starts counting again.
    feeds.sync(stage("9001", {{5, 0}}));
    EXPECT_EQ(feeds.attemptOf("5"), 4);
    feeds.sync(stage("9001", {{5, 1}}));
    EXPECT_EQ(feeds.attemptOf("5"), 0);
    feeds.dispose();
}

TEST_F(StageMediaTest, RealTonesSpeakAboveTheThresholdAndNotBelow)
{
    // Guest 2 sends a loud tone, guest 3 a faint one, through the media server.
    svc->control("POST", "media/demo/9001/guests/2", QJsonObject{{"volume", 0.3}});
    svc->control("POST", "media/demo/9001/guests/3", QJsonObject{{"volume", 0.01}});
    GuestFeeds feeds([] {});
    feeds.sync(stage("9001", {{2, 0}, {3, 0}}));
    int changes = 0;
    bool enabled = true;
    SpeakingWatch watch([&] { return enabled; }, [&] { return feeds.levels(); }, [&] { ++changes; });
    watch.start();
    ASSERT_TRUE(test::waitUntil([&] { return watch.has("2"); }, 30000)) << "the loud tone never speaks";
    ASSERT_TRUE(test::waitUntil([&] { return test::await(feeds.levels()).size() == 2; }, 15000));
    // Several samples later the faint tone is still silent and the set has not flickered.
    QTest::qWait(3000);
    EXPECT_TRUE(watch.has("2"));
    EXPECT_FALSE(watch.has("3"));
    EXPECT_EQ(changes, 1);
    const QMap<QString, double> levels = test::await(feeds.levels());
    EXPECT_GE(levels.value("2"), SpeakingWatch::kThreshold) << levels.value("2");
    EXPECT_LT(levels.value("3"), SpeakingWatch::kThreshold) << levels.value("3");

    // Disabled: nobody speaks, told once.
    enabled = false;
    ASSERT_TRUE(test::waitUntil([&] { return watch.speaking().isEmpty(); }, 5000));
    EXPECT_EQ(changes, 2);
    watch.dispose();
    feeds.dispose();
}

// ---- the battle stage's previews of the other lives ----

namespace {

QJsonObject duel()
{
    auto seat = [](int live, const char *nick) {
        return QJsonObject{{"liveId", live}, {"status", "ACCEPTED"}, {"score", 0},
                           {"streamer", QJsonObject{{"nickname", nick}}}};
    };
    return QJsonObject{{"status", "ACTIVE"}, {"kind", "SOLO"}, {"members", QJsonArray{seat(9001, "Bruno"), seat(9002, "Luna")}}};
}

BattleStage *stageOn(QWidget *host, BattleStageState *state, const QJsonObject &battle, bool showVideo = true)
{
    for (BattleStage *old : host->findChildren<BattleStage *>(Qt::FindDirectChildrenOnly))
        delete old;
    BattleStage::Params p;
    p.battle = battle;
    p.liveId = "9001";
    p.ownVideo = new QWidget;
    p.showVideo = showVideo;
    p.maxHeight = 460;
    p.screen = {400, 800};
    auto *stage = new BattleStage(std::move(p), state, host);
    stage->setGeometry(0, 0, 400, stage->totalHeight());
    stage->show();
    return stage;
}

// How far a picture is from one flat colour: a test pattern has many.
int distinctColours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y) & 0xF0F0F0);
    return int(seen.size());
}

} // namespace

TEST_F(StageMediaTest, TheOtherLiveIsWatchedAsAPreviewAndShowsItsPicture)
{
    demo("9002");
    QWidget host;
    host.resize(400, 600);
    host.show();
    BattleStageState state;
    BattleStage *stage = stageOn(&host, &state, duel());
    ASSERT_TRUE(test::waitUntil([&] { return state.feedOf("9002") && state.feedOf("9002")->hasVideo; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return stage->findChild<QWidget *>("otherVideo"); }));
    QWidget *right = stage->findChild<QWidget *>("otherSeat");
    ASSERT_TRUE(right);
    ASSERT_TRUE(test::waitUntil([&] { return distinctColours(right->grab().toImage()) > 6; }, 15000));
    const QJsonArray watches = svc->log("/live/9002/watch");
    ASSERT_EQ(watches.size(), 1);
    EXPECT_TRUE(QJsonDocument::fromJson(watches[0]["body"].toString().toUtf8()).object().value("preview").toBool());

    // Sound only: the same peer stays with its video switched off, and its renderer keeps a view (the sound).
    LiveViewer *viewer = state.feedOf("9002")->viewer.get();
    stage = stageOn(&host, &state, duel(), false);
    EXPECT_EQ(state.feedOf("9002")->viewer.get(), viewer);
    EXPECT_FALSE(viewer->videoOn);
    EXPECT_TRUE(stage->findChild<QWidget *>("otherVideo"));

    // The battle ends: the preview closes without a leave.
    state.dispose();
    QTest::qWait(300);
    EXPECT_TRUE(svc->log("/live/9002/leave").isEmpty());
    EXPECT_EQ(svc->log("/live/9002/watch").size(), 1);
}

TEST_F(StageMediaTest, AFailingPreviewIsRetriedAfterTwoToEightSecondsAndASuccessResetsTheCount)
{
    ManualTimers timers;
    demo("9002");
    QWidget host;
    host.resize(400, 600);
    host.show();
    BattleStageState state;
    for (int i = 0; i < 2; ++i)
        svc->scriptJson("POST", "/live/9002/watch", 500, json(R"({"$error":{"msg":"x"}})"));
    stageOn(&host, &state, duel());
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9002/watch").size() == i; })) << i;
        QTest::qWait(100);
        timers.advance(2000 * i - 1);
        QTest::qWait(50);
        EXPECT_EQ(svc->log("/live/9002/watch").size(), i) << "too early";
        timers.advance(1);
    }
    ASSERT_TRUE(test::waitUntil([&] { return state.feedOf("9002")->hasVideo; }, 30000));
    EXPECT_EQ(state.feedOf("9002")->attempt, 0);

    // Five failures in a row: the seat keeps the streamer's picture and nothing more is tried.
    state.dispose();
    BattleStageState again;
    for (int i = 0; i < 5; ++i)
        svc->scriptJson("POST", "/live/9002/watch", 500, json(R"({"$error":{"msg":"x"}})"));
    svc->clearLog();
    BattleStage *stage = stageOn(&host, &again, duel());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return svc->log("/live/9002/watch").size() == i; })) << i;
        QTest::qWait(100);
        timers.advance(2000 * i);
    }
    ASSERT_TRUE(test::waitUntil([&] { return again.feedOf("9002")->failed; }));
    ASSERT_TRUE(test::waitUntil([&] { return stage->findChild<QWidget *>("seatAvatar"); }));
    timers.advance(60000);
    QTest::qWait(200);
    EXPECT_EQ(svc->log("/live/9002/watch").size(), 5);
}
