#include "component/StickerArt.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

struct Px
{
    int r, g, b, a;
};

Px pixel(const SpriteImage &s, int x, int y)
{
    const auto *d = reinterpret_cast<const uchar *>(s.rgba.constData()) + (qsizetype(y) * s.width + x) * 4;
    return {d[0], d[1], d[2], d[3]};
}

SpriteImage sprite(const QString &id)
{
    std::optional<SpriteImage> s = test::await(StickerArt::rgba(id));
    EXPECT_TRUE(s.has_value()) << id.toStdString();
    return s.value_or(SpriteImage{});
}

QImage asImage(const SpriteImage &s)
{
    return QImage(reinterpret_cast<const uchar *>(s.rgba.constData()), s.width, s.height, s.width * 4, QImage::Format_RGBA8888)
        .copy();
}

QImage previewOf(const QString &id, QSize box)
{
    QImage img(box, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    StickerArt::preview(p, id, QSizeF(box));
    return img;
}

void keep(const QImage &img, const QString &name)
{
    const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/stickerart"));
    QDir().mkpath(dir.path());
    img.save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace

TEST(StickerArt, EverySpriteRasterisesAtItsCanvasSize)
{
    ASSERT_EQ(StickerArt::sprites().size(), 20);
    for (const auto &[id, size] : StickerArt::sprites()) {
        const SpriteImage s = sprite(id);
        EXPECT_EQ(s.width, size.width()) << id.toStdString();
        EXPECT_EQ(s.height, size.height()) << id.toStdString();
        EXPECT_EQ(s.rgba.size(), qsizetype(size.width()) * size.height() * 4) << id.toStdString();
        // Every design draws something.
        int covered = 0;
        for (int i = 3; i < s.rgba.size(); i += 4)
            covered += uchar(s.rgba[i]) > 0;
        EXPECT_GT(covered, 100) << id.toStdString();
        keep(asImage(s), id);
        keep(previewOf(id, {38, 38}), QStringLiteral("icon-") + id);
    }
    EXPECT_EQ(sprite("bunnyNose").rgba.size(), 30720);
    EXPECT_EQ(sprite("bunnyEars").rgba.size(), 614400);
}

TEST(StickerArt, UnknownIdGivesNothing)
{
    EXPECT_FALSE(test::await(StickerArt::rgba("moustache")).has_value());
    EXPECT_FALSE(StickerArt::canvas("moustache").has_value());
    const QImage img = previewOf("moustache", {38, 38});
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST(StickerArt, UncoveredPixelsAreClearAndEdgesAreStraightColour)
{
    for (const char *id : {"bunnyNose", "sunglasses", "dogEarL", "catNose"}) {
        const Px p = pixel(sprite(id), 0, 0);
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0) << id;
    }
    // The crown's glow beside its left side is #FFB800 at partial opacity, not darkened by it.
    const SpriteImage crown = sprite("crown");
    int partial = 0;
    for (int y = 95; y < 125; ++y)
        for (int x = 2; x < 14; ++x) {
            const Px p = pixel(crown, x, y);
            if (p.a < 16 || p.a == 255)
                continue;
            ++partial;
            EXPECT_NEAR(p.r, 0xFF, 12) << x << "," << y;
            EXPECT_NEAR(p.g, 0xB8, 12) << x << "," << y;
            EXPECT_NEAR(p.b, 0x00, 12) << x << "," << y;
        }
    EXPECT_GT(partial, 40);
    // An anti-aliased edge of a plain fill: the whisker's colour at every partial alpha.
    const SpriteImage nose = sprite("catNose");
    int edges = 0;
    for (int x = 20; x < 120; ++x)
        for (int y = 0; y < nose.height; ++y) {
            const Px p = pixel(nose, x, y);
            if (p.a < 40 || p.a > 200)
                continue;
            ++edges;
            EXPECT_NEAR(p.r, 0x2A, 6);
            EXPECT_NEAR(p.g, 0x20, 6);
            EXPECT_NEAR(p.b, 0x1D, 6);
        }
    EXPECT_GT(edges, 20);
}

TEST(StickerArt, RightDogEarIsTheLeftMirrored)
{
    const SpriteImage l = sprite("dogEarL"), r = sprite("dogEarR");
    int off = 0, differ = 0;
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            const Px a = pixel(l, x, y), b = pixel(r, l.width - 1 - x, y);
            off += std::abs(a.a - b.a) > 8 || (a.a > 128 && std::abs(a.r - b.r) > 8);
            const Px same = pixel(r, x, y);
            differ += std::abs(a.a - same.a) > 64;
        }
    EXPECT_LT(off, l.width * l.height / 500);
    EXPECT_GT(differ, 2000) << "the right ear must not be the left one unmirrored";
}

TEST(StickerArt, DesignsCoverTheirPoints)
{
    struct Case
    {
        const char *id;
        int x, y;
        int r, g, b; // approximate colour, -1 to skip
        int minAlpha, maxAlpha;
    } cases[] = {
        // The three balls on the crown's tips are opaque gold.
        {"crown", 15, 57, 0xF8, 0xD0, 0x60, 250, 255},
        {"crown", 128, 27, 0xF8, 0xD0, 0x60, 250, 255},
        {"crown", 240, 57, 0xF8, 0xD0, 0x60, 250, 255},
        // The middle jewel is red.
        {"crown", 131, 159, 0xFF, 0x2E, 0x5B, 250, 255},
        // The glow runs into the border and is cut there.
        {"crown", 0, 100, 0xFF, 0xB8, 0x00, 1, 200},
        {"halo", 0, 60, 0xFF, 0xE2, 0x7A, 5, 200},
        // The halo's inner stroke is pale on the ellipse's left end.
        {"halo", 24, 60, 0xFF, 0xF6, 0xC8, 250, 255},
        // The clown nose's red body.
        {"clownNose", 70, 80, 0xE0, 0x20, 0x20, 250, 255},
        // The sunglasses' top bar is near black.
        {"sunglasses", 256, 45, 0x15, 0x13, 0x1A, 250, 255},
        // Between the sunglasses' lenses below the bridge stays clear.
        {"sunglasses", 256, 150, -1, -1, -1, 0, 0},
    };
    for (const Case &c : cases) {
        const Px p = pixel(sprite(c.id), c.x, c.y);
        const std::string where = std::string(c.id) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_GE(p.a, c.minAlpha) << where;
        EXPECT_LE(p.a, c.maxAlpha) << where;
        if (c.r >= 0) {
            EXPECT_NEAR(p.r, c.r, 40) << where;
            EXPECT_NEAR(p.g, c.g, 40) << where;
            EXPECT_NEAR(p.b, c.b, 40) << where;
        }
    }
}

TEST(StickerArt, PreviewFitsCentredWithEmptyBands)
{
    // The crown (4:3) in a wide box: clear bands left and right, the design in the middle.
    const QImage wide = previewOf("crown", {120, 30});
    auto columnCovered = [&](int x) {
        for (int y = 0; y < wide.height(); ++y)
            if (qAlpha(wide.pixel(x, y)) > 0)
                return true;
        return false;
    };
    EXPECT_FALSE(columnCovered(0));
    EXPECT_FALSE(columnCovered(35));
    EXPECT_TRUE(columnCovered(60));
    EXPECT_FALSE(columnCovered(85));
    EXPECT_FALSE(columnCovered(119));
    // Only the sunglasses get a white halo around their frame.
    const QImage glasses = previewOf("sunglasses", {76, 76});
    // The frame's top edge sits at y = 38 - 14.25 + 0.18 * 28.5 - 1.3; just above it the halo shows.
    const QRgb above = glasses.pixel(38, 26);
    EXPECT_GT(qAlpha(above), 10);
    EXPECT_GT(qRed(qUnpremultiply(above)), 200);
    EXPECT_GT(qBlue(qUnpremultiply(above)), 200);
}

TEST(StickerArtIcon, DrawsAgainOnlyWhenTheSpriteChanges)
{
    StickerArtIcon icon("crown", 38);
    icon.grab();
    icon.grab();
    EXPECT_EQ(icon.drawn(), 1);
    icon.setSprite("crown");
    icon.grab();
    EXPECT_EQ(icon.drawn(), 1);
    icon.setSprite("halo");
    icon.grab();
    EXPECT_EQ(icon.drawn(), 2);
    EXPECT_EQ(icon.size(), QSize(38, 38));
}
