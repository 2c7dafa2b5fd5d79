// Publisher CPU for 720p30 (share of one core) and publish-to-first-decoded-frame time, against the
// stand-in media server on loopback. cpu_share_of_one_core is the publisher without its test source
// (source_share, measured first on the same capture; with_source_share is both); the first-frame counters
// are each step's mean time from the start in ms. ZOMLY_BENCH_STEPS=1 prints every iteration's steps, and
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
#include <chrono>
#include <functional>
#include <sys/resource.h>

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

// The capture of the test picture and tone alone first, then the same capture published (as the studio does:
// preview, then go live). The difference is what publishing costs (encoders, packetising, encryption), apart
// from the test source, which stands in for a camera and costs far more than one.
void PublisherCpu720p30(benchmark::State &state, const char *codec)
{
    Engine::setVideoCodec(codec);
    for (auto _ : state) {
        auto stream = MediaDevices::instance().getUserMedia({{"audio", true}, {"video", video720p30()}});
        QTest::qWait(1000);
        const auto [source, sourceFaults] = measure(5000);
        Pub p = publish(QStringLiteral("bench-cpu-") + codec, stream);
        QTest::qWait(1000); // past start-up
        const auto [total, faults] = measure(10000);
        state.counters["cpu_share_of_one_core"] = total - source;
        state.counters["with_source_share"] = total;
        state.counters["source_share"] = source;
        state.counters["faults_per_s"] = faults;
        state.counters["source_faults_per_s"] = sourceFaults;
        p.pc->close();
        p.stream->release();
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
