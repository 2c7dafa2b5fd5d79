#include "component/PicturePlayer.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/StandIn.h"
#include "support/TestUtil.h"

namespace {

// Two 8 x 8 frames, red then blue, 40 ms each, played twice.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(ZOMLY_SOURCE_DIR "/tests/util/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

bool isRed(const QImage &i) { return !i.isNull() && i.pixelColor(4, 4) == QColor(255, 0, 0); }
bool isBlue(const QImage &i) { return !i.isNull() && i.pixelColor(4, 4) == QColor(0, 0, 255); }

const char *const kAnimations[] = {"anim.gif", "anim.webp"};

} // namespace

TEST(PicturePlayer, PlaysTheFramesOnTheirDelaysAndLoopCount)
{
    for (const char *name : kAnimations) {
        SCOPED_TRACE(name);
        const Picture picture = CachedImage::decode(fixture(name), name);
        ASSERT_FALSE(picture.animation.isEmpty());
        EXPECT_EQ(picture.image.size(), QSize(8, 8));
        EXPECT_TRUE(isRed(picture.image));

        QWidget view; // never shown: frames move only when asked
        PicturePlayer player(&view);
        int changes = 0;
        QObject::connect(&player, &PicturePlayer::frameChanged, [&] { ++changes; });
        player.show(picture);
        EXPECT_TRUE(player.animated());
        EXPECT_FALSE(player.running());
        EXPECT_EQ(player.delay(), 40);
        EXPECT_TRUE(isRed(player.frame()));

        // Red, blue, red, blue: two plays, then it rests on the last frame and lets the bytes go.
        for (int i = 1; i < 4; ++i) {
            ASSERT_TRUE(player.advance()) << i;
            EXPECT_EQ(isBlue(player.frame()), i % 2 == 1) << i;
            EXPECT_EQ(player.delay(), 40);
        }
        EXPECT_FALSE(player.advance());
        EXPECT_FALSE(player.animated());
        EXPECT_TRUE(isBlue(player.frame()));
        EXPECT_EQ(changes, 3);
    }
}

TEST(PicturePlayer, StillPicturesAndVisibility)
{
    // A still picture is one frame and never ticks.
    QWidget view;
    PicturePlayer player(&view);
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::green);
    player.show({still, {}});
    EXPECT_FALSE(player.animated());
    view.show();
    EXPECT_FALSE(player.running());
    EXPECT_FALSE(player.advance());
    EXPECT_EQ(player.frame(), still);

    // An animation ticks only while its view is visible.
    player.show(CachedImage::decode(fixture("anim.gif"), "anim.gif"));
    EXPECT_TRUE(player.running());
    view.hide();
    EXPECT_FALSE(player.running());
    view.show();
    EXPECT_TRUE(player.running());
    EXPECT_TRUE(test::waitUntil([&] { return isBlue(player.frame()); }));
    player.clear();
    EXPECT_FALSE(player.running());
    EXPECT_TRUE(player.frame().isNull());

    // Zero and one-centisecond delays mean "as fast as possible": shown at the usual pace.
    EXPECT_EQ(PicturePlayer::frameDelay(0), 100);
    EXPECT_EQ(PicturePlayer::frameDelay(10), 100);
    EXPECT_EQ(PicturePlayer::frameDelay(20), 20);
}

TEST(PicturePlayer, DamagedAnimationsNeverCrashAndEnd)
{
    const QByteArray gif = fixture("anim.gif"), webp = fixture("anim.webp");
    const QByteArray control("\x21\xf9\x04", 3);
    const qsizetype second = gif.indexOf(control, gif.indexOf(control) + 1) + 8; // frame 2's descriptor
    QByteArray badFrame = gif, hugeFrame = gif;
    badFrame[second + 10] = 13; // LZW code size beyond the format's 12 bits
    hugeFrame.replace(second + 5, 4, QByteArray(4, '\xff')); // 65535 x 65535
    const QByteArray cases[] = {badFrame, hugeFrame, gif.left(gif.size() - 20), gif.left(40), webp.left(webp.size() - 30),
                                webp.left(30), QByteArray("GIF89a") + QByteArray(200, '\xff')};
    int n = 0;
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(n++);
        Picture picture;
        try {
            picture = CachedImage::decode(bytes, "bad");
        } catch (const PictureError &e) {
            EXPECT_EQ(e.text, "Imagem inválida: bad");
            continue;
        }
        QWidget view;
        PicturePlayer player(&view);
        player.show(picture);
        int frames = 0;
        while (player.advance() && frames < 100)
            ++frames;
        EXPECT_LT(frames, 100);
        EXPECT_FALSE(player.frame().isNull());
    }
}

TEST(PicturePlayer, AnimatedPicturesStayOutOfTheMemoryCache)
{
    StandIn &si = StandIn::shared();
    si.reset();
    MemoryImages::clear();
    for (const char *name : kAnimations) {
        const QString url = si.baseUrl() + "/file/image/" + name;
        QFile::remove(*test::await(PictureCache::folder()) + "/" + PictureCache::fileName(url));
        si.scriptBytes("GET", QStringLiteral("/file/image/") + name, 200, fixture(name));
        const Picture picture = test::await(CachedImage(url).picture());
        EXPECT_EQ(picture.animation, fixture(name)) << name; // the bytes arrived intact
        EXPECT_FALSE(CachedImage(url).peek().has_value()) << name;
        // The next view reads them from disk, not the network.
        EXPECT_EQ(test::await(CachedImage(url).picture()).animation, fixture(name));
        EXPECT_EQ(si.log(QStringLiteral("/file/image/") + name).size(), 1);
    }
}
