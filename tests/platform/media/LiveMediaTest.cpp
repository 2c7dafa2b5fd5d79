// The live peers and their REST signalling against the stand-in service and its media server.
#include "support/ServiceApi.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/LiveMedia.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace media;

namespace {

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
        StandIn *service = test::freshService();
        ASSERT_TRUE(service);
        Api::init();
    }
    static QString body(const QString &path, int i = 0) { return StandIn::shared().log(path).at(i).toObject().value("body").toString(); }
};

QCoro::Task<QString> errorOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        co_return QString("%1|%2|%3").arg(e.message, e.action).arg(e.status);
    }
    co_return QString();
}

TEST_F(LiveMediaTest, PublishTwiceViewerGetsPictureAndToneThenTrouble)
{
    LivePublisher pub;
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
    EXPECT_EQ(p.encodings.at(0).maxBitrate, 1200000);
    EXPECT_EQ(p.encodings.at(0).maxFramerate, 30);
    EXPECT_EQ(p.degradationPreference, "maintain-resolution");
    EXPECT_EQ(pub.audioSender->parameters().encodings.size(), 0);

    LiveViewer viewer;
    int videos = 0, failures = 0;
    QList<bool> trouble;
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
    EXPECT_EQ(trouble.value(0, true), false);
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
    EXPECT_TRUE(StandIn::shared().log("/live/9001/answer").isEmpty());

    LiveViewer unknown;
    EXPECT_EQ(test::await(errorOf(unknown.watch("no-such-live"))), "Esta live não existe mais.|#MSG|404");
    EXPECT_TRUE(StandIn::shared().log("/live/no-such-live/answer").isEmpty());
}

TEST_F(LiveMediaTest, PreviewEnterLeave)
{
    {
        LiveViewer viewer;
        test::await(viewer.watch("9001", true));
        EXPECT_FALSE(viewer.counted);
        ASSERT_TRUE(viewer.previewToken);
        const QString token = *viewer.previewToken;
        EXPECT_TRUE(body("/live/9001/answer").contains(token));
        EXPECT_TRUE(test::await(viewer.enter()));
        EXPECT_TRUE(viewer.counted);
        EXPECT_FALSE(test::await(viewer.enter())); // nothing left to enter
        EXPECT_EQ(StandIn::shared().log("/live/9001/enter").size(), 1);
        EXPECT_TRUE(body("/live/9001/enter").contains(token));
        EXPECT_EQ(StandIn::shared().log("/live/9001/watch").size(), 1); // no new negotiation
        test::await(viewer.dispose());
        ASSERT_TRUE(test::waitUntil([] { return StandIn::shared().log("/live/9001/leave").size() == 1; }, 5000));
    }
    {
        LiveViewer viewer;
        test::await(viewer.watch("9002", true));
        test::await(viewer.dispose());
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
    EXPECT_TRUE(test::await(pub.videoFlowing())); // no connection
    test::await(pub.openCamera());
    pub.quality = "quad";
    test::await(pub.publish("f1", QJsonArray(), 900));
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).maxBitrate, 300000);
    EXPECT_EQ(pub.videoSender->parameters().encodings.at(0).scaleResolutionDownBy, 2.0);
    ASSERT_TRUE(test::waitUntil([&] { return pub.videoSender->framesEncoded() > 0; }, 20000));
    EXPECT_TRUE(test::await(pub.videoFlowing()));
    EXPECT_TRUE(pub.lastVideoCount);
    ASSERT_TRUE(test::waitUntil([&] { return test::await(pub.videoFlowing()); }, 5000));
    // A camera that stops: the counters stand still.
    pub.videoTrack()->stop();
    QTest::qWait(300);
    (void)test::await(pub.videoFlowing());
    EXPECT_FALSE(test::await(pub.videoFlowing()));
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
