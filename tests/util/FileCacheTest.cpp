#include "util/AppCache.h"
#include "util/FileCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/StandIn.h"
#include "support/TestUtil.h"

namespace {

// A 2 x 1 ASCII picture: the stand-in sends bodies as text.
const QByteArray kPicture = "P3\n2 1\n255\n255 0 0 0 0 255\n";

QString cacheFolder()
{
    const std::optional<QString> f = test::await(PictureCache::folder());
    EXPECT_TRUE(f.has_value());
    return f.value_or(QString());
}

// Removes only the files directly in the folder; subfolders stay.
void emptyFolder(const QString &folder)
{
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files))
        QFile::remove(fi.absoluteFilePath());
}

// The modification time stands for the last use, which is what trimming sorts by. It is set after
// the resize, which could otherwise refresh it, and while the file is still open, as setFileTime()
// requires.
void makeFile(const QString &path, qint64 size, const QDateTime &used)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size)); // sparse: the size counts, the disk is spared
    ASSERT_TRUE(f.setFileTime(used, QFileDevice::FileModificationTime));
}

// The pattern needs the name to end in ".img", so a leftover such as "left.img.part" is not
// counted.
qint64 imgBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &fi : QDir(folder).entryInfoList({"*.img"}, QDir::Files))
        total += fi.size();
    return total;
}

// The failure text of a task, or none when it succeeds.
template<class T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> task)
{
    // PictureError comes first so that its own text is returned; for other standard exceptions it
    // is what().
    try {
        co_await std::move(task);
    } catch (const PictureError &e) {
        co_return e.text;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace

TEST(FileUrl, Sized)
{
    const QString base = "https://cdn.zomly.com.br/file/image/";
    // Sizes go up to the next step: 64 stays 64, 64.5 becomes 96 and 150 becomes 200. Above 1080,
    // or for NaN, the original address is used. An address that already has a size, is not an
    // image, or contains the image path twice is left as it is.
    struct Case
    {
        QString url;
        double pixels;
        QString expected;
    } cases[] = {
        {base + "abc.jpg", 150, base + "200x200/abc.jpg"},
        {base + "abc.jpg", 64, base + "64x64/abc.jpg"},
        {base + "abc.jpg", 64.5, base + "96x96/abc.jpg"},
        {base + "abc.jpg", 1080, base + "1080x1080/abc.jpg"},
        {base + "abc.jpg", 1081, base + "abc.jpg"},
        {base + "abc.jpg", std::nan(""), base + "abc.jpg"},
        {base + "200x200/abc.jpg", 64, base + "200x200/abc.jpg"},
        {"https://cdn.zomly.com.br/file/video/abc.mp4", 64, "https://cdn.zomly.com.br/file/video/abc.mp4"},
        {"https://x/file/image/a/file/image/b.png", 10, "https://x/file/image/a/file/image/b.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileUrl::sized(c.url, c.pixels), c.expected) << c.url.toStdString() << " @" << c.pixels;
    EXPECT_EQ(FileCache::cachedImage(base + "abc.jpg", 150).url(), base + "200x200/abc.jpg");
    EXPECT_EQ(FileCache::cachedImage(base + "abc.jpg").url(), base + "abc.jpg");
}

TEST(PictureCache, TrimKeepsUpTo150MiBAndTrimsTo120MiBByUse)
{
    const QString folder = cacheFolder();
    emptyFolder(folder);
    const qint64 mib = 1 << 20;
    const QDateTime now = QDateTime::currentDateTime();
    // Fifteen files of 10 MiB: exactly the cap, nothing goes.
    for (int i = 0; i < 15; ++i)
        makeFile(folder + QStringLiteral("/%1.img").arg(i, 2, 10, QChar('0')), 10 * mib, now.addSecs(-1000 + i));
    // Older than every picture and 50 MiB large: if trimming counted it, the total would be 200
    // MiB and pictures would be removed.
    makeFile(folder + "/left.img.part", 50 * mib, now.addSecs(-5000));
    PictureCache::trim(folder);
    EXPECT_EQ(imgBytes(folder), 150 * mib);

    makeFile(folder + "/15.img", 10 * mib, now.addSecs(-999999)); // the least recently used of all
    // Now 160 MiB, over the cap, so the four least recently used files go: 15, 00, 01 and 02. The
    // twelve from 03 to 14 remain, which is 120 MiB.
    PictureCache::trim(folder);
    EXPECT_LE(imgBytes(folder), 120 * mib);
    EXPECT_EQ(imgBytes(folder), 120 * mib);
    EXPECT_FALSE(QFile::exists(folder + "/15.img"));
    EXPECT_FALSE(QFile::exists(folder + "/00.img"));
    EXPECT_FALSE(QFile::exists(folder + "/02.img"));
    EXPECT_TRUE(QFile::exists(folder + "/03.img"));
    EXPECT_TRUE(QFile::exists(folder + "/14.img"));
    EXPECT_TRUE(QFile::exists(folder + "/left.img.part")); // not a picture of the cache: left alone

    // The whole cache counts and clears every file, the leftover included.
    EXPECT_GE(test::await(AppCache::size()), 170 * mib);
    // The 170 MiB above are the 120 MiB of remaining pictures plus the 50 MiB leftover.
    test::await(AppCache::clear());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 0);
}

// Each test starts with the server reset and both disk and memory caches empty; otherwise a
// picture from an earlier test could be served without a request, and the log counts would be
// wrong.
class PictureLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        si().reset();
        emptyFolder(cacheFolder());
        MemoryImages::clear();
    }
    static StandIn &si() { return StandIn::shared(); }
};

TEST_F(PictureLoad, ConcurrentLoadsShareOneDownloadAndTheDiskServesTheNext)
{
    si().scriptRaw("GET", "/file/image/a.ppm", 200, kPicture, 150);
    const QString url = si().baseUrl() + "/file/image/a.ppm";
    // Both tasks are started before either is awaited, so the second call arrives while the first
    // download is still running and has to join it.
    auto first = PictureCache::bytes(url);
    auto second = PictureCache::bytes(url);
    EXPECT_EQ(test::await(std::move(first)), kPicture);
    EXPECT_EQ(test::await(std::move(second)), kPicture);
    EXPECT_EQ(si().log("/file/image/a.ppm").size(), 1);
    EXPECT_TRUE(QFile::exists(cacheFolder() + "/" + PictureCache::fileName(url)));
    EXPECT_EQ(PictureCache::fileName(url).size(), 44);

    // From disk now: no request.
    EXPECT_EQ(test::await(PictureCache::bytes(url)), kPicture);
    EXPECT_EQ(si().log("/file/image/a.ppm").size(), 1);

    // Two image sources of one URL are one key and share the decoded picture.
    const CachedImage a(url), b(url);
    // Equal sources must also hash equally, or a hash lookup would miss the picture loaded by the
    // other one.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    const QImage ia = test::await(a.load());
    const QImage ib = test::await(b.load());
    EXPECT_EQ(ia.size(), QSize(2, 1));
    // constBits() returns the address of the pixels, so equality means one shared buffer and not
    // merely equal content.
    EXPECT_EQ(ia.constBits(), ib.constBits());
}

TEST_F(PictureLoad, EmptyBodyFailsAndStoresNothing)
{
    si().scriptRaw("GET", "/file/image/empty.png", 200, "");
    const QString url = si().baseUrl() + "/file/image/empty.png";
    // A 200 status is not enough: an empty body counts as a failure and must not leave a file that
    // later loads would take for a picture.
    EXPECT_EQ(test::await(failureOf(CachedImage(url).load())), "Imagem vazia: " + url);
    EXPECT_FALSE(QFile::exists(cacheFolder() + "/" + PictureCache::fileName(url)));
}

TEST_F(PictureLoad, OnlyTheServiceSchemesAndBoundedBodies)
{
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("qrc:/assets/img/symbol.png"),
                              QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("http://example.com/a.png"),
                              QStringLiteral("ftp://127.0.0.1/a.png"), QStringLiteral("not a url")}) {
        EXPECT_TRUE(test::await(failureOf(PictureCache::bytes(url))).has_value()) << url.toStdString();
    }
    EXPECT_TRUE(PictureCache::allowed(QUrl("https://cdn.zomly.com.br/file/image/a.png")));
    EXPECT_TRUE(PictureCache::allowed(QUrl("http://127.0.0.1:9/a.png")));

    // A failed download is not remembered: the next call asks again.
    si().scriptRaw("GET", "/file/image/big.ppm", 200, QByteArray(PictureCache::maxPictureBytes + 1024, 'x'));
    const QString big = si().baseUrl() + "/file/image/big.ppm";
    EXPECT_EQ(test::await(failureOf(PictureCache::bytes(big))), "Imagem grande demais: " + big);
    EXPECT_FALSE(QFile::exists(cacheFolder() + "/" + PictureCache::fileName(big)));
    // The same address now answers 404. The different error text and the second log entry show
    // that the earlier failure was not replayed.
    si().scriptRaw("GET", "/file/image/big.ppm", 404, "{}");
    EXPECT_EQ(test::await(failureOf(PictureCache::bytes(big))), "Falha ao baixar a imagem: " + big);
    EXPECT_EQ(si().log("/file/image/big.ppm").size(), 2);
}

TEST(LocalFile, ReadAndWrite)
{
    // The time in the name makes the folder new for this run, so the first read finds nothing and
    // gives no value instead of failing.
    const QString dir = QDir::tempPath() + "/zomly-localfile-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString path = dir + "/deep/er/look.jpg";
    EXPECT_EQ(test::await(LocalFile::read(path)), std::nullopt);
    // Writing has to create the missing folders "deep/er" itself, and the second write replaces
    // the content instead of adding to it.
    test::await(LocalFile::write(path, "one"));
    test::await(LocalFile::write(path, "two"));
    EXPECT_EQ(test::await(LocalFile::read(path)), QByteArray("two"));
    QDir(dir).removeRecursively();
}
