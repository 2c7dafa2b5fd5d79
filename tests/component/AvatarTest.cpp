#include "component/Ui/Avatar.h"
#include "util/FileCache.h"

#include <QFile>
#include <QScreen>
#include <gtest/gtest.h>

#include "support/StandIn.h"
#include "support/TestUtil.h"

// An animated picture moves inside the circle while the avatar is shown.
TEST(Avatar, AnimatedPictureMovesWhileShown)
{
    StandIn &si = StandIn::shared();
    si.reset();
    MemoryImages::clear();
    QFile f(QStringLiteral(ZOMLY_SOURCE_DIR "/tests/util/fixtures/anim.webp")); // red, then blue
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    Avatar avatar({.nickname = "ana", .size = 64, .ring = 0});
    const QString url = si.baseUrl() + "/file/image/avatar-anim.webp";
    // The avatar asks for the picture in device pixels, 128 for 64 at a ratio of 2, so the reply
    // must be scripted for this sized address.
    const QString sized = FileCache::cachedImage(url, 64 * avatar.screen()->devicePixelRatio()).url();
    const QString path = QUrl(sized).path();
    // Clearing the memory images leaves the disk copy, which could answer in place of the server.
    QFile::remove(*test::await(PictureCache::folder()) + "/" + PictureCache::fileName(sized));
    si.scriptBytes("GET", path, 200, bytes);
    Avatar::Params p = avatar.params();
    p.pictureUrl = url;
    avatar.setParams(p);
    EXPECT_EQ(avatar.requestUrl(), sized);
    ASSERT_TRUE(test::waitUntil([&] { return avatar.hasPicture(); }));

    const auto centre = [&] { return avatar.grab().toImage().pixelColor(32, 32); };
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    EXPECT_NE(avatar.grab().toImage().pixelColor(1, 1), QColor(255, 0, 0)); // outside the circle
    EXPECT_FALSE(avatar.animating()); // not shown yet

    avatar.show();
    EXPECT_TRUE(avatar.animating());
    EXPECT_TRUE(test::waitUntil([&] { return centre() == QColor(0, 0, 255); }));
    avatar.hide();
    EXPECT_FALSE(avatar.animating());
}
