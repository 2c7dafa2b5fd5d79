// The gift picture's own picture from the service, and what it draws when that fails.
#include "component/Level/LevelBadge.h"
#include "component/LiveParts/GiftImage.h"
#include "support/StandIn.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Draws only the widget and its children, not the window background, so untouched pixels keep the
// fill colour. The logo test counts on that to tell painted pixels from empty ones.
QImage renderImage(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x16, 0x12, 0x1F));
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

void saveImage(const QImage &img, const QString &name)
{
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/room");
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + "/" + name + ".png"));
}

} // namespace

TEST(GiftImageLoad, PictureLogoAndFallbacks)
{
    StandIn &s = StandIn::shared();
    ASSERT_TRUE(s.running());
    s.reset();
    // A text PPM of two by two pixels, all green, so the scaled picture has the same colour
    // wherever it is sampled.
    s.scriptRaw("GET", "/file/image/gift-green.ppm", 200, "P3\n2 2\n255\n0 255 0 0 255 0 0 255 0 0 255 0\n");
    s.scriptJson("GET", "/file/image/gift-missing.ppm", 404, QJsonObject{});

    GiftImage picture(QJsonObject{{"imageUrl", s.baseUrl() + "/file/image/gift-green.ppm"}, {"coins", 150}}, 40);
    // Loading goes over HTTP, so the picture appears only after the event loop has run.
    ASSERT_TRUE(test::waitUntil([&] { return picture.hasPicture(); }));
    EXPECT_EQ(picture.shownKind(), GiftImage::Kind::Picture);
    const QImage green = renderImage(picture);
    EXPECT_EQ(green.pixelColor(20, 20), QColor(0, 255, 0));

    // A 404 and a file address end alike: no picture, and the drawing for the gift's price
    // instead.
    for (const QString &url : {s.baseUrl() + "/file/image/gift-missing.ppm", QStringLiteral("file:///etc/passwd")}) {
        GiftImage broken(QJsonObject{{"imageUrl", url}, {"coins", 150}}, 40);
        ASSERT_TRUE(test::waitUntil([&] { return broken.shownKind() == GiftImage::Kind::Tier; })) << url.toStdString();
        EXPECT_FALSE(broken.hasPicture());
    }

    // The empty address counts as no picture, and the name selects the logo in spite of its
    // leading space.
    GiftImage logo(QJsonObject{{"imageUrl", ""}, {"name", " Zomly Coroa"}}, 40);
    EXPECT_EQ(logo.shownKind(), GiftImage::Kind::Logo);
    const QImage drawn = renderImage(logo);
    int painted = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            painted += drawn.pixelColor(x, y) != QColor(0x16, 0x12, 0x1F);
    // The 40 by 40 picture has 1600 pixels; more than 200 must differ from the backdrop, which
    // proves that something was drawn without fixing its shape.
    EXPECT_GT(painted, 200);

    GiftImage member(QJsonObject{{"member", true}}, 40);
    GiftImage tier(QJsonObject{{"coins", 150}}, 40);
    GiftImage none(std::nullopt, 40);
    QWidget row;
    row.resize(5 * 48, 48);
    for (GiftImage *g : {&picture, &logo, &member, &tier, &none}) {
        // Static, so it is set to 4 once and keeps growing from one picture to the next.
        static int x = 4;
        g->setParent(&row);
        g->move(x, 4);
        x += 48;
    }
    saveImage(renderImage(row), "gift-picture-rules");
    // The row is declared last and destroyed first, and a QWidget deletes its children. These live
    // on the stack, so they must be detached before that happens.
    for (GiftImage *g : {&picture, &logo, &member, &tier, &none})
        g->setParent(nullptr);
}

TEST(LevelAvatarView, FramedFromLevel45)
{
    LevelAvatar plain(QJsonObject{{"nickname", "Ana Lima"}, {"level", 44}}, 40);
    LevelAvatar framed(QJsonObject{{"nickname", "Bia"}, {"level", 45}}, 40);
    LevelAvatar top(QJsonObject{{"nickname", "Caio"}, {"level", 50}}, 64);
    EXPECT_FALSE(plain.framed());
    EXPECT_TRUE(framed.framed());
    EXPECT_EQ(plain.size(), QSize(40, 40));
    EXPECT_GT(framed.width(), 40);
    // The frame is the tier's gradient: at level 45 its top-left starts in the first gold colour.
    const QImage img = renderImage(framed);
    // A point of the 2-pixel ring, up and left of the centre, just outside the 40-pixel avatar.
    const qreal centre = LevelAvatar::kFrame + LevelAvatar::kGlow + 20;
    // The avatar's radius is 20 and the ring covers 20 to 22, so 21 is its middle; on the diagonal
    // that is 21 / √2, about 14.8 pixels each way.
    const qreal d = 21 / std::sqrt(2.0);
    const QColor ring = img.pixelColor(qRound(centre - d), qRound(centre - d));
    EXPECT_GT(ring.red(), 200) << ring.name().toStdString();
    EXPECT_GT(ring.green(), 150) << ring.name().toStdString();

    QWidget row;
    row.resize(260, 90);
    int x = 4;
    for (LevelAvatar *a : {&plain, &framed, &top}) {
        a->setParent(&row);
        // Steps by the avatar's own width, since a frame and a larger size make them differ.
        a->move(x, 4);
        x += a->width() + 12;
    }
    saveImage(renderImage(row), "level-avatars");
    // Detached for the same reason as in the test above: the row must not delete objects on the
    // stack.
    for (LevelAvatar *a : {&plain, &framed, &top})
        a->setParent(nullptr);
}
