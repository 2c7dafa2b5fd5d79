/*
 * Checks how a live picture is fitted, mirrored, filtered and overlaid with face stickers. The
 * geometry tests compare sticker boxes with hand-computed positions, and a fake clock steps the
 * glide between two positions. The screen tests grab the widget and probe pixels of a two-colour
 * picture, while the last two compare the fast filter code with a slow reference, pixel by pixel.
 * state(), picture() and fxRamps() build the inputs, and keep() saves a PNG of some grabs for a
 * person to look at.
 */
#include "component/FxVideo.h"
#include "util/LiveFilters.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// The defaults mean cover and no filter, so a test names only what it varies. Fields not set here
// keep the defaults of LiveFxState.
LiveFxState state(const QString &sticker, QList<FaceBox> faces, const QString &fit = "cover", const QString &filter = "none")
{
    LiveFxState s;
    s.sticker = sticker;
    s.faces = std::move(faces);
    s.fit = fit;
    s.filter = filter;
    return s;
}

// A picture of two halves, a warm orange left and a blue right, so that mirroring and filters show.
QImage picture(QSize size = {320, 180})
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(0xF0, 0x80, 0x30));
    // The right half takes the remainder of the width, so an odd width leaves no column unpainted;
    // a new QImage starts with uninitialised pixels.
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), QColor(0x30, 0x60, 0xE0));
    return img;
}

// Grabs the widget anew, so it renders once more. The result of save() is dropped: a picture that
// cannot be written does not fail the test.
void keep(QWidget &w, const QString &name)
{
    const QDir dir(QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/fxvideo"));
    // QPixmap::save() does not create folders, so the path must exist first.
    QDir().mkpath(dir.path());
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace

TEST(FxVideoStickers, BoxesOnTheFaces)
{
    const FaceBox face{0.1, 0.2, 0.2, 0.3, 0, 0};
    // Mirrored, the crown's centre lands at 0.7 + 0.5 * 0.2 of the picture's width.
    const QList<StickerBox> mirrored = _Stickers::layout(state("crown", {face}), true, {1000, 1000}, {1000, 1000});
    ASSERT_EQ(mirrored.size(), 1);
    EXPECT_NEAR(mirrored[0].rect.center().x(), 800, 1e-9);
    EXPECT_NEAR(mirrored[0].rect.width(), 0.8 * 0.2 * 1000, 1e-9);
    // The centre lies 0.14 of the face's height above its top edge: 1000 * (0.2 - 0.042) = 158,
    // with the face starting at 200.
    EXPECT_NEAR(mirrored[0].rect.center().y(), 1000 * (-0.14 * 0.3 + 0.2), 1e-9);
    EXPECT_EQ(mirrored[0].emoji, QString::fromUtf8("\xF0\x9F\x91\x91"));
    // Unmirrored, the same face gives 0.1 + 0.5 * 0.2 = 0.2 of the width, the counterpart of the
    // 800 above.
    EXPECT_NEAR(_Stickers::layout(state("crown", {face}), false, {1000, 1000}, {1000, 1000})[0].rect.center().x(), 200, 1e-9);

    // Contain scales by the smaller side and centres the picture; cover by the larger and crops.
    const QList<StickerBox> contain = _Stickers::layout(state("crown", {face}, "contain"), false, {1000, 500}, {1000, 1000});
    // A square picture in a 1000 x 500 box shrinks to 500 x 500, which leaves (1000 - 500) / 2 =
    // 250 px on each side. The crown's centre is then at 350.
    EXPECT_NEAR(contain[0].rect.center().x(), 250 + 0.2 * 500, 1e-9);
    // The fit passed is "stretch", and the numbers expected are those of cover: stickers treat the
    // two alike.
    const QList<StickerBox> cover = _Stickers::layout(state("crown", {face}, "stretch"), false, {1000, 500}, {1000, 1000});
    // At full scale the picture is 1000 px high in a 500 px box, so its top is at -250 and the
    // crown's centre at -250 + 158 = -92, above the visible part.
    EXPECT_NEAR(cover[0].rect.center().y(), -250 + 1000 * (-0.042 + 0.2), 1e-9);

    // The roll turns the emoji one way unmirrored and the other mirrored.
    const FaceBox rolled{0.1, 0.2, 0.2, 0.3, 12, 0};
    EXPECT_EQ(_Stickers::layout(state("bow", {rolled}), false, {100, 100}, {100, 100})[0].angle, -12);
    EXPECT_EQ(_Stickers::layout(state("bow", {rolled}), true, {100, 100}, {100, 100})[0].angle, 12);

    // Inputs that must give no boxes at all. The two sticker cases have a valid face and size, so
    // only the name can empty the result; the middle case has a zero video size that must not be
    // divided by.
    struct Empty
    {
        const char *why;
        LiveFxState fx;
        QSize video;
    } empty[] = {
        {"a sticker viewers do not draw", state("halo", {face}), {100, 100}},
        {"no video size yet", state("crown", {face}), {0, 0}},
        {"unknown sticker", state("moustache", {face}), {100, 100}},
    };
    for (const Empty &e : empty)
        EXPECT_TRUE(_Stickers::layout(e.fx, false, {100, 100}, e.video).isEmpty()) << e.why;
}

TEST(FxVideoStickers, KeysFollowFacesAndBoxesGlide)
{
    // Declared before the widget, because the layer's clock reads it by reference and it has to
    // outlive the layer.
    qint64 now = 1000;
    FxVideo video(nullptr, LiveFxState(), false);
    video.resize(400, 400);
    // Picture and widget have the same size, so a fraction of the picture times 400 is a widget
    // position.
    video.setPicture(picture({400, 400}));
    const FaceBox a{0.1, 0.2, 0.3, 0.3, 0, 0}, b{0.6, 0.2, 0.3, 0.3, 0, 0};
    EXPECT_EQ(video.stickers(), nullptr);
    video.setFx(state("crown", {})); // a sticker without faces: no layer
    EXPECT_EQ(video.stickers(), nullptr);
    video.setFx(state("stars", {a, b}));
    ASSERT_TRUE(video.stickers());
    _Stickers *layer = video.stickers();
    // Replaces the layer's time source, so the glide advances only when the test adds to now.
    layer->setClock([&] { return now; });
    // The layer lies over the video and must let clicks through to what is beneath.
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Two faces with three stars each give six keys, numbered on from face to face.
    EXPECT_EQ(layer->keys(), QStringList({"s0", "s1", "s2", "s3", "s4", "s5"}));
    const QRectF first = layer->target("s0")->rect;
    // Face a is centred at 0.25 * 400 = 100 and face b at 300, so a box left of 200 belongs to a.
    EXPECT_LT(first.center().x(), 200); // the first face's three come first

    video.setFx(state("stars", {a}));
    EXPECT_EQ(layer->keys(), QStringList({"s0", "s1", "s2"}));
    EXPECT_EQ(layer->shownRect("s0"), first); // it did not move

    // A moved face glides there in 180 ms at a constant rate.
    const FaceBox moved{0.2, 0.2, 0.3, 0.3, 0, 0};
    video.setFx(state("stars", {moved}));
    const QRectF to = layer->target("s0")->rect;
    // The target jumps to the new place at once, but the shown box still stands at the old one
    // because no time has passed.
    EXPECT_EQ(layer->shownRect("s0"), first);
    now += 90;
    // 90 of 180 ms is half the way at a constant rate, hence the plain average of both centres.
    EXPECT_NEAR(layer->shownRect("s0").center().x(), (first.center().x() + to.center().x()) / 2, 1e-6);
    now += 90;
    // Compared exactly: at the end of the glide the box must equal its target, with no rounding
    // left over.
    EXPECT_EQ(layer->shownRect("s0"), to);

    // A sticker without boxes but with a face keeps the layer and empties its keys; taking the
    // faces away removes the layer itself.
    video.setFx(state("halo", {a}));
    ASSERT_TRUE(video.stickers());
    EXPECT_TRUE(video.stickers()->keys().isEmpty());
    video.setFx(state("stars", {}));
    EXPECT_EQ(video.stickers(), nullptr);
}

TEST(FxVideo, FitFilterAndMirrorOnScreen)
{
    FxVideo video(nullptr, LiveFxState(), false);
    // Contain scales 320 x 180 by 200 / 320 to about 200 x 112, so the bands above and below are
    // some 144 px high. Cover scales by 400 / 180 to about 711 px wide and shows the middle 200,
    // with the colour border at x = 100.
    video.resize(200, 400);
    video.setPicture(picture());
    struct Case
    {
        const char *name;
        LiveFxState fx;
        bool mirror;
        // top-left corner colour, the picture's left and right at mid height
        QColor corner, left, right;
        // Largest difference allowed in each of the red, green and blue channels.
        int tolerance;
    } cases[] = {
        // Cover crops the 16:9 picture to the tall box: the middle of it, no band.
        {"cover", state("none", {}), false, QColor(0xF0, 0x80, 0x30), QColor(0xF0, 0x80, 0x30), QColor(0x30, 0x60, 0xE0), 2},
        {"stretch", state("none", {}, "stretch"), false, QColor(0xF0, 0x80, 0x30), QColor(0xF0, 0x80, 0x30), QColor(0x30, 0x60, 0xE0), 2},
        // Contain leaves bands with the dark gradient's top colour.
        {"contain", state("none", {}, "contain"), false, QColor(0x1A, 0x0B, 0x14), QColor(0xF0, 0x80, 0x30), QColor(0x30, 0x60, 0xE0), 3},
        {"mirrored", state("none", {}, "contain"), true, QColor(0x1A, 0x0B, 0x14), QColor(0x30, 0x60, 0xE0), QColor(0xF0, 0x80, 0x30), 3},
    };
    for (const Case &c : cases) {
        video.setFx(c.fx);
        video.setMirror(c.mirror);
        // grab() renders the widget without it being shown, so the test needs no visible window.
        const QImage shot = video.grab().toImage();
        keep(video, QStringLiteral("fit-") + c.name);
        auto near = [&](QColor got, QColor want) {
            return std::abs(got.red() - want.red()) <= c.tolerance && std::abs(got.green() - want.green()) <= c.tolerance &&
                   std::abs(got.blue() - want.blue()) <= c.tolerance;
        };
        EXPECT_TRUE(near(shot.pixelColor(0, 0), c.corner)) << c.name << " corner " << shot.pixelColor(0, 0).name().toStdString();
        // Row 200 is the middle of the box and lies inside the picture in every fit; x = 10 and x
        // = 190 fall in different halves.
        EXPECT_TRUE(near(shot.pixelColor(10, 200), c.left)) << c.name;
        EXPECT_TRUE(near(shot.pixelColor(190, 200), c.right)) << c.name;
    }
    // Black and white at full strength: every channel alike.
    video.setFx(state("none", {}, "cover", "bw"));
    // The last case left the widget mirrored. The warm check below needs the blue half on the
    // right, or it would compare orange with blue and pass whatever the filter did.
    video.setMirror(false);
    const QColor grey = video.grab().toImage().pixelColor(10, 200);
    keep(video, "filter-bw");
    EXPECT_NEAR(grey.red(), grey.green(), 2);
    EXPECT_NEAR(grey.green(), grey.blue(), 2);
    video.setFx(state("none", {}, "cover", "warm"));
    const QColor warm = video.grab().toImage().pixelColor(190, 200);
    keep(video, "filter-warm");
    EXPECT_NE(warm, QColor(0x30, 0x60, 0xE0));
}

TEST(FxVideo, EachFrameIsFilteredOnce)
{
    FxVideo video(nullptr, state("none", {}, "cover", "vintage"), false);
    video.resize(160, 90);
    video.setPicture(picture());
    video.grab();
    video.grab();
    // Two grabs of an unchanged widget share one filtered picture. A new picture and a new widget
    // size each cost one more run, which the counts 2 and 3 below show.
    EXPECT_EQ(video.filteredCount(), 1);
    video.setPicture(picture({322, 180}));
    video.grab();
    EXPECT_EQ(video.filteredCount(), 2);
    video.resize(320, 180);
    video.grab();
    EXPECT_EQ(video.filteredCount(), 3);
}

TEST(FxVideo, EmojiDrawnOverThePicture)
{
    for (QSize size : {QSize(390, 700), QSize(1000, 560)}) {
        FxVideo video(nullptr, state("crown", {FaceBox{0.35, 0.35, 0.3, 0.4, 10, 0}}, "contain", "warm"), false);
        video.resize(size);
        video.setPicture(picture({640, 360}));
        ASSERT_TRUE(video.stickers());
        const QRectF box = video.stickers()->target("s0")->rect;
        // The same size, fit, picture and filter without the sticker, so a pixel that differs
        // inside the box comes from the emoji.
        const QImage plain = [&] {
            FxVideo bare(nullptr, state("none", {}, "contain", "warm"), false);
            bare.resize(size);
            bare.setPicture(picture({640, 360}));
            return bare.grab().toImage();
        }();
        const QImage shot = video.grab().toImage();
        keep(video, QStringLiteral("emoji-%1x%2").arg(size.width()).arg(size.height()));
        int changed = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x)
                changed += shot.pixel(x, y) != plain.pixel(x, y);
        // A tenth of the box is enough, since an emoji is turned by the roll and leaves parts of
        // its box transparent.
        EXPECT_GT(changed, int(box.width() * box.height() / 10)) << size.width();
    }
}

namespace {

// Smooth ramps in every channel and a partial alpha, so that a pixel taken one place off differs only a
// little while a wrong crop, mirror or channel shows at once.
QImage fxRamps(QSize size, QImage::Format format)
{
    // Filled as straight ARGB and converted at the end, since setPixel() on a premultiplied image
    // would take the values as already multiplied. Dividing by size - 1 makes the last pixel reach
    // 255 and requires both sides to be at least 2.
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgba(x * 255 / (size.width() - 1), y * 255 / (size.height() - 1),
                                     (x + y) * 255 / (size.width() + size.height() - 2),
                                     format == QImage::Format_RGB32 ? 255 : 128 + x * 127 / (size.width() - 1)));
    return img.convertToFormat(format);
}

// The matrix on one straight colour, in doubles.
QRgb fxReferencePixel(const ColorMatrix &m, QRgb c)
{
    const double in[4] = {double(qRed(c)), double(qGreen(c)), double(qBlue(c)), double(qAlpha(c))};
    int out[4];
    for (int row = 0; row < 4; ++row) {
        // Each row has five entries, four factors and then a constant in 0 to 255 units: green is
        // row 1, with factors 5 to 8 and constant 9.
        double v = m[size_t(row * 5 + 4)];
        for (int j = 0; j < 4; ++j)
            v += m[size_t(row * 5 + j)] * in[j];
        // Rounded first, then clamped, so -90 becomes 0 and 300 becomes 255 instead of wrapping.
        out[row] = std::clamp(int(std::lround(v)), 0, 255);
    }
    return qRgba(out[0], out[1], out[2], out[3]);
}

// The largest difference in one channel, so an error in a single channel is not averaged away.
int fxChannelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

TEST(FxVideo, ScaledAndColouredInOnePassLikeTheSlowWay)
{
    const QImage frame = fxRamps({320, 180}, QImage::Format_RGB32);
    // shown is the size of the whole scaled picture and visible the part of it to return, in
    // unmirrored coordinates. Cover's middle of 240 px out of 640 starts at (640 - 240) / 2 = 200.
    struct Cut
    {
        const char *why;
        QSize shown;
        QRect visible;
        bool mirror;
    } cuts[] = {
        {"enlarged whole", {480, 270}, {0, 0, 480, 270}, false},
        {"enlarged, cover's middle", {640, 360}, {200, 0, 240, 360}, false},
        {"enlarged, mirrored", {480, 270}, {40, 10, 300, 200}, true},
        {"smaller", {200, 113}, {0, 0, 200, 113}, false},
        {"smaller, mirrored and cut", {200, 113}, {30, 5, 100, 100}, true},
        {"same size", {320, 180}, {0, 0, 320, 180}, false},
    };
    for (const QString &id : LiveFilters::ids())
        for (const Cut &c : cuts) {
            const QImage got = FxVideo::filtered(frame, c.shown, c.visible, id, c.mirror);
            // Stops here on a wrong size, because the loop below reads both images by the size of
            // got.
            ASSERT_EQ(got.size(), c.visible.size()) << c.why;
            EXPECT_EQ(got.format(), frame.format());
            // The reference takes one step at a time: scale to the nearest pixel, crop, mirror,
            // filter. Cropping before mirroring matters for the off-centre cuts, which would
            // otherwise show another part.
            QImage want = frame.scaled(c.shown, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(c.visible);
            if (c.mirror)
                want = want.mirrored(true, false);
            want = LiveFilters::apply(id, want);
            int worst = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    worst = std::max(worst, fxChannelGap(got.pixel(x, y), want.pixel(x, y)));
            // A ramp step, or two where the matrix adds channels up.
            EXPECT_LE(worst, 4) << id.toStdString() << ", " << c.why;
        }
    // The cut starts at x = 120 of a picture scaled to 100 px wide, so nothing overlaps and the
    // result is a null image.
    EXPECT_TRUE(FxVideo::filtered(frame, {100, 100}, {120, 0, 10, 10}, "warm").isNull()) << "nothing of it is shown";
}

TEST(FxVideo, EveryMatrixOnEveryFormat)
{
    // The list's filters, a mixing matrix with a large offset and one that reads alpha.
    QList<ColorMatrix> matrices;
    // Entries without a matrix are skipped, as there is nothing to apply.
    for (const auto &[id, m] : LiveFilters::matrices())
        if (m)
            matrices << *m;
    ColorMatrix mixing = LiveFilters::_saturation(2.5);
    // Index 4 is red's constant and 14 is blue's, so dark reds fall below 0 and bright blues pass
    // 255, which exercises the clamping at both ends.
    mixing[4] = -90;
    mixing[14] = 60;
    ColorMatrix fromAlpha = LiveFilters::identity();
    // Red becomes r + 0.5 b + 0.25 a. An opaque pixel gains 0.25 * 255, about 64, so a wrong alpha
    // shows up in red.
    fromAlpha[2] = 0.5;
    fromAlpha[3] = 0.25;
    matrices << mixing << fromAlpha;
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied})
        for (const ColorMatrix &m : matrices) {
            const QImage in = fxRamps({64, 48}, format);
            const QImage out = LiveFilters::apply(m, in);
            ASSERT_EQ(out.format(), format);
            // Both sides are compared as straight colours, so the matrix must act on unmultiplied
            // values whatever the format stores.
            const QImage straightIn = in.convertToFormat(QImage::Format_ARGB32);
            const QImage straightOut = out.convertToFormat(QImage::Format_ARGB32);
            int worst = 0;
            for (int y = 0; y < in.height(); ++y)
                for (int x = 0; x < in.width(); ++x) {
                    QRgb want = fxReferencePixel(m, straightIn.pixel(x, y));
                    // RGB32 has no alpha of its own and reads as opaque, whatever the matrix
                    // computes for that channel.
                    if (format == QImage::Format_RGB32)
                        want |= 0xff000000u;
                    // Premultiplied pictures lose a step or two of colour at half alpha both ways.
                    worst = std::max(worst, fxChannelGap(straightOut.pixel(x, y), want));
                }
            EXPECT_LE(worst, format == QImage::Format_ARGB32_Premultiplied ? 5 : 1) << format << " " << m[0] << " " << m[3];
        }
}
