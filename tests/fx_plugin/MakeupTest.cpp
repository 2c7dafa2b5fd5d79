/*
 * Checks the make-up drawing on a synthetic flat face, where a position in the face texture maps
 * straight to a pixel. A test paints masks into a small texture with AtlasBuilder, puts it into
 * the fixture's store, draws a look over a plain skin frame and compares the changed pixels with
 * the painted rectangle. The texture has to be in the store before Draw is called, since Draw
 * reads store and scratch from the fixture. Later tests feed damaged landmarks, go through
 * RenderFrame, and compare the two shader variants on noise.
 */
#include "FaceTestSupport.h"
#include "MakeupHook.h"
#include "RenderFrame.h"
#include "face/CascadeFaceDetector.h"
#include "face/Makeup.h"

#include <gtest/gtest.h>

#include <opencv2/objdetect.hpp>

#include <cmath>
#include <limits>
#include <random>

using namespace fx;
using facetest::Frame;

namespace {

constexpr int kSide = 400; // the flat face fills a 400 x 400 frame: uv = pixel / 400

struct UvRect {
    float u0, v0, u1, v1;
    // The edges count as inside. A positive margin widens the rectangle by that much on all four
    // sides.
    bool contains(float u, float v, float margin = 0) const
    {
        return u >= u0 - margin && u <= u1 + margin && v >= v0 - margin && v <= v1 + margin;
    }
};

// Where each mask channel is painted: quadrant (0 TL, 1 TR, 2 BL, 3 BR) and channel, in mask order.
struct Mask {
    const char *name;
    int quadrant, channel;
};
// The index into this table is the mask number that PartOfMask and CellOf take, so the order here
// and in PartOfMask must stay the same.
constexpr Mask kMasks[] = {
    {"lip", 0, 0}, {"blush", 0, 1}, {"flush", 0, 2}, {"shadow", 1, 0}, {"liner", 1, 1}, {"lash", 1, 2},
    {"natural brow", 2, 0}, {"straight brow", 2, 1}, {"arched brow", 2, 2}, {"contour", 3, 0}, {"highlight", 3, 1}, {"freckles", 3, 2},
};

// A make-up texture with full masks in given rectangles of face texture space.
class AtlasBuilder {
public:
    explicit AtlasBuilder(int side = 128) : _side(side), _rgba(static_cast<size_t>(side) * side * 4, 0)
    {
        // Starts at 3 and steps by 4 to make each texel opaque; the three mask channels stay empty
        // until Fill.
        for (size_t i = 3; i < _rgba.size(); i += 4)
            _rgba[i] = 255;
    }
    // Writes one channel and leaves the others alone, so masks can share a quadrant. It returns
    // the builder so that calls can be chained.
    AtlasBuilder &Fill(int quadrant, int channel, UvRect r, uint8_t value = 255)
    {
        // Bit 0 of the quadrant selects the right half and bit 1 the lower half, so 3 starts at
        // (0.5, 0.5).
        const float offU = (quadrant & 1) ? 0.5f : 0, offV = (quadrant & 2) ? 0.5f : 0;
        for (int y = 0; y < _side; ++y)
            for (int x = 0; x < _side; ++x) {
                // The face coordinates that read this texel's centre exactly.
                const float u = ((x + 0.5f) / _side - offU - 0.0015f) / 0.497f;
                const float v = ((y + 0.5f) / _side - offV - 0.0015f) / 0.497f;
                // The range check keeps a fill inside its own quadrant. With 128 texels, column 64
                // gives u = 0.005 in quadrant 1 but 1.011 in quadrant 0, where it is skipped.
                if (u >= 0 && u <= 1 && v >= 0 && v <= 1 && r.contains(u, v))
                    _rgba[(static_cast<size_t>(y) * _side + x) * 4 + channel] = value;
            }
        return *this;
    }
    void Into(SpriteStore &store) const { store.SetMakeup(_side, _side, _rgba.data(), _rgba.size()); }

private:
    int _side;
    std::vector<uint8_t> _rgba;
};

// One colour all over, so a pixel that differs after drawing was changed by the make-up.
Frame SkinFrame(int w = kSide, int h = kSide, Rgb skin = {0.85f, 0.62f, 0.5f})
{
    return Frame(w, h, WriteSample(RgbToY(skin.r, skin.g, skin.b)), WriteSample(RgbToU(skin.r, skin.g, skin.b)),
                 WriteSample(RgbToV(skin.r, skin.g, skin.b)));
}

Settings With(int part, Rgb col = {0.8f, 0.2f, 0.3f}, float amount = 1, int32_t browShape = 0)
{
    Settings s;
    s.parts[static_cast<size_t>(part)] = {col.r, col.g, col.b, amount};
    s.browShape = browShape;
    return s;
}

int Diff(uint8_t a, uint8_t b)
{
    return std::abs(int(a) - int(b));
}

// Pixels whose luma or block chroma moved by more than rounding.
std::vector<std::pair<int, int>> Changed(const Frame &before, const Frame &after)
{
    // A change in chroma reports all four pixels of its 2 x 2 block, so the result can reach one
    // pixel past the painted shape.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (Diff(before.Y(x, y), after.Y(x, y)) > 1 || Diff(before.U(x / 2, y / 2), after.U(x / 2, y / 2)) > 1 ||
                Diff(before.V(x / 2, y / 2), after.V(x / 2, y / 2)) > 1)
                out.emplace_back(x, y);
    return out;
}

// The test framework builds a new fixture for each test, so the store starts without a texture
// every time.
class MakeupTest : public ::testing::Test {
protected:
    void Draw(Frame &f, const Settings &s, const std::vector<float> &lm, float weight = 1)
    {
        DrawMakeup(store, scratch, f.planes(), s, lm, weight);
    }
    SpriteStore store;
    // Kept between the Draw calls of a test, so leftovers of one drawing would show up in the
    // next.
    RenderScratch scratch;
    // Landmarks as fractions of the frame: a 400 x 400 frame, the face's left and top at 0, its
    // size 400 x 400, and irises of radius 6 pixels.
    std::vector<float> face = facetest::FlatFace(kSide, kSide, 0, 0, kSide, kSide, 6);
};

// Masks 6, 7 and 8 are all brows and differ only in the shape, 0, 1 or 2, that selects them. The
// other masks leave the shape at 0.
int PartOfMask(int mask, int32_t &browShape)
{
    static const int parts[] = {kLip, kBlush, kFlush, kShadow, kLiner, kLash, kBrow, kBrow, kBrow, kContour, kHighlight, kFreckles};
    browShape = mask == 7 ? 1 : mask == 8 ? 2 : 0;
    return parts[mask];
}

// Lays the masks out in a grid of 4 columns and 3 rows, with gaps of 0.06 between cells both ways.
// Mask 5 is in column 1, row 1, and gets u 0.38 to 0.47 and v 0.57 to 0.63.
UvRect CellOf(int mask)
{
    const int col = mask % 4, row = mask / 4;
    const float u0 = 0.2f + 0.15f * static_cast<float>(col), v0 = 0.42f + 0.12f * static_cast<float>(row);
    return {u0 + 0.03f, v0 + 0.03f, u0 + 0.12f, v0 + 0.09f};
}

} // namespace

TEST_F(MakeupTest, EachPartLandsOnItsRegionAndNowhereElse)
{
    AtlasBuilder atlas;
    // All twelve masks are painted at once while only one part is drawn at a time, so a part that
    // reads the wrong channel lands in another cell and counts as stray.
    for (int m = 0; m < 12; ++m)
        atlas.Fill(kMasks[m].quadrant, kMasks[m].channel, CellOf(m));
    atlas.Into(store);
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE(kMasks[m].name);
        int32_t shape = 0;
        const int part = PartOfMask(m, shape);
        Frame f = SkinFrame();
        const Frame before = f;
        Draw(f, With(part, {0.8f, 0.2f, 0.3f}, 1, shape), face);
        const UvRect cell = CellOf(m);
        // Pixels in the cell itself count as inside, those in the margin around it are tolerated,
        // and the rest are stray. The margin is 1.5 / 63.6 + 0.005 = 0.0286, less than half the
        // 0.06 gap, so the tolerated zones of two cells never meet.
        int inside = 0, stray = 0;
        for (auto [x, y] : Changed(before, f)) {
            const float u = (x + 0.5f) / kSide, v = (y + 0.5f) / kSide;
            // Bilinear reads reach 1.5 texels, chroma blocks one more pixel.
            if (cell.contains(u, v, 1.5f / (128 * 0.497f) + 2.f / kSide))
                inside += cell.contains(u, v);
            else
                ++stray;
        }
        EXPECT_EQ(stray, 0);
        // A cell covers 0.09 * 0.06 * 160000 = 864 pixels, so at least 778 of them must have
        // changed.
        const float area = (cell.u1 - cell.u0) * (cell.v1 - cell.v0) * kSide * kSide;
        EXPECT_GT(inside, 0.9f * area);
    }
}

TEST_F(MakeupTest, LipTakesItsColourShadedByThePixelsLightness)
{
    const UvRect lipCell{0.3f, 0.45f, 0.7f, 0.8f};
    AtlasBuilder().Fill(0, 0, lipCell).Fill(0, 1, {0.05f, 0.2f, 0.25f, 0.3f}).Into(store);
    const Rgb col{0.7f, 0.1f, 0.25f};
    struct Case { Rgb base; float weight; } cases[] = {
        {{0.55f, 0.55f, 0.55f}, 1}, {{0.3f, 0.25f, 0.2f}, 1}, {{0.85f, 0.62f, 0.5f}, 1}, {{0.85f, 0.62f, 0.5f}, 0.5f},
    };
    for (const Case &c : cases) {
        Frame f = SkinFrame(kSide, kSide, c.base);
        const Frame before = f;
        Draw(f, With(kLip, col), face, c.weight);
        // This pixel is at uv (0.5, 0.6), well inside the lip mask, where blurred mask edges do
        // not reach.
        const int x = 200, y = 240;
        // Starts from the stored bytes and not from c.base, so the rounding of the input does not
        // count as an error of the drawing.
        const Rgb in = YuvToRgb(before.Y(x, y), before.U(x / 2, y / 2), before.V(x / 2, y / 2));
        // Darker pixels get a darker lip: a lightness of 0.275 gives 0.5 to the power 0.8, about
        // 0.57 of the colour. The floor of 0.02 keeps some colour on black.
        const float p = std::pow(std::max(Luma(clamp01(in.r), clamp01(in.g), clamp01(in.b)), 0.02f) / 0.55f, 0.8f);
        const Rgb t{clamp01(p * col.r), clamp01(p * col.g), clamp01(p * col.b)};
        // The weight blends between the pixel and the shaded lip colour, so at 0.5 the result is
        // halfway.
        const Rgb want{in.r + (t.r - in.r) * c.weight, in.g + (t.g - in.g) * c.weight, in.b + (t.b - in.b) * c.weight};
        EXPECT_LE(Diff(f.Y(x, y), WriteSample(RgbToY(want.r, want.g, want.b))), 1);
        EXPECT_LE(Diff(f.U(x / 2, y / 2), WriteSample(RgbToU(want.r, want.g, want.b))), 1);
        EXPECT_LE(Diff(f.V(x / 2, y / 2), WriteSample(RgbToV(want.r, want.g, want.b))), 1);
        // Where only the blush mask is painted the pixels are rewritten with their own colour.
        for (auto [cx, cy] : Changed(before, f))
            ASSERT_TRUE(lipCell.contains((cx + 0.5f) / kSide, (cy + 0.5f) / kSide, 0.03f)) << cx << "," << cy;
    }
    // Luma 0.55 takes exactly the lip colour.
    Frame grey = SkinFrame(kSide, kSide, {0.55f, 0.55f, 0.55f});
    Draw(grey, With(kLip, col), face);
    EXPECT_LE(Diff(grey.Y(200, 240), WriteSample(RgbToY(col.r, col.g, col.b))), 1);
}

TEST_F(MakeupTest, GlossAloneBrightensBrightLipPixelsOnly)
{
    AtlasBuilder().Fill(0, 0, {0.3f, 0.45f, 0.7f, 0.8f}).Into(store);
    Settings s;
    s.gloss = 1;
    Frame bright = SkinFrame(kSide, kSide, {0.9f, 0.8f, 0.75f});
    const Frame before = bright;
    Draw(bright, s, face);
    EXPECT_GT(bright.Y(200, 240), before.Y(200, 240) + 10);
    // At v = 0.25 this pixel is above the mask and must keep its exact value.
    EXPECT_EQ(bright.Y(200, 100), before.Y(200, 100));
    Frame dark = SkinFrame(kSide, kSide, {0.3f, 0.25f, 0.2f});
    const Frame darkBefore = dark;
    Draw(dark, s, face);
    EXPECT_TRUE(Changed(darkBefore, dark).empty()) << "a dark lip gets no gloss";
}

TEST_F(MakeupTest, TrianglesFacingAgainstTheMajorityAreSkipped)
{
    // The lip mask sits far right in texture space; fold that part of the face back over the cheek.
    const UvRect farRight{0.86f, 0.45f, 0.95f, 0.6f};
    AtlasBuilder().Fill(0, 0, farRight).Into(store);
    std::vector<float> folded = face;
    // Mirrors the vertices right of u = 0.8 about that line: u = 0.9 moves from pixel 360 to 280.
    // This reverses the winding of the triangles there, while most of the face keeps its own.
    for (int k = 0; k < mesh::kVertexCount; ++k)
        if (mesh::kTexCoords[k][0] > 0.8f)
            folded[2 * k] = (2 * 0.8f * kSide - mesh::kTexCoords[k][0] * kSide) / kSide;
    Frame f = SkinFrame();
    const Frame before = f;
    Draw(f, With(kLip), folded);
    EXPECT_TRUE(Changed(before, f).empty()) << "only folded triangles carry that part";

    // The same face mirrored: every triangle flips, the majority follows and the lip is drawn.
    std::vector<float> mirrored = face;
    for (size_t k = 0; k < mirrored.size(); k += 2)
        mirrored[k] = 1 - mirrored[k];
    Frame m = SkinFrame();
    Draw(m, With(kLip), mirrored);
    const auto changed = Changed(before, m);
    ASSERT_FALSE(changed.empty());
    for (auto [x, y] : changed)
        ASSERT_TRUE(UvRect({1 - farRight.u1, farRight.v0, 1 - farRight.u0, farRight.v1}).contains((x + 0.5f) / kSide, (y + 0.5f) / kSide, 0.03f));
}

TEST_F(MakeupTest, FaceBoxIsEvenAlignedAndClampedToTheFrame)
{
    auto boxOf = [](float minX, float maxX, int W = 400) {
        // The other points sit in the middle, so landmarks 0 and 1 alone decide the box.
        std::vector<float> lm(landmarks::kValueCount, 0.5f);
        for (size_t k = 0; k < lm.size(); k += 2)
            lm[k] = (minX + maxX) / 2 / W;
        lm[0] = minX / W;
        lm[2] = maxX / W;
        lm[1] = 100.f / 400, lm[3] = 300.f / 400;
        return ComputeMakeupBox(lm, W, 400);
    };
    struct Case { float minX, maxX; int x0, x1; } cases[] = {
        {50.7f, 101.3f, 48, 104}, {50.7f, 102.5f, 48, 106}, {-30.f, 101.3f, 0, 104}, {1.f, 399.5f, 0, 400}, {300.f, 398.9f, 298, 400},
    };
    // The expected edges fit a margin of two pixels, then rounding outwards to even numbers and
    // clamping. The right edge 101.3 becomes 102, then 104; 102.5 becomes 103, then 105, then 106.
    // The fixed heights 100 and 300 give 98 and 302.
    for (const Case &c : cases) {
        const auto box = boxOf(c.minX, c.maxX);
        ASSERT_TRUE(box) << c.minX;
        EXPECT_EQ(box->x0, c.x0);
        EXPECT_EQ(box->x1, c.x1);
        EXPECT_EQ(box->y0, 98);
        EXPECT_EQ(box->y1, 302);
    }
    EXPECT_FALSE(boxOf(-90.f, -20.f)) << "a face left of the frame";
    EXPECT_FALSE(boxOf(100.f, 101.5f)) << "narrower than 8 pixels";
    std::vector<float> bad = face;
    // Index 7 is the y of landmark 3. One coordinate that is not a number is enough to lose the
    // whole box, while the huge but finite value below is accepted.
    bad[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ComputeMakeupBox(bad, 400, 400));
    // A landmark thrown far off only stretches the box to the frame's edge.
    bad[7] = 1e30f;
    const auto stretched = ComputeMakeupBox(bad, 400, 400);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->y1, 400);
}

TEST_F(MakeupTest, FacePartlyOutsideTheFrameIsDrawnWhereItIs)
{
    AtlasBuilder atlas;
    for (int m = 0; m < 12; ++m)
        atlas.Fill(kMasks[m].quadrant, kMasks[m].channel, CellOf(m));
    atlas.Into(store);
    Settings all;
    for (auto &p : all.parts)
        p = {0.6f, 0.3f, 0.2f, 1};
    all.gloss = 1;
    // Shifted up and left by a third of its size, and enlarged past the right edge of a 300 x 300 frame.
    const auto shifted = facetest::FlatFace(300, 300, -130, -130, kSide, kSide, 6);
    Frame f = SkinFrame(300, 300);
    const Frame before = f;
    Draw(f, all, shifted);
    const auto changed = Changed(before, f);
    ASSERT_FALSE(changed.empty());
    for (auto [x, y] : changed) {
        // Undoes the shift of 130 pixels to get back to face coordinates: x = 70 gives u = 200.5 /
        // 400 = 0.501.
        const float u = (x + 0.5f + 130) / kSide, v = (y + 0.5f + 130) / kSide;
        bool inSomeCell = false;
        for (int m = 0; m < 12; ++m)
            inSomeCell |= CellOf(m).contains(u, v, 0.03f);
        // Irises may also change (they need no mask).
        ASSERT_TRUE(inSomeCell || v < 0.45f) << x << "," << y;
    }
    // Far outside, nothing at all; a 4 x 4 texture is enough to draw with.
    Frame g = SkinFrame(300, 300);
    Draw(g, all, facetest::FlatFace(300, 300, 2000, 2000, kSide, kSide, 6));
    EXPECT_TRUE(Changed(before, g).empty());
    // One huge y and one huge x, both finite, stretch some triangles far beyond the frame. The
    // drawing only has to come back from them.
    std::vector<float> wild = shifted;
    wild[2 * 10 + 1] = 1e30f;
    wild[2 * 152] = -1e30f;
    Draw(g, all, wild);
    // All masks are full in this texture, so the lip colour covers a large area and even four
    // texels a side must change more than 1000 pixels.
    std::vector<uint8_t> tiny(4 * 4 * 4, 255);
    store.SetMakeup(4, 4, tiny.data(), tiny.size());
    Frame t = SkinFrame();
    const Frame tBefore = t;
    Draw(t, With(kLip), face);
    EXPECT_GT(Changed(tBefore, t).size(), 1000u);
}

TEST_F(MakeupTest, BrowShapesHideTheOldBrowOrTintIt)
{
    // An old brow: a dark band 6 rows high on skin; the natural mask covers it, the shapes lie elsewhere.
    const UvRect natural{0.2f, 0.22f, 0.45f, 0.32f};
    AtlasBuilder().Fill(2, 0, natural).Fill(2, 1, {0.2f, 0.4f, 0.3f, 0.42f}).Fill(2, 2, {0.2f, 0.4f, 0.3f, 0.42f}).Into(store);
    // Rows 106 to 111 are at v 0.265 to 0.28, inside the natural mask and far above the masks of
    // the other shapes. Only luma is darkened.
    auto frameWithBrow = [] {
        Frame f = SkinFrame();
        for (int y = 106; y < 112; ++y)
            for (int x = 80; x < 180; ++x)
                f.y[static_cast<size_t>(y) * kSide + x] = 60;
        return f;
    };
    const Rgb col{0.3f, 0.2f, 0.12f};
    // Shapes 1 and 2 have masks of their own, so the old brow is lightened away. The rest,
    // including values outside the range, behave like the natural brow and darken it.
    struct Case { int32_t shape; int direction; } cases[] = {{-1, -1}, {0, -1}, {1, +1}, {2, +1}, {3, -1}, {7, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        Frame f = frameWithBrow();
        const Frame before = f;
        Draw(f, With(kBrow, col, 1, c.shape), face);
        // Row 108 is in the dark band, which starts at luma 60, so hiding has to lift it above
        // 100.
        const int delta = int(f.Y(130, 108)) - int(before.Y(130, 108));
        if (c.direction > 0)
            EXPECT_GT(delta, 40) << "the old brow is hidden with skin from around it";
        else
            EXPECT_LT(delta, 0) << "the brow is tinted, never hidden";
    }
    // A brow amount of 0.06 hides at half strength (the tint and strands are small there, at most 0.06 of u = 0).
    Frame full = frameWithBrow(), half = frameWithBrow();
    // Double the amount of the next line. Comparing the two gains as a ratio makes the check
    // independent of how light the skin is.
    Draw(full, With(kBrow, col, 0.12f, 1), face);
    Draw(half, With(kBrow, col, 0.06f, 1), face);
    const float fullGain = float(full.Y(130, 108)) - 60, halfGain = float(half.Y(130, 108)) - 60;
    EXPECT_NEAR(halfGain / fullGain, 0.5f, 0.06f);
    // Skin as light as its surroundings is not hidden.
    Frame plain = SkinFrame();
    // Row 100 is inside the natural mask but has no old brow, so there is nothing to lift, and
    // tint and strands lie elsewhere.
    const Frame plainBefore = plain;
    Draw(plain, With(kBrow, col, 1, 1), face);
    EXPECT_LE(Diff(plain.Y(130, 100), plainBefore.Y(130, 100)), 1);
}

TEST_F(MakeupTest, IrisIsRecolouredInsideTheOpenEyeOnly)
{
    AtlasBuilder().Into(store); // no masks at all: only the iris pass can change anything
    const Settings s = With(kIris, {0.1f, 0.4f, 0.8f});
    // Eye 0 of the flat face: centre and radius.
    const float cx = face[2 * 468] * kSide, cy = face[2 * 468 + 1] * kSide;
    Frame f = SkinFrame(kSide, kSide, {0.45f, 0.35f, 0.3f});
    // A highlight inside the iris ring.
    const int hx = static_cast<int>(cx) + 4, hy = static_cast<int>(cy);
    f.y[static_cast<size_t>(hy) * kSide + hx] = 230;
    const Frame before = f;
    Draw(f, s, face);
    const auto changed = Changed(before, f);
    ASSERT_FALSE(changed.empty());
    for (auto [x, y] : changed) {
        // The limit is 6 * 1.1 + 3 = 9.6 pixels from either centre: the radius, a little growth,
        // and room for chroma blocks.
        bool nearAnIris = false;
        for (int e = 0; e < 2; ++e)
            nearAnIris |= std::hypot(x - face[2 * (468 + 5 * e)] * kSide, y - face[2 * (468 + 5 * e) + 1] * kSide) < 6 * 1.1f + 3;
        ASSERT_TRUE(nearAnIris) << x << "," << y;
    }
    // The pupil and the highlight keep their colour.
    EXPECT_LE(Diff(f.Y(static_cast<int>(cx), static_cast<int>(cy)), before.Y(static_cast<int>(cx), static_cast<int>(cy))), 1);
    EXPECT_LE(Diff(f.Y(hx, hy), before.Y(hx, hy)), 1);
    // Between pupil and rim the colour moves.
    EXPECT_GT(Diff(f.V(static_cast<int>(cx) / 2, (static_cast<int>(cy) - 4) / 2), before.V(static_cast<int>(cx) / 2, (static_cast<int>(cy) - 4) / 2)) +
                  Diff(f.U(static_cast<int>(cx) / 2, (static_cast<int>(cy) - 4) / 2), before.U(static_cast<int>(cx) / 2, (static_cast<int>(cy) - 4) / 2)),
              3);

    // Untouched: an iris of radius 1.9, a closed eye, an eye narrower than 8 pixels.
    const std::vector<float> small = facetest::FlatFace(kSide, kSide, 0, 0, kSide, kSide, 1.9f);
    // Puts the whole eye outline at the height of the iris centre, so the open area between the
    // lids is gone.
    std::vector<float> closed = face;
    for (int e = 0; e < 2; ++e)
        for (int idx : landmarks::kEyeContour[e])
            closed[2 * idx + 1] = face[2 * landmarks::kIrisCentre[e] + 1];
    const std::vector<float> tinyEyes = facetest::FlatFace(kSide, kSide, 100, 100, 50, 50, 3);
    // The cast gives all three pointers the same type, which the list needs because closed is not
    // const.
    for (const std::vector<float> *lm : {&small, static_cast<const std::vector<float> *>(&closed), &tinyEyes}) {
        Frame g = SkinFrame(kSide, kSide, {0.45f, 0.35f, 0.3f});
        const Frame gBefore = g;
        Draw(g, s, *lm);
        EXPECT_TRUE(Changed(gBefore, g).empty());
    }
}

TEST_F(MakeupTest, RenderFrameLaysTheMakeupThroughItsHook)
{
    // RenderFrame reaches the make-up through this hook, so without it the checks below would fail
    // for another reason.
    ASSERT_EQ(CurrentMakeupDrawer(), &DrawMakeup);
    AtlasBuilder().Fill(0, 0, {0.3f, 0.45f, 0.7f, 0.8f}).Into(store);
    Frame f = SkinFrame();
    const Frame before = f;
    const Settings s = With(kLip);
    RenderFrame(store, f.y.data(), kSide, f.u.data(), f.cw(), f.v.data(), f.cw(), kSide, kSide, s, {}, 0, 0, false, false, face, 1);
    EXPECT_GT(Changed(before, f).size(), 1000u);
    // A landmark weight of 0, or too few landmarks, draws nothing.
    Frame g = SkinFrame();
    RenderFrame(store, g.y.data(), kSide, g.u.data(), g.cw(), g.v.data(), g.cw(), kSide, kSide, s, {}, 0, 0, false, false, face, 0);
    // 954 values are one landmark short of the full 956.
    const std::vector<float> shortList(face.begin(), face.begin() + 954);
    RenderFrame(store, g.y.data(), kSide, g.u.data(), g.cw(), g.v.data(), g.cw(), kSide, kSide, s, {}, 0, 0, false, false, shortList, 1);
    EXPECT_EQ(g, before);
}

TEST_F(MakeupTest, WildLandmarksNeverBreakTheFrame)
{
    std::vector<uint8_t> tex(64 * 64 * 4, 200);
    store.SetMakeup(64, 64, tex.data(), tex.size());
    Settings all;
    for (auto &p : all.parts)
        p = {0.6f, 0.3f, 0.2f, 1};
    all.gloss = 1;
    uint32_t seed = 7;
    // A small generator with a fixed start, so a failing round can be repeated. It keeps the upper
    // 24 bits, which a float holds exactly, and returns values from 0 up to but not including 1.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.f;
    };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 1e30f, 0.f};
    for (int round = 0; round < 40; ++round) {
        std::vector<float> lm = face;
        for (float &v : lm) {
            const float r = next();
            // Every fourth round scatters all landmarks between -1 and 2. The others replace about
            // one value in a hundred by a special one and move the rest by at most 0.025.
            if (round % 4 == 0)
                v = next() * 3 - 1; // anywhere, triangles folded every way
            else if (r < 0.01f)
                v = specials[static_cast<int>(next() * 5) % 5];
            else
                v += (next() - 0.5f) * 0.05f;
        }
        // Gives shapes from -3 to 6, so values below and above the known ones occur too.
        all.browShape = static_cast<int32_t>(next() * 10) - 3;
        // Odd sizes leave a last column and row with chroma blocks that are only partly covered.
        // The landmarks are fractions, so they fit this frame as well.
        Frame f = SkinFrame(101, 77);
        Draw(f, all, lm, next());
        EXPECT_EQ(f.y.size(), 101u * 77u);
    }
}

TEST_F(MakeupTest, EightPixelShaderGivesThePixelByPixelShadersBits)
{
    if (!facetest::LoadMakeupTexture(store))
        GTEST_SKIP() << "make-up texture missing";
    // The fixed seed makes the round number in a failure message enough to repeat it.
    std::mt19937 rng(2024);
    auto unit = [&] { return static_cast<float>(rng() % 1000) / 999.f; };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 2.5f};
    for (int round = 0; round < 24; ++round) {
        // Odd sizes put the face against the right and bottom edges; every brow shape, gloss on and off.
        const int w = 200 + static_cast<int>(rng() % 240), h = 180 + static_cast<int>(rng() % 200);
        Frame noisy(w, h);
        for (auto &p : noisy.y)
            p = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < noisy.u.size(); ++i) {
            // About two thirds of the blocks get skin-like chroma and the rest any value, so both
            // kinds of pixel occur side by side.
            const bool skin = rng() % 3 != 0;
            noisy.u[i] = static_cast<uint8_t>(skin ? 95 + rng() % 30 : rng());
            noisy.v[i] = static_cast<uint8_t>(skin ? 135 + rng() % 30 : rng());
        }
        Settings look;
        for (auto &p : look.parts)
            p = {unit(), unit(), unit(), rng() % 5 ? unit() : 0.f};
        // Runs through the shapes -1 to 3, and the next line turns gloss on in odd rounds only.
        look.browShape = static_cast<int32_t>(round % 5) - 1;
        look.gloss = round % 2 ? unit() : 0.f;
        // The face is 0.6 to 1.2 times the frame and starts between -0.3 and 0.7 of it, so it is
        // often cut off at an edge.
        const float side = 0.6f + 0.6f * unit();
        std::vector<float> lm = facetest::FlatFace(w, h, (unit() - 0.3f) * w, (unit() - 0.3f) * h, side * w, side * h, 4);
        for (float &v : lm) {
            v += (unit() - 0.5f) * 0.01f;
            // Only rounds 5, 11, 17 and 23 get broken values, about one in 200.
            if (round % 6 == 5 && rng() % 200 == 0)
                v = specials[rng() % 4];
        }
        const float weight = 0.3f + 0.7f * unit();
        Frame vectors = noisy, single = noisy;
        Draw(vectors, look, lm, weight);
        // The switch stays as it is set, so it has to be turned on again below; otherwise the next
        // round would compare the single-pixel shader with itself.
        SetFaceShaderVectors(false);
        Draw(single, look, lm, weight);
        SetFaceShaderVectors(true);
        // Compares all planes bit by bit without tolerance, so both shaders must also round alike.
        EXPECT_TRUE(vectors == single) << "round " << round;
        // Guards against two equal but untouched frames. Rounds with broken values are left out,
        // because a landmark that is not a number can rightly stop the whole drawing.
        EXPECT_FALSE(round % 6 != 5 && vectors == noisy) << "round " << round << " drew nothing";
    }
}
