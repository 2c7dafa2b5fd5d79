// Publisher CPU for 720p30 (share of one core) and publish-to-first-decoded-frame time, against the
// stand-in media server on loopback.
#include "media/Media.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace media;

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

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QVariantMap config() { return {{"iceServers", QVariantList{}}, {"bundlePolicy", "max-bundle"}}; }

struct Pub
{
    std::shared_ptr<MediaStream> stream;
    std::unique_ptr<PeerConnection> pc;
};

Pub publish(const QString &live)
{
    Pub p;
    QVariantMap video{{"width", QVariantMap{{"ideal", 720}}}, {"height", QVariantMap{{"ideal", 1280}}}, {"frameRate", QVariantMap{{"ideal", 30}}}};
    p.stream = MediaDevices::instance().getUserMedia({{"audio", true}, {"video", video}});
    p.pc = std::make_unique<PeerConnection>(config());
    p.pc->addTransceiver(p.stream->audioTracks().first(), "sendonly");
    Encoding e;
    e.maxBitrate = 1500000;
    e.maxFramerate = 30;
    p.pc->addTransceiver(p.stream->videoTracks().first(), "sendonly", {e});
    const QString offer = wait(p.pc->createOffer());
    wait(p.pc->setRemoteDescription("answer", post("/live/" + live + "/publish", {{"sdp", offer}}).value("answer").toString()));
    return p;
}

void PublisherCpu720p30(benchmark::State &state, const char *codec)
{
    Engine::setVideoCodec(codec);
    double share = 0;
    for (auto _ : state) {
        Pub p = publish(QStringLiteral("bench-cpu-") + codec);
        QTest::qWait(1000); // past start-up
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        QTest::qWait(10000);
        share = (cpuSeconds() - c0) / (t.nsecsElapsed() / 1e9);
        p.pc->close();
        p.stream->release();
    }
    state.counters["cpu_share_of_one_core"] = share;
    Engine::setVideoCodec("VP8");
}

void FirstDecodedFrame(benchmark::State &state)
{
    double ms = 0;
    int n = 0;
    for (auto _ : state) {
        const QString live = QStringLiteral("bench-first-%1").arg(n++);
        QElapsedTimer t;
        t.start();
        Pub p = publish(live);
        VideoRenderer renderer;
        std::shared_ptr<MediaStream> built = std::make_shared<MediaStream>("zomly-live");
        const QJsonObject w = post("/live/" + live + "/watch", {});
        PeerConnection viewer(config());
        viewer.onTrack = [&](const TrackEvent &e) {
            built->addTrack(e.track);
            if (e.track->kind() == "video")
                renderer.setSource(built);
        };
        wait(viewer.setRemoteDescription("offer", w.value("offer").toString()));
        post("/live/" + live + "/answer", {{"sdp", wait(viewer.createAnswer())}});
        if (!QTest::qWaitFor([&] { return renderer.frames() > 0; }, 20000))
            state.SkipWithError("no frame");
        ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        renderer.release();
        viewer.close();
        p.pc->close();
        p.stream->release();
    }
    state.counters["first_frame_ms"] = ms;
}

BENCHMARK_CAPTURE(PublisherCpu720p30, vp8, "VP8")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PublisherCpu720p30, h264, "H264")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstDecodedFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
