// The Qt Multimedia player on the demo clips: from the stand-in over HTTP and from the file cache.
#include "util/VideoCache.h"
#include "util/VideoPlayer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <gtest/gtest.h>

#include "support/ServiceApi.h"
#include "support/TestUtil.h"

namespace {

// The text of the VideoError a task ends with, or none when it succeeds.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const VideoError &e) {
        co_return e.text;
    }
    co_return std::nullopt;
}

struct Played
{
    QPointer<VideoPlayer> player;
    explicit Played(VideoPlayer *p) : player(p) {}
    ~Played()
    {
        if (player)
            player->release();
    }
    VideoPlayer *operator->() const { return player; }
};

} // namespace

TEST(QtVideoPlayer, PlaysLoopsMutesChangesRateAndSeeksAClipFromTheService)
{
    StandIn *si = test::freshService();
    ASSERT_TRUE(si);
    Played p(VideoPlayer::network(si->baseUrl() + "/file/video/treino.mp4"));
    EXPECT_EQ(p->kind(), VideoPlayer::Kind::network);
    test::await(p->initialize());
    EXPECT_TRUE(p->value().initialized);
    EXPECT_NEAR(double(p->value().duration), 6000, 300);
    test::await(p->setLooping(true));
    test::await(p->setVolume(0));
    test::await(p->setPlaybackSpeed(2.0));
    EXPECT_TRUE(p->value().looping);
    EXPECT_EQ(p->value().volume, 0);
    EXPECT_EQ(p->value().speed, 2.0);
    test::await(p->play());
    ASSERT_TRUE(test::waitUntil([&] { return p->frames() >= 10 && p->value().position > 0; }, 15000))
        << "frames " << p->frames();
    EXPECT_TRUE(p->value().playing);
    EXPECT_EQ(p->value().size, QSize(360, 640));
    EXPECT_FALSE(p->frame().isNull());
    EXPECT_EQ(p->frame().size(), QSize(360, 640));

    // Near the end, then round again from the start.
    test::await(p->seekTo(5000));
    ASSERT_TRUE(test::waitUntil([&] { return p->value().position >= 4500; }, 5000)) << p->value().position;
    ASSERT_TRUE(test::waitUntil([&] { return p->value().position < 3000; }, 10000)) << "it loops";
    EXPECT_TRUE(p->value().error.isEmpty()) << p->value().error.toStdString();
    test::await(p->pause());
    ASSERT_TRUE(test::waitUntil([&] { return !p->value().playing; }, 5000));
    // The service answers ranges, which players seek with.
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(si->baseUrl() + "/file/video/treino.mp4"));
    req.setRawHeader("Range", "bytes=100-1123");
    QNetworkReply *reply = net.get(req);
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(reply->readAll().size(), 1024);
    reply->deleteLater();
}

// Round after round a looping clip plays on: it is never reported paused between rounds, and after each start
// over the position moves on again (a clip that stopped on its first picture after a round did not). From the
// file cache, where nothing is buffered between rounds.
TEST(QtVideoPlayer, ALoopingClipPlaysOnRoundAfterRoundWithoutStopping)
{
    StandIn *si = test::freshService();
    ASSERT_TRUE(si);
    const std::optional<QString> file = test::await(VideoCache::preload(si->baseUrl() + "/file/video/treino.mp4"));
    ASSERT_TRUE(file.has_value());
    Played p(VideoPlayer::file(*file));
    test::await(p->initialize());
    test::await(p->setLooping(true));
    test::await(p->setVolume(0));
    test::await(p->setPlaybackSpeed(2.0));
    test::await(p->play());
    ASSERT_TRUE(test::waitUntil([&] { return p->value().playing; }, 10000));
    test::await(p->seekTo(4500));
    ASSERT_TRUE(test::waitUntil([&] { return p->value().playing && p->value().position > 4600; }, 5000));
    QTest::qWait(200); // the seek's own pause and play are behind

    int stops = 0, rounds = 0;
    qint64 last = p->value().position, movedOn = 0;
    QObject::connect(p.player, &VideoPlayer::changed, p.player, [&] {
        const VideoValue v = p->value();
        if (!v.playing)
            ++stops;
        if (v.position + 2000 < last) {
            ++rounds;
            movedOn = 0;
        } else if (rounds > 0 && v.position > last) {
            movedOn = v.position;
        }
        last = v.position;
    });
    ASSERT_TRUE(test::waitUntil([&] { return rounds >= 2 && movedOn > 1500; }, 20000))
        << "rounds " << rounds << ", then at " << last;
    EXPECT_EQ(stops, 0) << "reported paused between rounds";
    EXPECT_EQ(p->value().speed, 2.0);
    EXPECT_TRUE(p->value().error.isEmpty()) << p->value().error.toStdString();

    // Looping turned off, the clip stops at its end and stays there.
    test::await(p->setLooping(false));
    ASSERT_TRUE(test::waitUntil([&] { return !p->value().playing && p->value().position > 5000; }, 10000)) << last;
    QTest::qWait(1500);
    EXPECT_FALSE(p->value().playing);
    EXPECT_GT(p->value().position, 5000);
}

TEST(QtVideoPlayer, PlaysTheCachedFileAndFailsCleanlyOnBadMediaOrRelease)
{
    StandIn *si = test::freshService();
    ASSERT_TRUE(si);
    const std::optional<QString> file = test::await(VideoCache::preload(si->baseUrl() + "/file/video/paisagem.mp4"));
    ASSERT_TRUE(file.has_value());
    si->clearLog();
    {
        Played p(VideoPlayer::file(*file));
        EXPECT_EQ(p->kind(), VideoPlayer::Kind::file);
        test::await(p->initialize());
        test::await(p->setVolume(0));
        test::await(p->play());
        ASSERT_TRUE(test::waitUntil([&] { return p->frames() >= 5; }, 15000)) << "frames " << p->frames();
        EXPECT_EQ(p->value().size, QSize(640, 360));
        EXPECT_NEAR(double(p->value().duration), 10000, 300);
    }
    EXPECT_TRUE(si->log("/file/video/paisagem.mp4").isEmpty()) << "the cached copy plays without the network";

    // Not a video: initialising fails with an error, not a hang.
    const QString junk = QDir::tempPath() + "/zomly-not-a-video.mp4";
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    }
    {
        Played p(VideoPlayer::file(junk));
        EXPECT_TRUE(test::await(failureOf(p->initialize())).has_value());
    }
    QFile::remove(junk);

    // Released while it initialises: the wait ends with an error, and calls after it fail.
    VideoPlayer *p = VideoPlayer::network(si->baseUrl() + "/file/video/viagem.mp4");
    auto init = failureOf(p->initialize());
    QPointer<VideoPlayer> watch(p);
    p->release();
    p->release();
    EXPECT_TRUE(test::await(std::move(init)).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return watch.isNull(); }, 3000)) << "a released player deletes itself";
}
