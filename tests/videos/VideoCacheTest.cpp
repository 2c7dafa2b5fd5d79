/*
 * Runs the video cache against a local service and a real folder, from the naming of files through
 * downloading to the trimming of old ones. A preload asks for the file on disk first, joins a
 * download already running for the same address, and otherwise fetches into a part file that
 * becomes the final one only on success. The tests check this from outside, through the service's
 * request log, the number of running downloads and what lies in the folder. That folder is shared
 * by all of them, so it has to be emptied before sizes or files are counted.
 */
#include "util/VideoCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "support/StandIn.h"
#include "support/TestUtil.h"

namespace {

// Being 64 bits wide, it keeps products such as 600 * kMiB in 64 bits as well.
constexpr qint64 kMiB = 1 << 20;

// A missing folder is reported as a failure, and the empty string then lets the caller go on
// without reading an empty optional.
QString folder()
{
    const std::optional<QString> f = test::await(VideoCache::folder());
    EXPECT_TRUE(f.has_value());
    return f.value_or(QString());
}

void emptyFolder()
{
    // Hidden files are listed too, so leftovers whose names begin with a dot do not slip into the
    // next test. Subfolders are left alone.
    for (const QFileInfo &fi : QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(fi.absoluteFilePath());
}

// Files in the folder other than whole videos (partial downloads, leftovers).
QStringList partials()
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden))
        if (!fi.fileName().endsWith(".mp4"))
            out << fi.fileName();
    return out;
}

// The time is set last because changing the size would renew it, and trimming goes by this time. A
// failed assertion leaves only this helper, so the calling test carries on and fails at its own
// checks.
void makeFile(const QString &path, qint64 size, const QDateTime &used)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size)); // sparse: the size counts, the disk is spared
    ASSERT_TRUE(f.setFileTime(used, QFileDevice::FileModificationTime));
}

qint64 videoBytes()
{
    qint64 total = 0;
    for (const QFileInfo &fi : QDir(folder()).entryInfoList({"*.mp4"}, QDir::Files))
        total += fi.size();
    return total;
}

// A missing clip gives 0 and no error, which is what the setup checks for before a test compares
// sizes.
qint64 demoSize(const QString &name)
{
    return QFileInfo(QStringLiteral(ZOMLY_SOURCE_DIR "/service/media/videos/") + name).size();
}

class VideoCacheHttp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(si().running());
        // The service is one instance for all tests, so old log entries and scripted replies have
        // to go before requests are counted.
        si().reset();
        emptyFolder();
        ASSERT_GT(demoSize("praia.mp4"), 0) << "the demo clips are made by scripts/demo-videos";
    }
    static StandIn &si() { return StandIn::shared(); }
    static QString url(const QString &name) { return si().baseUrl() + "/file/video/" + name; }
    static int requests(const QString &name) { return int(si().log("/file/video/" + name).size()); }
};

} // namespace

TEST(VideoCache, NamesAreTheSha1OfTheWholeUrl)
{
    const QString a = VideoCache::fileName("https://cdn.zomly.com.br/v/1.mp4");
    // A SHA-1 is 20 bytes, so 40 hex digits, and the ending adds 4.
    EXPECT_EQ(a.size(), 44);
    EXPECT_TRUE(a.endsWith(".mp4"));
    EXPECT_EQ(a, QString::fromLatin1(QCryptographicHash::hash("https://cdn.zomly.com.br/v/1.mp4",
                                                               QCryptographicHash::Sha1).toHex()) + ".mp4");
    EXPECT_NE(a, VideoCache::fileName("https://cdn.zomly.com.br/v/1.mp4?t=2")) << "the query is part of the name";
    EXPECT_EQ(a, a.toLower());
}

TEST_F(VideoCacheHttp, EmptyOrRefusedAddressesDownloadNothing)
{
    for (const QString &bad : {QString(), QStringLiteral("file:///etc/hostname"), QStringLiteral("qrc:/assets/x.mp4"),
                              QStringLiteral("data:video/mp4;base64,AAAA"), QStringLiteral("http://example.com/a.mp4"),
                              QStringLiteral("not a url")}) {
        EXPECT_EQ(test::await(VideoCache::preload(bad)), std::nullopt) << bad.toStdString();
        EXPECT_EQ(test::await(VideoCache::cached(bad)), std::nullopt) << bad.toStdString();
    }
    // The log could only show requests to the local service. The number of running downloads and
    // the empty folder cover the other addresses.
    EXPECT_EQ(VideoCache::running(), 0);
    EXPECT_TRUE(si().log().isEmpty());
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoCacheHttp, ConcurrentPreloadsShareOneDownloadAndTheFileServesTheNext)
{
    const QString u = url("praia.mp4");
    EXPECT_EQ(test::await(VideoCache::cached(u)), std::nullopt) << "cached never downloads";
    // Both tasks are started before either is awaited. Awaiting the first at once would leave the
    // second to be served from disk, and the sharing would go untested.
    auto first = VideoCache::preload(u);
    auto second = VideoCache::preload(u);
    EXPECT_EQ(VideoCache::running(), 1);
    const std::optional<QString> a = test::await(std::move(first));
    const std::optional<QString> b = test::await(std::move(second));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, folder() + "/" + VideoCache::fileName(u));
    EXPECT_EQ(QFileInfo(*a).size(), demoSize("praia.mp4"));
    EXPECT_EQ(requests("praia.mp4"), 1);
    EXPECT_EQ(VideoCache::running(), 0);
    EXPECT_TRUE(partials().isEmpty());

    // From disk from now on: touched, not fetched.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(*a);
        // Opening for reading and writing keeps the content. Opening for writing only would empty
        // the file whose reuse is being tested.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(test::await(VideoCache::cached(u)), a);
    // The file was set back three days, so a time later than one day ago can only come from being
    // touched. The wide margin keeps the coarse file times of some disks out of it.
    EXPECT_GT(QFileInfo(*a).lastModified(), old.addDays(2));
    EXPECT_EQ(test::await(VideoCache::preload(u)), a);
    EXPECT_EQ(requests("praia.mp4"), 1);
}

TEST_F(VideoCacheHttp, FailedDownloadsLeaveNoFileAndNoPart)
{
    // A 404, a connection dropped before any reply (twice: Qt sends a GET again once), a stalled body that
    // announces more than the cap, a redirect to a local file.
    si().scriptDrop("GET", "/file/video/drop.mp4", 2);
    // The announced 629145601 bytes are 600 MiB and one more. The body stops after 4096, so that
    // amount never has to be sent.
    si().control("POST", "videos/file", QJsonObject{{"name", "huge.mp4"}, {"announce", 629145601}, {"stallAfter", 4096}});
    si().script(QJsonObject{{"method", "GET"}, {"path", "/file/video/away.mp4"}, {"status", 302},
                            {"headers", QJsonObject{{"Location", "file:///etc/hostname"}}}});
    for (const QString &name : {QStringLiteral("missing.mp4"), QStringLiteral("drop.mp4"), QStringLiteral("huge.mp4"),
                                QStringLiteral("away.mp4")}) {
        EXPECT_EQ(test::await(VideoCache::preload(url(name))), std::nullopt) << name.toStdString();
        // At least one request proves that the address was really tried and not refused
        // beforehand. Exactly one would be wrong for the dropped connection, which is asked for
        // twice.
        EXPECT_GE(requests(name), 1) << name.toStdString();
        EXPECT_FALSE(QFile::exists(folder() + "/" + VideoCache::fileName(url(name)))) << name.toStdString();
    }
    EXPECT_TRUE(partials().isEmpty()) << partials().join(", ").toStdString();

    // A redirect within the service is followed.
    si().script(QJsonObject{{"method", "GET"}, {"path", "/file/video/moved.mp4"}, {"status", 302},
                            {"headers", QJsonObject{{"Location", "/file/video/treino.mp4"}}}});
    const std::optional<QString> moved = test::await(VideoCache::preload(url("moved.mp4")));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(QFileInfo(*moved).size(), demoSize("treino.mp4"));
}

TEST_F(VideoCacheHttp, ALeftoverPartIsWrittenOver)
{
    const QString u = url("treino.mp4");
    const QString target = folder() + "/" + VideoCache::fileName(u);
    {
        QFile left(target + ".part");
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        // Had the download been added to the 10 MiB already there, or the old part been taken as
        // it was, the size would not match the clip.
        left.write(QByteArray(10 * 1024 * 1024, 'x'));
    }
    EXPECT_EQ(test::await(VideoCache::preload(u)), target);
    EXPECT_EQ(QFileInfo(target).size(), demoSize("treino.mp4"));
    EXPECT_TRUE(partials().isEmpty());
}

TEST(VideoCacheTrim, KeepsUpTo600MiBThenDeletesTheOldestTo480MiB)
{
    emptyFolder();
    const QString dir = folder();
    const QDateTime now = QDateTime::currentDateTime();
    // Six of 100 MiB: exactly the cap, nothing goes.
    for (int i = 0; i < 6; ++i)
        makeFile(dir + QStringLiteral("/%1.mp4").arg(i), 100 * kMiB, now.addSecs(-600 + i));
    // A partial download from an interrupted run, older than everything: never counted nor deleted.
    makeFile(dir + "/left.mp4.part", 300 * kMiB, now.addSecs(-9999));
    makeFile(dir + "/notes.txt", 300 * kMiB, now.addSecs(-9999));
    test::await(VideoCache::trim());
    EXPECT_EQ(videoBytes(), 600 * kMiB);

    // One byte more: the two oldest go, which leaves 400 MiB and a byte.
    makeFile(dir + "/new.mp4", 1, now);
    test::await(VideoCache::trim());
    EXPECT_EQ(videoBytes(), 400 * kMiB + 1);
    EXPECT_FALSE(QFile::exists(dir + "/0.mp4"));
    EXPECT_FALSE(QFile::exists(dir + "/1.mp4"));
    EXPECT_TRUE(QFile::exists(dir + "/2.mp4"));
    EXPECT_TRUE(QFile::exists(dir + "/new.mp4"));
    EXPECT_TRUE(QFile::exists(dir + "/left.mp4.part"));
    EXPECT_TRUE(QFile::exists(dir + "/notes.txt"));
    emptyFolder();
}

TEST(VideoCacheTrim, AFileBeingWrittenIsNeitherCountedNorDeleted)
{
    emptyFolder();
    const QString dir = folder();
    const QDateTime now = QDateTime::currentDateTime();
    makeFile(dir + "/a.mp4", 400 * kMiB, now.addSecs(-300));
    makeFile(dir + "/b.mp4", 300 * kMiB, now.addSecs(-200));
    makeFile(dir + "/c.mp4", 100 * kMiB, now.addSecs(-100));
    {
        // The oldest is being written: without it 400 MiB remain, under the cap.
        const DiskCache::Writing busy(dir + "/a.mp4");
        test::await(VideoCache::trim());
        EXPECT_EQ(videoBytes(), 800 * kMiB);
    }
    // Once written it counts: it goes first, and that is enough.
    test::await(VideoCache::trim());
    EXPECT_FALSE(QFile::exists(dir + "/a.mp4"));
    EXPECT_EQ(videoBytes(), 400 * kMiB);
    emptyFolder();
}
