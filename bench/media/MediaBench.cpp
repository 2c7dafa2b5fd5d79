// Publisher CPU for 720p30 (share of one core) and publish-to-first-decoded-frame time, against the
// stand-in media server on loopback. cpu_share_of_one_core is the publisher without its test source
// (source_share, measured first on the same capture; with_source_share is both); bare_share is the same
// measure of a bare pipeline with the same sources, encoders and settings into a fakesink, run alternately
// with the client in each round; ratio_to_bare is the median of the rounds' ratios (ZOMLY_BENCH_ROUNDS,
// 3 by default; every share is a median over the rounds). The first-frame counters are each step's mean
// time from the start in ms. ZOMLY_BENCH_STEPS=1 prints every iteration's steps, and
// GST_DEBUG=benchsteps:5 puts them into a GStreamer log.
#include "media/Media.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace media;

GST_DEBUG_CATEGORY_STATIC(benchSteps);

namespace {
QProcess *g_service = nullptr;
int g_port = 0;

QJsonObject post(const QString &path, const QJsonObject &body)
{
    static QNetworkAccessManager net;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(g_port).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *r = net.post(req, QJsonDocument(body).toJson());
    (void)QTest::qWaitFor([r] { return r->isFinished(); }, 15000);
    const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
    r->deleteLater();
    return out;
}

template<class T>
T wait(QCoro::Task<T> &&t) { return QCoro::waitFor(std::move(t)); }

struct Usage
{
    double cpu = 0;     // seconds of CPU, user and system
    double faults = 0;  // minor page faults
    double wall = 0;    // seconds
};

Usage usageNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage out;
    out.cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    out.faults = double(u.ru_minflt);
    out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return out;
}

// CPU share of one core and page faults per second over a stretch of running.
std::pair<double, double> measure(int ms)
{
    const Usage a = usageNow();
    QTest::qWait(ms);
    const Usage b = usageNow();
    const double wall = b.wall - a.wall;
    return {(b.cpu - a.cpu) / wall, (b.faults - a.faults) / wall};
}

QVariantMap video720p30()
{
    return {{"width", QVariantMap{{"ideal", 720}}}, {"height", QVariantMap{{"ideal", 1280}}}, {"frameRate", QVariantMap{{"ideal", 30}}}};
}

QVariantMap config() { return {{"iceServers", QVariantList{}}, {"bundlePolicy", "max-bundle"}}; }

struct Pub
{
    std::shared_ptr<MediaStream> stream;
    std::unique_ptr<PeerConnection> pc;
};

// Publishes an open capture, or a new one when none is given.
Pub publish(const QString &live, std::shared_ptr<MediaStream> stream = {}, const std::function<void(const char *)> &mark = [](const char *) {})
{
    Pub p;
    p.stream = stream ? stream : MediaDevices::instance().getUserMedia({{"audio", true}, {"video", video720p30()}});
    mark("capture");
    p.pc = std::make_unique<PeerConnection>(config());
    p.pc->onConnectionState = [mark](const QString &s) {
        if (s == "connected")
            mark("publisher_connected");
    };
    p.pc->addTransceiver(p.stream->audioTracks().first(), "sendonly");
    Encoding e;
    e.maxBitrate = 1500000;
    e.maxFramerate = 30;
    p.pc->addTransceiver(p.stream->videoTracks().first(), "sendonly", {e});
    const QString offer = wait(p.pc->createOffer());
    mark("offer");
    const QString answer = post("/live/" + live + "/publish", {{"sdp", offer}}).value("answer").toString();
    mark("publish_reply");
    wait(p.pc->setRemoteDescription("answer", answer));
    mark("publish_done");
    return p;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Shares
{
    double source = 0, total = 0, fps = 0;
    double publish() const { return total - source; }
};

GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++*static_cast<std::atomic<quint64> *>(data);
    return GST_PAD_PROBE_OK;
}

// The client's sources, encoders and settings with nothing around them: the test picture and tone, each
// encoded and packetised into a fakesink (or, without encoders, the sources alone).
GstElement *barePipeline(const QString &codec, bool encode)
{
    QByteArray d = "videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
                   "video/x-raw,format=I420,width=720,height=1280,framerate=30/1 ! ";
    if (!encode)
        d += "fakesink sync=false ";
    else if (codec == QLatin1String("H264"))
        d += "x264enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max=60 bitrate=1500 threads=1 ! "
             "video/x-h264,profile=constrained-baseline ! rtph264pay config-interval=-1 pt=102 aggregate-mode=zero-latency ! "
             "fakesink sync=false ";
    else
        d += "vp8enc name=enc deadline=1 threads=1 target-bitrate=1500000 keyframe-max-dist=60 error-resilient=default "
             "cpu-used=8 end-usage=cbr ! rtpvp8pay pt=96 picture-id-mode=15-bit ! fakesink sync=false ";
    d += "audiotestsrc is-live=true volume=0.3 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! ";
    d += encode ? "opusenc bitrate=32000 ! rtpopuspay pt=111 ! fakesink sync=false" : "fakesink sync=false";
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(d.constData(), &err);
    if (err) {
        fprintf(stderr, "bare pipeline: %s\n", err->message);
        g_error_free(err);
    }
    return p;
}

Shares runBare(const QString &codec)
{
    Shares out;
    GstElement *source = barePipeline(codec, false);
    gst_element_set_state(source, GST_STATE_PLAYING);
    QTest::qWait(1000);
    out.source = measure(5000).first;
    gst_element_set_state(source, GST_STATE_NULL);
    gst_object_unref(source);
    GstElement *p = barePipeline(codec, true);
    std::atomic<quint64> frames{0};
    GstElement *enc = gst_bin_get_by_name(GST_BIN(p), "enc");
    GstPad *encSrc = gst_element_get_static_pad(enc, "src");
    gst_pad_add_probe(encSrc, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &frames, nullptr);
    gst_object_unref(encSrc);
    gst_object_unref(enc);
    gst_element_set_state(p, GST_STATE_PLAYING);
    QTest::qWait(1000);
    const quint64 f0 = frames;
    const Usage u0 = usageNow();
    out.total = measure(10000).first;
    out.fps = double(frames - f0) / (usageNow().wall - u0.wall);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return out;
}

// The capture of the test picture and tone alone first, then the same capture published (as the studio does:
// preview, then go live). The difference is what publishing costs (encoders, packetising, encryption), apart
// from the test source, which stands in for a camera and costs far more than one.
Shares runClient(const QString &codec, int round, std::pair<double, double> &faults)
{
    Shares out;
    auto stream = MediaDevices::instance().getUserMedia({{"audio", true}, {"video", video720p30()}});
    QTest::qWait(1000);
    const auto [source, sourceFaults] = measure(5000);
    Pub p = publish(QStringLiteral("bench-cpu-%1-%2").arg(codec).arg(round), stream);
    QTest::qWait(1000); // past start-up
    auto video = p.pc->senders().last();
    const quint64 f0 = video->framesEncoded();
    const Usage u0 = usageNow();
    const auto [total, totalFaults] = measure(10000);
    out.fps = double(video->framesEncoded() - f0) / (usageNow().wall - u0.wall);
    out.source = source;
    out.total = total;
    faults = {totalFaults, sourceFaults};
    p.pc->close();
    p.stream->release();
    return out;
}

void PublisherCpu720p30(benchmark::State &state, const char *codec)
{
    Engine::setVideoCodec(codec);
    const int asked = qEnvironmentVariableIntValue("ZOMLY_BENCH_ROUNDS");
    const int rounds = asked > 0 ? asked : 3;
    for (auto _ : state) {
        std::vector<double> client, bare, ratio, withSource, source, bareSource, fps, bareFps, faults, sourceFaults;
        for (int r = 0; r < rounds; ++r) {
            // Turn about, so that a machine getting busier or quieter weighs on both alike.
            std::pair<double, double> f;
            Shares c, b;
            if (r % 2 == 0) {
                b = runBare(codec);
                c = runClient(codec, r, f);
            } else {
                c = runClient(codec, r, f);
                b = runBare(codec);
            }
            client.push_back(c.publish());
            bare.push_back(b.publish());
            ratio.push_back(b.publish() > 0 ? c.publish() / b.publish() : 0);
            withSource.push_back(c.total);
            source.push_back(c.source);
            bareSource.push_back(b.source);
            fps.push_back(c.fps);
            bareFps.push_back(b.fps);
            faults.push_back(f.first);
            sourceFaults.push_back(f.second);
            if (qEnvironmentVariableIsSet("ZOMLY_BENCH_STEPS"))
                fprintf(stderr, "round %d %s client %.3f (source %.3f) bare %.3f (source %.3f) ratio %.3f fps %.1f/%.1f\n", r, codec,
                        c.publish(), c.source, b.publish(), b.source, ratio.back(), c.fps, b.fps);
        }
        state.counters["cpu_share_of_one_core"] = median(client);
        state.counters["with_source_share"] = median(withSource);
        state.counters["source_share"] = median(source);
        state.counters["bare_share"] = median(bare);
        state.counters["bare_source_share"] = median(bareSource);
        state.counters["ratio_to_bare"] = median(ratio);
        state.counters["frames_per_s"] = median(fps);
        state.counters["bare_frames_per_s"] = median(bareFps);
        state.counters["faults_per_s"] = median(faults);
        state.counters["source_faults_per_s"] = median(sourceFaults);
    }
    Engine::setVideoCodec("VP8");
}

// Publish to the first frame the viewer decodes, with the steps on the way (ms from the start).
void FirstDecodedFrame(benchmark::State &state)
{
    QMap<QString, double> sums;
    int n = 0;
    for (auto _ : state) {
        const QString live = QStringLiteral("bench-first-%1").arg(n++);
        QMap<QString, double> at;
        QElapsedTimer t;
        t.start();
        auto mark = [&](const char *step) {
            if (!at.contains(step)) {
                at[step] = t.nsecsElapsed() / 1e6;
                GST_CAT_INFO(benchSteps, "%s", step); // lines up with GST_DEBUG logs
            }
        };
        Pub p = publish(live, {}, mark);
        VideoRenderer renderer;
        std::shared_ptr<MediaStream> built = std::make_shared<MediaStream>("zomly-live");
        const QJsonObject w = post("/live/" + live + "/watch", {});
        mark("watch_reply");
        PeerConnection viewer(config());
        viewer.onConnectionState = [&](const QString &s) {
            if (s == "connected")
                mark("viewer_connected");
        };
        viewer.onTrack = [&](const TrackEvent &e) {
            built->addTrack(e.track);
            if (e.track->kind() == "video") {
                mark("viewer_track");
                renderer.setSource(built);
            }
        };
        wait(viewer.setRemoteDescription("offer", w.value("offer").toString()));
        const QString answer = wait(viewer.createAnswer());
        mark("viewer_answer");
        post("/live/" + live + "/answer", {{"sdp", answer}});
        mark("answer_posted");
        auto video = p.pc->senders().last();
        if (!QTest::qWaitFor([&] {
                if (video->framesEncoded() > 0)
                    mark("first_encoded");
                for (const auto &track : built->videoTracks())
                    if (track->buffers() > 0)
                        mark("first_decoded");
                return renderer.frames() > 0;
            }, 20000))
            state.SkipWithError("no frame");
        mark("first_frame");
        state.SetIterationTime(at["first_frame"] / 1000.0);
        for (auto i = at.cbegin(); i != at.cend(); ++i)
            sums[i.key()] += i.value();
        if (qEnvironmentVariableIsSet("ZOMLY_BENCH_STEPS")) {
            QStringList line;
            for (auto i = at.cbegin(); i != at.cend(); ++i)
                line << QStringLiteral("%1=%2").arg(i.key()).arg(qRound(i.value()));
            fprintf(stderr, "steps %s\n", qPrintable(line.join(' ')));
        }
        renderer.release();
        viewer.close();
        p.pc->close();
        p.stream->release();
    }
    for (auto i = sums.cbegin(); i != sums.cend(); ++i)
        state.counters[(i.key() + "_ms").toStdString()] = i.value() / std::max(1, n);
}

BENCHMARK_CAPTURE(PublisherCpu720p30, vp8, "VP8")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PublisherCpu720p30, h264, "H264")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstDecodedFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Engine::init();
    GST_DEBUG_CATEGORY_INIT(benchSteps, "benchsteps", 0, "benchmark steps");
    Engine::setLoopbackOnly(true);
    MediaDevices::instance().setProvider(new TestDeviceProvider);
    g_service = new QProcess;
    g_service->start("node", {ZOMLY_SOURCE_DIR "/service/src/server.js", "--port", "0", "--control", "--quiet"});
    if (!g_service->waitForReadyRead(15000))
        return 1;
    g_port = QString::fromUtf8(g_service->readLine()).section(' ', 1).trimmed().toInt();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_service->closeWriteChannel();
    g_service->waitForFinished(5000);
    return 0;
}
