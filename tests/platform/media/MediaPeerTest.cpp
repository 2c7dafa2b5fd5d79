// The engine against the stand-in media server (an independent WebRTC implementation), on loopback.
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "media/Media.h"
#include "media/RtcVideo.h"
#include "media/SoundOut.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gst/gst.h>
#include <mutex>
#include <set>
#include <gtest/gtest.h>

using namespace media;

namespace {

// Checks the media engine directly, with the signalling done by hand. publish opens a capture,
// posts an offer and applies the answer; watch fetches the server's offer, applies it and posts an
// answer; frames and sound then run from the capture through the server to the viewer's renderer
// and audio track. Other tests need no server: they hook processors and branches onto a local
// capture, or feed plain samples to SoundMix. The device provider is shared by the whole suite,
// and its videoPattern has to be set before getUserMedia opens the capture that should show it.
QJsonObject post(const QString &path, const QJsonObject &body)
{
    // Static so that the manager outlives each call: a reply belongs to the manager that made it.
    static QNetworkAccessManager net;
    QNetworkRequest req(StandIn::shared().url(path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *r = net.post(req, QJsonDocument(body).toJson());
    // After 15 seconds the wait gives up, and whatever has been read is parsed. An empty or
    // malformed body gives an empty object, so callers see empty SDP and not an error at this
    // point.
    test::waitUntil([r] { return r->isFinished(); }, 15000);
    const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
    r->deleteLater();
    return out;
}

// No ICE servers are listed: on loopback the host candidates are enough to connect.
QVariantMap config() { return {{"iceServers", QVariantList{}}, {"bundlePolicy", "max-bundle"}, {"sdpSemantics", "unified-plan"}}; }

// Whether the task raised the engine's error (caught inside: waiting on a task that throws at once never returns).
QCoro::Task<bool> raisesMediaError(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const MediaError &) {
        // Other exception types are not caught and reach the test through the await.
        co_return true;
    }
    co_return false;
}

// Each value is an "ideal", which in capture constraints is a wish and not a demand.
QVariantMap sized(int w, int h, int fps = 30)
{
    return {{"width", QVariantMap{{"ideal", w}}}, {"height", QVariantMap{{"ideal", h}}}, {"frameRate", QVariantMap{{"ideal", fps}}}};
}

// Members are destroyed in reverse order, so the connection goes before the stream that feeds it.
// offer and answer are kept for the tests to inspect.
struct Publisher
{
    std::shared_ptr<MediaStream> stream;
    std::unique_ptr<PeerConnection> pc;
    std::shared_ptr<RtpSender> audio, video;
    QString offer;
    QString answer;
};

// Audio is added before video, which fixes the order of the sections in the offer. The offer
// already holds its candidates, so one request carries the whole signalling. It returns once the
// answer is applied, before media is known to flow; callers wait for frames themselves. An empty
// video map means 320x240.
Publisher publish(const QString &liveId, int kbps = 1500, QVariantMap video = {})
{
    Publisher p;
    if (video.isEmpty())
        video = sized(320, 240);
    p.stream = MediaDevices::instance().getUserMedia({{"audio", true}, {"video", video}});
    p.pc = std::make_unique<PeerConnection>(config());
    p.audio = p.pc->addTransceiver(p.stream->audioTracks().first(), "sendonly");
    Encoding e;
    // Encodings count in bit/s: 1500 kbit/s becomes 1500000.
    e.maxBitrate = kbps * 1000;
    e.maxFramerate = 30;
    p.video = p.pc->addTransceiver(p.stream->videoTracks().first(), "sendonly", {e});
    p.offer = test::await(p.pc->createOffer());
    const QJsonObject reply = post("/live/" + liveId + "/publish", {{"sdp", p.offer}});
    p.answer = reply.value("answer").toString();
    test::await(p.pc->setRemoteDescription("answer", p.answer));
    return p;
}

struct Viewer
{
    std::unique_ptr<PeerConnection> pc;
    std::unique_ptr<VideoRenderer> renderer;
    std::shared_ptr<MediaStream> built;
    std::shared_ptr<MediaTrack> audio;
    QStringList states;
};

std::unique_ptr<Viewer> watch(const QString &liveId)
{
    auto v = std::make_unique<Viewer>();
    v->renderer = std::make_unique<VideoRenderer>();
    const QJsonObject reply = post("/live/" + liveId + "/watch", {});
    v->pc = std::make_unique<PeerConnection>(config());
    // The viewer lives on the heap, so this address stays the same when the unique_ptr is returned
    // and the callbacks can go on using it.
    Viewer *raw = v.get();
    v->pc->onConnectionState = [raw](const QString &s) { raw->states << s; };
    // Set before the remote offer is applied, since applying it can already announce tracks. They
    // come one at a time: the first creates the stream and a later one joins it, so the order of
    // audio and video does not matter.
    v->pc->onTrack = [raw](const TrackEvent &e) {
        if (!raw->built)
            raw->built = std::make_shared<MediaStream>("zomly-live");
        raw->built->addTrack(e.track);
        if (e.track->kind() == "audio")
            raw->audio = e.track;
        else
            raw->renderer->setSource(raw->built);
    };
    test::await(v->pc->setRemoteDescription("offer", reply.value("offer").toString()));
    const QString answer = test::await(v->pc->createAnswer());
    // The reply is not looked at; a refused answer shows up later as frames that never come.
    post("/live/" + liveId + "/answer", {{"sdp", answer}});
    return v;
}

// Adds up all outgoing streams of that kind. The figure is a running total, so a rate needs the
// difference of two readings.
quint64 bytesSent(PeerConnection *pc, const QString &kind)
{
    quint64 sum = 0;
    for (const StatsReport &r : test::await(pc->getStats()))
        if (r.type == "outbound-rtp" && r.values.value("kind") == kind)
            sum += r.values.value("bytesSent").toULongLong();
    return sum;
}

// SetUp renews just the service. The provider and its videoPattern carry over from one test to the
// next, so a test that depends on the picture sets the pattern itself.
class MediaPeerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Engine::setLoopbackOnly(true);
        MediaDevices::instance().setProvider(new TestDeviceProvider);
        ASSERT_TRUE(StandIn::shared().running());
    }
    void SetUp() override { StandIn::shared().reset(); }
};

TEST_F(MediaPeerTest, PictureAndToneReachTheViewer)
{
    Publisher p = publish("m1");
    // One complete SDP: candidates on loopback, audio section first.
    EXPECT_TRUE(p.offer.contains(QRegularExpression("a=candidate:.* 127\\.0\\.0\\.1 ")));
    EXPECT_LT(p.offer.indexOf("m=audio"), p.offer.indexOf("m=video"));
    EXPECT_EQ(p.offer.count("m=video"), 1);
    EXPECT_TRUE(p.offer.contains("a=sendonly"));
    // Both transceivers were added as sendonly, so no section may offer to receive.
    EXPECT_FALSE(p.offer.contains("a=sendrecv"));
    const QJsonArray log = StandIn::shared().log("/live/m1/publish");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.at(0).toObject().value("body").toString().contains("a=candidate:"));

    auto v = watch("m1");
    // On a timeout the message gives the count at each station, from the captured and encoded
    // frames over the server's room to the received tracks, which shows where the picture got
    // stuck.
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= 30; }, 20000)) << v->renderer->frames() << v->states.join(",").toStdString()
        << QJsonDocument(StandIn::shared().control("GET", "media/rooms/m1").toObject()).toJson().toStdString() << " recv " << v->pc->receivedTracks().size() << " enc " << p.video->framesEncoded() << " cap " << p.stream->videoTracks().first()->buffers() << " w " << p.stream->videoTracks().first()->width() << p.answer.toStdString();
    // In the message, -1 means that no audio track arrived at all, as opposed to a track with 0
    // buffers.
    ASSERT_TRUE(test::waitUntil([&] { return v->audio && v->audio->buffers() >= 20; }, 10000)) << (v->audio ? int(v->audio->buffers()) : -1) << " recv " << v->pc->receivedTracks().size() << QJsonDocument(StandIn::shared().control("GET", "media/rooms/m1").toObject()).toJson().toStdString();
    EXPECT_TRUE(v->states.contains("connected"));
    EXPECT_EQ(v->renderer->videoWidth(), 320);
    EXPECT_EQ(v->built->label(), "zomly-live");
    // Levels come from the level elements on each side; the tone is well above silence.
    ASSERT_TRUE(test::waitUntil([&] { return v->audio->audioLevel() > 0.05; }, 5000));
    // The sender's level is read from its media-source report, the receiver's from inbound-rtp, so
    // each flag tests a different end of the path.
    bool local = false, remote = false;
    for (const StatsReport &r : test::await(p.pc->getStats()))
        if (r.type == "media-source" && r.values.value("kind") == "audio")
            local = r.values.value("audioLevel").toDouble() > 0.05;
    for (const StatsReport &r : test::await(v->pc->getStats()))
        if (r.type == "inbound-rtp" && r.values.value("kind") == "audio")
            remote = r.values.value("audioLevel").toDouble() > 0.05;
    EXPECT_TRUE(local);
    EXPECT_TRUE(remote);
}

TEST_F(MediaPeerTest, StatsKeyStreamsByKindAndCountFrames)
{
    Publisher p = publish("m2");
    auto v = watch("m2");
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= 10; }, 20000)) << v->states.join(",").toStdString()
        << QJsonDocument(StandIn::shared().control("GET", "media/rooms/m2").toObject()).toJson().toStdString() << " recv " << v->pc->receivedTracks().size() << " enc " << p.video->framesEncoded() << " cap " << p.stream->videoTracks().first()->buffers() << p.answer.toStdString();
    quint64 frames = 0;
    // Any outgoing stream that is not video counts as audio, so a report without a kind would push
    // that count above 1 and fail.
    int video = 0, audio = 0;
    for (const StatsReport &r : test::await(p.pc->getStats())) {
        if (r.type != "outbound-rtp")
            continue;
        (r.values.value("kind") == "video" ? video : audio)++;
        if (r.values.value("kind") == "video")
            frames = r.values.value("framesEncoded").toULongLong();
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_GT(frames, 0u);
}

TEST_F(MediaPeerTest, H264PictureReachesTheViewer)
{
    // The codec is set for the whole engine and must be chosen before the offer is made. It goes
    // back to VP8 as soon as this publisher has negotiated, so that later connections are not
    // affected.
    Engine::setVideoCodec("H264");
    Publisher p = publish("m7");
    Engine::setVideoCodec("VP8");
    // The offer names the canonical constrained-baseline profile, in the mode a WebRTC peer expects.
    EXPECT_TRUE(p.offer.contains(QRegularExpression("a=rtpmap:(\\d+) H264/90000")));
    EXPECT_TRUE(p.offer.contains("profile-level-id=42e01f"));
    EXPECT_TRUE(p.offer.contains("packetization-mode=1"));
    EXPECT_FALSE(p.offer.contains("VP8"));
    auto v = watch("m7");
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= 10; }, 20000))
        << v->renderer->frames() << " enc " << p.video->framesEncoded() << " "
        << QJsonDocument(StandIn::shared().control("GET", "media/rooms/m7").toObject()).toJson().toStdString();
    EXPECT_EQ(v->renderer->videoWidth(), 320);
    // Frames keep arriving after the first key frame: the stream stays negotiated.
    const quint64 first = v->renderer->frames();
    EXPECT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= first + 15; }, 10000));
}

TEST_F(MediaPeerTest, BitrateChangeWhilePlayingTakesEffect)
{
    // A busy picture so the encoder spends what it is given.
    static_cast<TestDeviceProvider *>(MediaDevices::instance().provider())->videoPattern = "zone-plate";
    Publisher p = publish("m3", 1500, sized(320, 240));
    // Put back at once: the pattern matters while the capture is being opened, and this
    // publisher's capture already is.
    static_cast<TestDeviceProvider *>(MediaDevices::instance().provider())->videoPattern = "ball";
    auto v = watch("m3");
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= 10; }, 20000));
    auto rateOver = [&](int ms) {
        const quint64 a = bytesSent(p.pc.get(), "video");
        QTest::qWait(ms);
        // Bits divided by milliseconds are kbit/s: 375000 bytes in 2000 ms make 1500.
        return double(bytesSent(p.pc.get(), "video") - a) * 8.0 / ms; // kbit/s
    };
    const double high = rateOver(2000);
    // The current parameters are read, changed and handed back, so the frame rate set by publish
    // stays as it was.
    SendParameters params = p.video->parameters();
    params.encodings[0].maxBitrate = 150000;
    test::await(p.video->setParameters(params));
    // Gives the encoder a second to settle, so that the old rate does not leak into the second
    // measurement.
    QTest::qWait(1000);
    const double low = rateOver(2000);
    // The limit falls from 1500 to 150 kbit/s. The bounds of 600 and 300 leave room for an encoder
    // that misses its target, while the last check still asks for a drop to less than a third.
    EXPECT_GT(high, 600.0);
    EXPECT_LT(low, 300.0);
    EXPECT_LT(low * 3, high);
}

TEST_F(MediaPeerTest, ScaleDownChangesThePictureSize)
{
    Publisher p = publish("m4", 800, sized(640, 480));
    auto v = watch("m4");
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->videoWidth() == 640; }, 20000));
    SendParameters params = p.video->parameters();
    // 640 divided by 4 gives the width of 160 awaited below. With the rate also cut to one frame a
    // second, the new size may take a while to arrive.
    params.encodings[0].scaleResolutionDownBy = 4.0;
    params.encodings[0].maxFramerate = 1;
    test::await(p.video->setParameters(params));
    EXPECT_TRUE(test::waitUntil([&] { return v->renderer->videoWidth() == 160; }, 10000)) << v->renderer->videoWidth();
}

// Marks the first rows white; the viewer checks them on every decoded frame.
class RowMarker : public FrameProcessor
{
public:
    // Writes 235, the white level of video luma, into at most 32 rows. Rows start a stride apart
    // and only width bytes of each are touched, so the padding stays as it is.
    void process(VideoFrame &f) override
    {
        inside = true;
        for (int y = 0; y < 32 && y < f.height; ++y)
            memset(f.data[0] + y * f.stride[0], 235, f.width);
        ++seen;
        inside = false;
        // Looked at after the work is done, so a call that was still running when the test raised
        // detached is caught as well as one that starts later.
        if (detached)
            afterDetach = true;
    }
    // Atomic, because frames are processed while the test's own thread reads these values.
    std::atomic<int> seen{0};
    std::atomic<bool> inside{false}, detached{false}, afterDetach{false};
};

TEST_F(MediaPeerTest, FrameHookIsSeenOnEveryFrameAndDetachIsClean)
{
    auto *devs = static_cast<TestDeviceProvider *>(MediaDevices::instance().provider());
    devs->videoPattern = "black";
    Publisher p;
    {
        p.stream = MediaDevices::instance().getUserMedia({{"audio", false}, {"video", sized(320, 240)}});
        auto marker = std::make_shared<RowMarker>();
        // Hooked in before the connection exists, so the first frame sent is already marked and
        // the count of bad frames can be held to 0.
        ASSERT_TRUE(p.stream->videoTracks().first()->setFrameProcessor(marker));
        p.pc = std::make_unique<PeerConnection>(config());
        p.video = p.pc->addTransceiver(p.stream->videoTracks().first(), "sendonly", {Encoding{}});
        const QJsonObject reply = post("/live/m5/publish", {{"sdp", test::await(p.pc->createOffer())}});
        test::await(p.pc->setRemoteDescription("answer", reply.value("answer").toString()));
        devs->videoPattern = "ball";

        auto v = watch("m5");
        std::atomic<int> good{0}, bad{0};
        v->renderer->frameObserver = [&](const QImage &img) {
            // Row 8 lies within the 32 white rows, and row 232 of 240 in the black rest. The
            // thresholds of 200 and 60 are loose because the picture has been through a lossy
            // codec.
            const QRgb top = img.pixel(img.width() / 2, 8), bottom = img.pixel(img.width() / 2, img.height() - 8);
            (qGray(top) > 200 && qGray(bottom) < 60 ? good : bad)++;
        };
        ASSERT_TRUE(test::waitUntil([&] { return good >= 30; }, 20000)) << good << " " << bad;
        EXPECT_EQ(bad, 0);
        // The observer refers to good and bad, which end with this block. It is removed first, and
        // the pause lets a call already under way finish.
        v->renderer->frameObserver = nullptr;
        QTest::qWait(50);

        // Detach while frames flow: once it returns, nothing enters the processor again.
        p.stream->videoTracks().first()->detachFrameProcessor();
        // Raised only after the detach has returned, so any processing from here on sets
        // afterDetach.
        marker->detached = true;
        const int before = marker->seen;
        QTest::qWait(300);
        EXPECT_FALSE(marker->afterDetach);
        EXPECT_EQ(marker->seen, before);
        EXPECT_GT(p.stream->videoTracks().first()->buffers(), 0u);
        v->pc->close();
    }
    p.pc->close();
    p.stream->release();
}

TEST_F(MediaPeerTest, DetachUnderLoadNeverRunsADetachedProcessor)
{
    // At 120 frames a second one arrives about every 8 ms. With 5 ms attached and 2 ms detached
    // per round, the 50 detaches fall at changing moments of a frame.
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(160, 120, 120)}});
    auto track = stream->videoTracks().first();
    for (int i = 0; i < 50; ++i) {
        auto marker = std::make_shared<RowMarker>();
        track->setFrameProcessor(marker);
        QTest::qWait(5);
        track->detachFrameProcessor();
        marker->detached = true;
        // detachFrameProcessor must not return while process is still running, so inside has to be
        // false by now.
        EXPECT_FALSE(marker->inside);
        QTest::qWait(2);
        EXPECT_FALSE(marker->afterDetach) << i;
    }
    stream->release();
}

// Through the shared instance: either hands the frame back or returns a copy whose first rows are white.
class RtcMarker : public RTCVideoProcessor
{
public:
    // Notes the incoming buffer and its timestamp, then returns either the same frame or, with
    // copy set, a new one. What it returns is what goes on down the track.
    std::shared_ptr<RTCVideoFrame> Process(std::shared_ptr<RTCVideoFrame> f) override
    {
        inside = true;
        std::shared_ptr<RTCVideoFrame> out = f;
        {
            // The test's thread reads the sets and strides, so they are written under the lock. It
            // is let go before the copying, which needs no shared data.
            std::lock_guard g(lock);
            incoming.insert(f->buffer());
            pts.insert(GST_BUFFER_PTS(f->buffer()));
            strideY = f->StrideY();
            strideU = f->StrideU();
        }
        if (copy) {
            const int w = f->width(), h = f->height();
            // Copies whole strides and not just the visible width: a 161x121 frame with a stride
            // of 164 takes 19844 bytes. The colour planes are passed on unchanged, since only luma
            // is marked.
            std::vector<uint8_t> y(f->DataY(), f->DataY() + size_t(f->StrideY()) * h);
            for (int r = 0; r < 8 && r < h; ++r)
                memset(y.data() + size_t(r) * f->StrideY(), 235, w);
            out = RTCVideoFrame::Create(w, h, y.data(), f->StrideY(), f->DataU(), f->StrideU(), f->DataV(), f->StrideV());
            ++created;
            // Gives up this function's last hold on the incoming frame, so that the returned one
            // does not depend on it staying alive here.
            f.reset();
        }
        ++seen;
        inside = false;
        if (detached)
            afterDetach = true;
        return out;
    }
    std::mutex lock;
    // The addresses are compared and never followed, so it does not matter that the buffers
    // themselves may be gone.
    std::set<const void *> incoming;
    std::set<GstClockTime> pts;
    int strideY = 0, strideU = 0;
    std::atomic<bool> copy{false};
    std::atomic<int> seen{0}, created{0};
    std::atomic<bool> inside{false}, detached{false}, afterDetach{false};
};

// Records what reaches a consumer behind the processor. The three lists share one index: entry i
// of each describes the same buffer, so they are filled and cleared together under the lock.
struct Downstream
{
    std::mutex lock;
    std::vector<const void *> buffers;
    std::vector<GstClockTime> pts;
    std::vector<int> firstLuma;
    // Static because GLib calls back through a plain C function; the object comes in as the user
    // data. The first byte is read before the lock is taken, and -1 stands for a buffer that could
    // not be mapped.
    static void handoff(GstElement *, GstBuffer *b, GstPad *, gpointer self)
    {
        auto *d = static_cast<Downstream *>(self);
        GstMapInfo m;
        int luma = -1;
        if (gst_buffer_map(b, &m, GST_MAP_READ)) {
            luma = m.data[0];
            gst_buffer_unmap(b, &m);
        }
        std::lock_guard g(d->lock);
        d->buffers.push_back(b);
        d->pts.push_back(GST_BUFFER_PTS(b));
        d->firstLuma.push_back(luma);
    }
    size_t count()
    {
        std::lock_guard g(lock);
        return buffers.size();
    }
    void clear()
    {
        std::lock_guard g(lock);
        buffers.clear();
        pts.clear();
        firstLuma.clear();
    }
};

TEST_F(MediaPeerTest, SharedInstanceProcessorReplacesBuffersWithOneCopyEach)
{
    auto *devs = static_cast<TestDeviceProvider *>(MediaDevices::instance().provider());
    devs->videoPattern = "black";
    // Odd sizes: rows of 161 luma and 81 chroma bytes sit in padded strides.
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(161, 121, 60)}});
    auto track = stream->videoTracks().first();
    WebRtcSharedInstance *engine = ZomlyWebRtcSharedInstance();
    ASSERT_NE(engine, nullptr);
    RtcMarker marker;
    // An unknown track and a null processor are both refused with false.
    EXPECT_FALSE(engine->AttachVideoProcessor("no-such-track", &marker));
    EXPECT_FALSE(engine->AttachVideoProcessor(track->id().toStdString(), nullptr));

    Downstream down;
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // Without sync the sink takes buffers as they come and not by the clock; without async it does
    // not hold up a state change waiting for its first buffer. The handoff signal is off by
    // default.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(Downstream::handoff), &down);
    GstPad *teePad = track->addBranch(sink);

    ASSERT_TRUE(engine->AttachVideoProcessor(track->id().toStdString(), &marker));
    // Handed back: the very buffer goes on, and no copy is made.
    ASSERT_TRUE(test::waitUntil([&] { return marker.seen >= 5; }, 10000));
    // Buffers that arrived before the attach were never seen by the marker and would fail the
    // comparison below, so the list starts again once the processor is known to be running.
    down.clear();
    // The counter is global, so only its change from here on says anything about this test.
    const uint64_t copiesBefore = RTCVideoFrame::Copies();
    ASSERT_TRUE(test::waitUntil([&] { return down.count() >= 5; }, 10000));
    {
        // Both locks are held for the comparison. The callbacks take just their own one each, so
        // this order cannot lead to a deadlock.
        std::lock_guard g(down.lock), h(marker.lock);
        for (const void *b : down.buffers)
            EXPECT_TRUE(marker.incoming.count(b));
        // Strides are rounded up to a multiple of 4: 161 becomes 164 and 81 becomes 84.
        EXPECT_EQ(marker.strideY, 164);
        EXPECT_EQ(marker.strideU, 84);
    }
    EXPECT_EQ(RTCVideoFrame::Copies(), copiesBefore);

    // A new frame: its buffer replaces the probe's, with the incoming timestamps, at one copy per frame.
    down.clear();
    marker.copy = true;
    const int start = marker.seen;
    // Fewer buffers are asked for downstream than were processed, since the latest may still be on
    // their way.
    ASSERT_TRUE(test::waitUntil([&] { return marker.seen >= start + 10 && down.count() >= 8; }, 10000));
    // Detached before the counts are compared, so that no further copy can be made between the two
    // readings. The handed-back frames before this made none, so the difference must equal
    // created.
    engine->DetachVideoProcessor(track->id().toStdString(), &marker);
    EXPECT_EQ(RTCVideoFrame::Copies() - copiesBefore, uint64_t(marker.created)) << "one copy per processed frame, none other";
    {
        std::lock_guard g(down.lock), h(marker.lock);
        int white = 0;
        for (size_t i = 0; i < down.buffers.size(); ++i) {
            // Buffers from just before the switch to copying, or from after the detach, are still
            // black and are passed over.
            if (down.firstLuma[i] != 235)
                continue;
            ++white; // the camera is black: only the processor's copy has white rows
            EXPECT_TRUE(marker.pts.count(down.pts[i])) << "the copy carries the camera frame's time";
        }
        EXPECT_GE(white, 5);
    }

    // Detached: nothing enters the processor again, and frames flow on untouched.
    marker.detached = true;
    const int after = marker.seen;
    down.clear();
    ASSERT_TRUE(test::waitUntil([&] { return down.count() >= 5; }, 10000));
    EXPECT_EQ(marker.seen, after);
    EXPECT_FALSE(marker.afterDetach);
    track->removeBranch(teePad, sink);
    stream->release();
}

TEST_F(MediaPeerTest, SharedInstanceDetachUnderLoadNeverRunsADetachedProcessor)
{
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(160, 120, 120)}});
    auto track = stream->videoTracks().first();
    const std::string id = track->id().toStdString();
    WebRtcSharedInstance *engine = ZomlyWebRtcSharedInstance();
    for (int i = 0; i < 50; ++i) {
        // Lives on the stack for one round, so a call arriving after the detach could touch a dead
        // object. Odd rounds replace the frame and even ones hand it back, so both ways are tried.
        RtcMarker marker;
        marker.copy = (i % 2) == 1;
        ASSERT_TRUE(engine->AttachVideoProcessor(id, &marker));
        QTest::qWait(5);
        engine->DetachVideoProcessor(id, &marker);
        marker.detached = true;
        EXPECT_FALSE(marker.inside);
        QTest::qWait(2);
        EXPECT_FALSE(marker.afterDetach) << i;
    }
    // A track that goes away while attached: its detach still waits for the frame in flight.
    RtcMarker last;
    ASSERT_TRUE(engine->AttachVideoProcessor(id, &last));
    ASSERT_TRUE(test::waitUntil([&] { return last.seen > 0; }, 10000));
    // The track and stream are let go while the processor is still attached, so the detach below
    // has just the id to go by.
    track.reset();
    stream->release();
    stream.reset();
    engine->DetachVideoProcessor(id, &last);
    last.detached = true;
    EXPECT_FALSE(last.inside);
}

TEST_F(MediaPeerTest, KillingTheMediaServerReportsTrouble)
{
    Publisher p = publish("m6");
    auto v = watch("m6");
    // The connection must be up before the server is killed, or the test would watch a connection
    // that never formed. states keeps the whole history, so a short disconnected is not lost
    // between two polls.
    ASSERT_TRUE(test::waitUntil([&] { return v->states.contains("connected"); }, 20000));
    StandIn::shared().control("POST", "media/kill");
    EXPECT_TRUE(test::waitUntil([&] { return v->states.contains("disconnected") || v->states.contains("failed"); }, 60000))
        << v->states.join(",").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return v->states.contains("failed"); }, 60000)) << v->states.join(",").toStdString();
}

// A consumer joining a track while frames flow (a renderer, a sender) must never stop the track. The
// moment of linking is held until the tee has pushed another frame: a branch that is not running yet
// gets it, and its refusal stops the capture for good.
TEST_F(MediaPeerTest, ARendererConvertsAtTheSizeItsViewsShowInTheColoursOfTheWholePicture)
{
    VideoRenderer sizes;
    const QSize video(720, 1280);
    EXPECT_EQ(sizes.convertedSize(video), video) << "no view: the video's own size";
    // a and b lend just their addresses, as the keys of two views; their values are not used.
    int a = 0, b = 0;
    struct Case
    {
        QSize boxA, boxB;
        bool coverA, coverB;
        QSize want;
    };
    // On 720x1280 a box of 210x250 gives the factors 0.292 and 0.195. Cover takes the larger one,
    // so 1280 becomes 373.3 and is rounded up to 374; contain takes the smaller, so 720 becomes
    // 140.6 and then 141. A box of 1080x1920 would need 1.5 and is held to the video's own size.
    const Case cases[] = {
        {{210, 250}, {}, true, true, {210, 374}},        // cover: the width fills, the height is cut
        {{210, 250}, {}, false, true, {141, 250}},       // contain: the height fits
        {{210, 250}, {64, 86}, true, true, {210, 374}},  // the largest view
        {{64, 86}, {420, 860}, true, false, {420, 747}}, // a contained view larger than a covered one
        {{1080, 1920}, {}, true, true, video},           // never above the video
        {{}, {}, true, true, video},                     // views gone
    };
    for (const Case &c : cases) {
        // The keys stay the same from case to case, so each call replaces the box before it, and
        // an empty box takes the view out of the reckoning.
        sizes.setViewBox(&a, c.boxA, c.coverA);
        sizes.setViewBox(&b, c.boxB, c.coverB);
        EXPECT_EQ(sizes.convertedSize(video), c.want) << c.boxA.width() << "x" << c.boxA.height();
    }

    auto *devs = static_cast<TestDeviceProvider *>(MediaDevices::instance().provider());
    devs->videoPattern = "smpte75"; // still bars, so that two frames show the same picture
    auto restore = qScopeGuard([devs] { devs->videoPattern = "smpte"; });
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(320, 240)}});
    VideoRenderer renderer;
    renderer.setSource(stream);
    ASSERT_TRUE(test::waitUntil([&] { return renderer.lastFrame().size() == QSize(320, 240); }, 10000));
    const QImage whole = renderer.lastFrame();
    // Covering 80x40 from 320x240 needs the larger of 0.25 and 0.167, which gives 80x60.
    renderer.setViewBox(&a, {80, 40}, true);
    ASSERT_TRUE(test::waitUntil([&] { return renderer.lastFrame().size() == QSize(80, 60); }, 10000));
    const QImage small = renderer.lastFrame();
    EXPECT_EQ(renderer.videoWidth(), 320) << "the video's size stays what it is";
    int worst = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            // Each small pixel stands for a block of 4x4, and the formula picks the point at its
            // middle: x = 0 reads column 2, and x = 79 reads column 318.
            const QColor s = small.pixelColor(x, y), w = whole.pixelColor((2 * x + 1) * 4 / 2, (2 * y + 1) * 4 / 2);
            const int d = std::max({std::abs(s.red() - w.red()), std::abs(s.green() - w.green()), std::abs(s.blue() - w.blue())});
            worst = std::max(worst, d);
        }
    // The whole picture's fast conversion rounds coarser (75 % grey comes out 188, not 191).
    EXPECT_LE(worst, 6);
    renderer.setSource(nullptr);
    stream->release();
}

// A renderer kept for its sound (a hidden seat) converts nothing: its frames are counted and its size known,
// its last picture kept; a view, or a reader of its last frame, brings new pictures.
TEST_F(MediaPeerTest, ARendererNobodyShowsCountsItsFramesAndConvertsNone)
{
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(320, 240)}});
    VideoRenderer renderer;
    renderer.setSource(stream);
    ASSERT_TRUE(test::waitUntil([&] { return renderer.frames() >= 10 && renderer.videoWidth() == 320; }, 10000));
    // This reading is itself a request: from here the renderer converts for kAskedKeepsMs even
    // without a view.
    EXPECT_TRUE(renderer.lastFrame().isNull()) << "nobody asked: nothing converted";

    int view = 0;
    renderer.setViewBox(&view, {80, 40}, true);
    ASSERT_TRUE(test::waitUntil([&] { return renderer.lastFrame().size() == QSize(80, 60); }, 10000)) << "a view gets pictures";
    QTest::qWait(int(VideoRenderer::kAskedKeepsMs) + 200); // the reading above counts no more
    // An empty box withdraws the view. Together with the lapsed reading, nobody is asking for
    // pictures now.
    renderer.setViewBox(&view, {}, true);
    const quint64 counted = renderer.frames();
    QTest::qWait(1000);
    EXPECT_GT(renderer.frames(), counted + 5) << "frames are still counted";
    // Reading the last picture asks for new ones again, which is why the wait below sees the full
    // 320x240 without a view.
    EXPECT_EQ(renderer.lastFrame().size(), QSize(80, 60)) << "nobody showed it: the view's last picture, none converted since";
    EXPECT_TRUE(test::waitUntil([&] { return renderer.lastFrame().size() == QSize(320, 240); }, 10000)) << "a reader gets pictures";
    renderer.setSource(nullptr);
    stream->release();
}

// Converted pictures are written again once nobody holds them: a picture a view still holds must never
// change under it, each frame must come as a picture the views have not seen (they repaint on a new cache
// key), and a renderer that lets go of a received track hears of no frame afterwards.
TEST_F(MediaPeerTest, AReceivedPictureNeverChangesWhileHeldAndEveryFrameIsANewOne)
{
    auto *devs = static_cast<TestDeviceProvider *>(MediaDevices::instance().provider());
    const QString was = devs->videoPattern;
    devs->videoPattern = "ball"; // every frame a different picture
    auto restore = qScopeGuard([devs, was] { devs->videoPattern = was; });
    Publisher p = publish("m8", 800, sized(320, 240));
    auto v = watch("m8");
    ASSERT_TRUE(test::waitUntil([&] { return v->renderer->frames() >= 3; }, 20000));
    int view = 0;
    v->renderer->setViewBox(&view, {80, 40}, true);
    // picture shares its pixels with the one the renderer handed out, while copy has its own. If
    // the renderer wrote into a picture still held, the two would differ.
    struct Held
    {
        QImage picture, copy;
    };
    std::mutex lock;
    QList<Held> held;
    QList<qint64> keys;
    std::atomic<bool> released{false}, afterRelease{false};
    v->renderer->frameObserver = [&](const QImage &img) {
        if (released)
            afterRelease = true;
        // Pictures converted before the view's size took effect are left out, so the keys and held
        // pictures are all from the same 80x60 conversion.
        if (img.size() != QSize(80, 60))
            return;
        std::lock_guard g(lock);
        keys << img.cacheKey();
        // Every third one is kept, the others let go at once and so written again.
        if (keys.size() % 3 == 0 && held.size() < 20)
            held << Held{img, img.copy()};
    };
    // One picture in three is kept, so 20 held ones take 60 frames. The lock is released between
    // polls, which lets the observer go on filling the lists.
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard g(lock);
        return held.size() >= 20;
    }, 20000));
    v->renderer->setSource(nullptr);
    // Set after setSource has returned: from then on a call to the observer is one that came too
    // late.
    released = true;
    QTest::qWait(300);
    EXPECT_FALSE(afterRelease);
    v->renderer->frameObserver = nullptr;
    std::lock_guard g(lock);
    for (int i = 0; i < held.size(); ++i)
        EXPECT_TRUE(held[i].picture == held[i].copy) << "picture " << i << " changed while held";
    EXPECT_FALSE(held.first().copy == held.last().copy) << "the ball moves: the pictures must differ";
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_NE(keys[i], keys[i - 1]) << "frame " << i << " looks like the one before it to a view";
    v->pc->close();
    p.pc->close();
    p.stream->release();
}

TEST_F(MediaPeerTest, ABranchJoiningWhileFramesFlowKeepsTheTrackRunning)
{
    auto stream = MediaDevices::instance().getUserMedia({{"video", sized(160, 120)}});
    auto track = stream->videoTracks().first();
    ASSERT_TRUE(test::waitUntil([&] { return track->buffers() > 0; }, 10000));
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *q = gst_element_factory_make("queue", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin), q, sink, nullptr);
    gst_element_link(q, sink);
    GstPad *qSink = gst_element_get_static_pad(q, "sink");
    // addBranch links the bin as a single element, so the queue's input is shown on the outside
    // through a ghost pad. That pad holds its own reference, hence the unref below.
    GstPad *ghost = gst_ghost_pad_new("sink", qSink);
    gst_object_unref(qSink);
    gst_element_add_pad(bin, ghost);
    // The plus sign turns the lambda into the plain function pointer that G_CALLBACK needs. It
    // runs inside the linking itself and holds it until two more frames have passed, or for 200
    // times 5 ms, one second at most.
    auto holdUntilAFramePassed = +[](GstPad *, GstPad *, gpointer data) {
        auto *t = static_cast<MediaTrack *>(data);
        const quint64 before = t->buffers();
        for (int i = 0; i < 200 && t->buffers() < before + 2; ++i)
            g_usleep(5000);
    };
    g_signal_connect(ghost, "linked", G_CALLBACK(holdUntilAFramePassed), track.get());
    GstPad *teePad = track->addBranch(bin);
    // Read once the branch has joined, so the 10 further frames prove that the capture survived
    // the linking.
    const quint64 joined = track->buffers();
    EXPECT_TRUE(test::waitUntil([&] { return track->buffers() >= joined + 10; }, 10000)) << track->buffers() - joined;
    track->removeBranch(teePad, bin);
    stream->release();
}

TEST_F(MediaPeerTest, EveryReceivedSoundPlaysThroughOneOutputWhileAnyIsReceived)
{
    SoundOut &out = SoundOut::instance();
    // The output is shared by the process, so this holds only if earlier viewers have given up
    // their inputs.
    ASSERT_EQ(out.inputs(), 0u);
    EXPECT_FALSE(out.running());
    Publisher p = publish("m1");
    // Two viewers of one live receive a sound track each, and so make two inputs.
    auto a = watch("m1"), b = watch("m1");
    ASSERT_TRUE(test::waitUntil([&] { return a->audio && b->audio && a->audio->buffers() > 20 && b->audio->buffers() > 20; }, 20000));
    EXPECT_EQ(out.inputs(), 2u);
    EXPECT_TRUE(out.running());
    // The output plays as the sound server asks, the tones mixed in.
    EXPECT_TRUE(test::waitUntil([&] { return out.lastPeak() > 0.05; }, 5000)) << out.lastPeak();
    // Steps of 10 ms, as fast as they are played: about one per 10 ms of the time that passed (a loaded machine
    // may wait longer than asked, and the sound server catches up after it starved), where an output that does
    // not keep time would make thousands.
    const uint64_t chunks = out.chunks();
    QElapsedTimer waited;
    waited.start();
    QTest::qWait(1000);
    // The bounds follow the time really spent: after exactly 1000 ms tens is 100, and 51 to 229
    // steps are accepted.
    const qint64 played = qint64(out.chunks() - chunks), tens = waited.elapsed() / 10;
    EXPECT_GT(played, tens / 2) << tens;
    EXPECT_LT(played, 2 * tens + 30) << tens;
    // A silenced track is silence in the mix.
    a->audio->setEnabled(false);
    b->audio->setEnabled(false);
    EXPECT_TRUE(test::waitUntil([&] { return out.lastPeak() == 0; }, 5000)) << out.lastPeak();
    // An input lasts as long as its viewer, and the output stops once the last one has left.
    a.reset();
    b.reset();
    EXPECT_TRUE(test::waitUntil([&] { return out.inputs() == 0; }, 5000)) << out.inputs();
    EXPECT_FALSE(out.running());
    p.pc->close();
    p.stream->release();
}

// Interleaved stereo frames of one value.
std::vector<int16_t> frames(size_t n, int16_t v) { return std::vector<int16_t>(n * SoundMix::kChannels, v); }

TEST(SoundMixTest, StreamsStartWhenEnoughIsQueuedAreSummedAndLoseTheirOldestWhenFarAhead)
{
    SoundMix mix;
    const int a = mix.add(), b = mix.add();
    // Calls count in frames, while the buffer holds kChannels samples for each of them.
    std::vector<int16_t> out(480 * SoundMix::kChannels);
    auto first = [&] { return out.front(); };
    // Too little queued to start: silence, nothing taken.
    mix.push(a, frames(SoundMix::kStartFrames - 1, 1000).data(), SoundMix::kStartFrames - 1);
    EXPECT_EQ(mix.mix(out.data(), 480), 0);
    EXPECT_EQ(mix.queued(a), SoundMix::kStartFrames - 1);
    mix.push(a, frames(1, 1000).data(), 1);
    mix.push(b, frames(SoundMix::kStartFrames, 2000).data(), SoundMix::kStartFrames);
    // mix returns the peak as a fraction of full scale: 1000 and 2000 add up to 3000, divided by
    // 32768.
    EXPECT_NEAR(mix.mix(out.data(), 480), 3000 / 32768.0, 1e-9);
    EXPECT_EQ(first(), 3000);
    // The streams are taken from in equal steps: of the kStartFrames now queued for this one, 480
    // are gone.
    EXPECT_EQ(mix.queued(a), SoundMix::kStartFrames - 480);
    // Loud streams clip instead of wrapping round.
    SoundMix loud;
    for (const int id : {loud.add(), loud.add()})
        loud.push(id, frames(SoundMix::kStartFrames, 30000).data(), SoundMix::kStartFrames);
    // 30000 twice makes 60000, beyond the 32767 that a sample can hold.
    loud.mix(out.data(), 480);
    EXPECT_EQ(first(), INT16_MAX);
    // A stream that runs dry mid-step ends it in silence and waits to have enough again.
    SoundMix dry;
    const int c = dry.add();
    dry.push(c, frames(SoundMix::kStartFrames + 100, 500).data(), SoundMix::kStartFrames + 100);
    // Takes whole steps until fewer than 480 frames are left. The next mix uses up that rest, so
    // the output begins with 500 and ends in 0.
    for (size_t left = SoundMix::kStartFrames + 100; left >= 480; left -= 480)
        dry.mix(out.data(), 480);
    dry.mix(out.data(), 480);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out.back(), 0);
    dry.push(c, frames(100, 500).data(), 100);
    EXPECT_EQ(dry.mix(out.data(), 480), 0) << "it waits to have enough again";
    // Far ahead: the oldest go, the newest stay.
    dry.push(c, frames(SoundMix::kMostFrames, 7).data(), SoundMix::kMostFrames);
    // 100 frames were still waiting, so this push takes the queue past kMostFrames. It is cut back
    // to the newest kStartFrames, all of which have the value 7.
    EXPECT_EQ(dry.queued(c), SoundMix::kStartFrames);
    dry.mix(out.data(), 480);
    EXPECT_EQ(first(), 7);
    // Samples for a stream that left are dropped.
    dry.remove(c);
    dry.push(c, frames(10, 1).data(), 10);
    EXPECT_EQ(dry.inputs(), 0u);
    EXPECT_EQ(dry.queued(c), 0u);
}

TEST_F(MediaPeerTest, BadInputIsAnErrorNotACrash)
{
    PeerConnection pc(config());
    // The error comes out when the task is awaited, so the helper catches it there; the
    // constructor below throws directly and needs none.
    EXPECT_TRUE(test::await(raisesMediaError(pc.setRemoteDescription("offer", ""))));
    EXPECT_TRUE(test::await(raisesMediaError(pc.setRemoteDescription("offer", "v=0\r\nnonsense"))));
    EXPECT_THROW(PeerConnection({{"iceServers", "stun:x"}}), MediaError);
    auto *devs = static_cast<TestDeviceProvider *>(MediaDevices::instance().provider());
    // With no devices left getUserMedia has nothing to open. The default list is put back below
    // because the provider is shared, and EXPECT, unlike ASSERT, goes on to that line after a
    // failure.
    devs->setDevices({}, false);
    EXPECT_THROW(MediaDevices::instance().getUserMedia({{"audio", true}}), MediaError);
    devs->setDevices(TestDeviceProvider::defaultDevices(), false);
}

} // namespace
