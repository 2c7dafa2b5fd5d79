// Skin mask, smoothing, whitening, sharpening and the colour matrix on synthetic I420 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Beauty.h"
#include "FxTestFrame.h"
#include "RenderFrame.h"
#include "RowBands.h"

using namespace fx;
using fxtest::Frame;

namespace {

Settings none;

// Runs the whole render in place on the frame's own planes, with luma stride w and chroma stride
// cw. Each call builds a fresh SpriteStore, so no makeup, sprite or scratch buffer carries over
// from one render to the next.
void render(Frame &f, const Settings &s, bool slow1 = false, bool slow2 = false)
{
    SpriteStore store;
    RenderFrame(store, f.y.data(), f.w, f.u.data(), f.cw(), f.v.data(), f.cw(), f.w, f.h, s, {}, 0.f, 0.f, slow1, slow2, {}, 0.f);
}

// The passes written out pixel by pixel as their formulas read, without tables or bands.
struct Reference
{
    // Multiplies a chroma window by a luma ramp. Chroma is stored at half size, hence x / 2 and y
    // / 2. For U 110, V 152 the fractions are 0.431 and 0.596, inside both windows, so the product
    // is 1; grey 128 gives q = 0.502, below 0.505, so the product is 0.
    static std::vector<uint8_t> mask(const Frame &f)
    {
        std::vector<uint8_t> m(f.y.size());
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const float p = f.uAt(x / 2, y / 2) / 255.f, q = f.vAt(x / 2, y / 2) / 255.f;
                const float prob = smoothstep(0.505f, 0.545f, q) * (1.f - smoothstep(0.665f, 0.705f, q)) *
                                   smoothstep(0.27f, 0.31f, p) * (1.f - smoothstep(0.5f, 0.54f, p));
                m[y * f.w + x] = WriteSample(smoothstep(0.06f, 0.18f, f.yAt(x, y) / 255.f) * prob * 255.f);
            }
        return m;
    }

    // Edge-keeping box filter: each pixel moves towards the mean of its window, less so where the
    // window's variance is large. The mask and strength s scale the move.
    static void smooth(Frame &f, const std::vector<uint8_t> &mask, float s, bool slow1)
    {
        // The window must read unsmoothed luma. Reading from f would mix in pixels this loop has
        // already written and make the result depend on scan order.
        const Frame src = f;
        const SmoothParams sp = SmoothSkinParams(f.w, f.h, s, slow1);
        const int r = sp.radius;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const int m = mask[y * f.w + x];
                // Mask values 0 to 2 leave the pixel untouched. The renderer has to use the same
                // cut-off, since the results are compared bit for bit.
                if (m < 3)
                    continue;
                // Integer sums stay exact, so adding the pixels in another order, as a running sum
                // would, gives the same totals.
                uint64_t sum = 0, sq = 0, n = 0;
                // The window is clipped at the frame edge rather than padded, so n shrinks there:
                // with radius 2 a corner has 9 pixels instead of 25.
                for (int yy = std::max(y - r, 0); yy <= std::min(y + r, f.h - 1); ++yy)
                    for (int xx = std::max(x - r, 0); xx <= std::min(x + r, f.w - 1); ++xx) {
                        const uint64_t l = src.yAt(xx, yy);
                        sum += l, sq += l * l, ++n;
                    }
                const float nf = float(n);
                const float mean = float(sum) / nf;
                // Float rounding can push the variance of a flat window slightly below zero, hence
                // the floor at 0.
                const float var = std::max(float(sq) / nf - mean * mean, 0.f);
                const float y0 = src.yAt(x, y);
                // With var equal to eps the pixel goes halfway to the mean. A flat window gives
                // the mean itself, and a strong edge, where var far exceeds eps, stays close to
                // y0.
                const float filtered = mean + var / (var + sp.eps) * (y0 - mean);
                // Pixels darker than their surroundings are kept: smoothing is full up to 10
                // levels below the mean and gone from 30 levels on.
                const float keep = 1.f - smoothstep(10.f, 30.f, mean - y0);
                f.yAt(x, y) = WriteSample(y0 + keep * (filtered - y0) * s * float(m) / 255.f);
            }
    }

    // Whitens and sharpens in one pass. f holds the luma after smoothing, while original is the
    // luma before it and supplies the detail, so smoothing doesn't weaken the sharpening. Both
    // steps add up in float and are rounded once at the end.
    static void tone(Frame &f, const Frame &original, const std::vector<uint8_t> &mask, float whiten, float sharpen)
    {
        const auto &curve = WhitenCurve();
        // Coordinates are clamped, so a neighbour beyond the edge repeats the border pixel.
        auto at = [&](int x, int y) {
            return int(original.yAt(std::clamp(x, 0, f.w - 1), std::clamp(y, 0, f.h - 1)));
        };
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const uint8_t c = f.yAt(x, y);
                const float k = mask[y * f.w + x] / 255.f;
                float e = c;
                if (whiten > 0.f)
                    e = e + (curve[c] - e) * whiten * (0.25f + 0.75f * k) * 0.75f;
                if (sharpen > 0.f) {
                    const float detail = float(at(x, y)) - float(at(x + 1, y) + at(x - 1, y) + at(x, y + 1) + at(x, y - 1)) / 4.f;
                    // Skin is sharpened less. A pixel of 100 among four neighbours of 90 has
                    // detail 10; at strength 1 it gains 12 off skin and 3.6 on full skin.
                    e = e + detail * sharpen * 1.2f * (1.f - 0.7f * k);
                }
                f.yAt(x, y) = WriteSample(e);
            }
    }

    // Applies three rows of five values to each pixel's RGB: factors for r, g and b, an alpha
    // factor that is skipped, and an offset in 0 to 255 units. Each luma sample gets its own
    // result, while chroma gets the average over its block.
    static void matrix(Frame &f, const std::array<float, 20> &m)
    {
        for (int cy = 0; cy < f.ch(); ++cy)
            for (int cx = 0; cx < f.cw(); ++cx) {
                float sr = 0, sg = 0, sb = 0;
                int n = 0;
                // With an odd width or height the last block has one column or row. The limits
                // keep it inside the frame, and n counts the pixels really present.
                for (int y = 2 * cy; y < std::min(2 * cy + 2, f.h); ++y)
                    for (int x = 2 * cx; x < std::min(2 * cx + 2, f.w); ++x) {
                        const Rgb c = YuvToRgb(f.yAt(x, y), f.uAt(cx, cy), f.vAt(cx, cy));
                        // Clamping comes before averaging, so an overflowing pixel enters the
                        // chroma average as its clamped colour.
                        const float r = clamp01(m[0] * c.r + m[1] * c.g + m[2] * c.b + m[4] / 255.f);
                        const float g = clamp01(m[5] * c.r + m[6] * c.g + m[7] * c.b + m[9] / 255.f);
                        const float b = clamp01(m[10] * c.r + m[11] * c.g + m[12] * c.b + m[14] / 255.f);
                        f.yAt(x, y) = WriteSample(RgbToY(r, g, b));
                        sr += r, sg += g, sb += b, ++n;
                    }
                const float ar = sr / float(n), ag = sg / float(n), ab = sb / float(n);
                f.uAt(cx, cy) = WriteSample(RgbToU(ar, ag, ab));
                f.vAt(cx, cy) = WriteSample(RgbToV(ar, ag, ab));
            }
    }
};

// The first row's factors add up to 1.351, so bright pixels overflow and exercise the clamp.
// Offsets of both signs exercise the fifth column.
const std::array<float, 20> kSepia = {0.393f, 0.769f, 0.189f, 0, 10, 0.349f, 0.686f, 0.168f, 0, 5,
                                      0.272f, 0.534f, 0.131f, 0, -8, 0,      0,      0,      1, 0};

} // namespace

// Three flat frames, each with a single expected mask value: grey fails on chroma, skin passes
// each ramp fully, and dark has skin chroma but luma 10 / 255 = 0.039, under the ramp's start at
// 0.06.
TEST(SkinMask, GreyIsNeverSkinAndSkinToneIsFully)
{
    Frame grey(40, 30, 128, 128, 128);
    Frame skin(40, 30, 150, 110, 152);
    Frame dark(40, 30, 10, 110, 152);
    for (Frame *f : {&grey, &skin, &dark}) {
        RenderScratch scratch;
        // Set by hand because the mask step is called directly here, with no render before it.
        scratch.lumaCopy = f->y;
        BuildSkinMask(scratch, f->planes());
        const uint8_t expected = f == &skin ? 255 : 0;
        for (uint8_t m : scratch.skinMask)
            ASSERT_EQ(m, expected);
    }
}

// The expected bases equal 0.006 times the height, here also the shorter side, held between 2 and
// 8: 720 gives 4.32, 100 gives 2 instead of 0.6, and 3000 gives 8 instead of 18. Where both speeds
// are listed, slow halves the radius.
TEST(Smoothing, BaseAndRadius)
{
    struct Case
    {
        int w, h;
        float s;
        bool slow;
        float base;
        int radius;
    };
    const Case cases[] = {{1280, 720, 1.f, false, 4.32f, 6}, {1280, 720, 1.f, true, 4.32f, 3},
                          {640, 480, 1.f, false, 2.88f, 4},  {640, 480, 1.f, true, 2.88f, 2},
                          {100, 100, 0.f, false, 2.f, 2},    {4000, 3000, 1.f, false, 8.f, 11},
                          {100, 100, 0.f, true, 2.f, 1}};
    for (const auto &c : cases) {
        const SmoothParams p = SmoothSkinParams(c.w, c.h, c.s, c.slow);
        EXPECT_FLOAT_EQ(p.base, c.base) << c.w << "x" << c.h;
        EXPECT_EQ(p.radius, c.radius) << c.w << "x" << c.h << " slow " << c.slow;
    }
    EXPECT_EQ(SmoothSkinParams(640, 480, 0.5f, false).eps, 8.5f * 8.5f);
}

// Checks the curve's fixed ends, four sampled points and that it rises strictly, so distinct
// levels stay distinct, and then how the mask weights it in a render.
TEST(Whitening, Curve)
{
    const auto &curve = WhitenCurve();
    EXPECT_EQ(curve[0], 0.f);
    EXPECT_NEAR(curve[255], 255.f, 1e-3f);
    EXPECT_NEAR(curve[16], 35.48f, 0.01f);
    EXPECT_NEAR(curve[64], 110.13f, 0.01f);
    EXPECT_NEAR(curve[128], 174.48f, 0.01f);
    EXPECT_NEAR(curve[192], 220.11f, 0.01f);
    for (int i = 1; i < 256; ++i)
        ASSERT_GT(curve[i], curve[i - 1]);

    // Grey is not skin: whitening brightens at a quarter of its skin strength; 0 and 255 stay put.
    Settings s;
    s.whiten = 1.f;
    // Curve value 174.48 lifts 128 by 46.48. Grey takes 0.1875 of that and becomes 137; the skin
    // frame below takes 0.75 and becomes 163.
    Frame grey(8, 8, 128, 128, 128);
    render(grey, s);
    EXPECT_EQ(grey.yAt(3, 3), WriteSample(128.f + (curve[128] - 128.f) * 0.25f * 0.75f));
    Frame skin(8, 8, 128, 110, 152);
    render(skin, s);
    EXPECT_EQ(skin.yAt(3, 3), WriteSample(128.f + (curve[128] - 128.f) * 0.75f));
    for (uint8_t level : {0, 255}) {
        Frame f(8, 8, level, 110, 152);
        render(f, s);
        EXPECT_EQ(f.yAt(4, 4), level);
    }
}

// The comparison is exact, with no tolerance. A change to the order of float operations in the
// renderer or in Reference can flip a rounding and fail here.
TEST(Beauty, PassesMatchTheirFormulasPixelForPixel)
{
    // Random frames of awkward sizes, skin-toned chroma on about half the blocks.
    for (auto [w, h] : {std::pair{37, 29}, {64, 64}, {131, 70}, {8, 200}, {5, 90}}) {
        // The seed comes from the size, so a failing frame can be reproduced.
        Frame f = fxtest::RandomFrame(w, h, uint32_t(w * 1000 + h));
        for (float smooth : {0.f, 0.6f, 1.f})
            for (bool slow1 : {false, true}) {
                Settings s;
                s.smooth = smooth;
                s.whiten = 0.4f;
                s.sharpen = 0.7f;
                s.hasFilter = true;
                s.matrix = kSepia;

                Frame expected = f;
                // The mask is taken from the untouched frame and then serves both smoothing and
                // toning. Building it after smoothing would shift its luma ramp.
                const std::vector<uint8_t> mask = Reference::mask(f);
                if (smooth > 0.f)
                    Reference::smooth(expected, mask, smooth, slow1);
                Reference::tone(expected, f, mask, s.whiten, s.sharpen);
                Reference::matrix(expected, s.matrix);

                Frame got = f;
                render(got, s, slow1);
                ASSERT_EQ(got.y, expected.y) << w << "x" << h << " smooth " << smooth;
                ASSERT_EQ(got.u, expected.u) << w << "x" << h;
                ASSERT_EQ(got.v, expected.v) << w << "x" << h;
            }
    }
}

// Neutral chroma makes the mask 0 everywhere, so full smoothing must leave the luma bit-identical,
// while sharpening works at its full off-skin rate.
TEST(Beauty, GreyFrameIsNotSmoothedButSharpened)
{
    Frame f = fxtest::RandomFrame(50, 40, 7);
    std::fill(f.u.begin(), f.u.end(), 128);
    std::fill(f.v.begin(), f.v.end(), 128);
    Settings s;
    s.smooth = 1.f;
    Frame smoothed = f;
    render(smoothed, s);
    EXPECT_EQ(smoothed.y, f.y);

    s.smooth = 0.f;
    s.sharpen = 1.f;
    Frame sharp = f;
    render(sharp, s);
    Frame expected = f;
    Reference::tone(expected, f, std::vector<uint8_t>(f.y.size(), 0), 0.f, 1.f);
    EXPECT_EQ(sharp.y, expected.y);
    // Without this the test would also pass if neither side sharpened at all.
    EXPECT_NE(sharp.y, f.y);
}

TEST(ColorMatrix, KnownMatrices)
{
    Frame f = fxtest::RandomFrame(9, 7, 3);

    // Equal colour rows give grey: U and V land on 128.
    Settings bw;
    bw.hasFilter = true;
    bw.matrix = {0.299f, 0.587f, 0.114f, 0, 0, 0.299f, 0.587f, 0.114f, 0, 0, 0.299f, 0.587f, 0.114f, 0, 0, 0, 0, 0, 1, 0};
    Frame grey = f;
    render(grey, bw);
    for (size_t i = 0; i < grey.u.size(); ++i) {
        ASSERT_EQ(grey.u[i], 128);
        ASSERT_EQ(grey.v[i], 128);
    }

    // All factors 0 and colour offsets 255: white everywhere. The alpha row and factors are ignored.
    Settings white;
    white.hasFilter = true;
    white.matrix = {0, 0, 0, 9, 255, 0, 0, 0, 9, 255, 0, 0, 0, 9, 255, 5, 5, 5, 5, 5};
    Frame w = f;
    render(w, white);
    for (uint8_t y : w.y)
        ASSERT_EQ(y, 235);
    for (size_t i = 0; i < w.u.size(); ++i) {
        ASSERT_EQ(w.u[i], 128);
        ASSERT_EQ(w.v[i], 128);
    }

    // Identity changes an in-gamut frame by rounding only.
    Settings identity;
    identity.hasFilter = true;
    identity.matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    // This colour lies inside the RGB cube, so no clamp interferes and one step of rounding is the
    // whole allowance.
    Frame mid(9, 7, 120, 120, 136);
    Frame same = mid;
    render(same, identity);
    for (size_t i = 0; i < same.y.size(); ++i)
        ASSERT_LE(std::abs(int(same.y[i]) - int(mid.y[i])), 1);
    for (size_t i = 0; i < same.u.size(); ++i)
        ASSERT_LE(std::abs(int(same.u[i]) - int(mid.u[i])), 1);

    // Odd width: the last column's blocks have two pixels and average only those.
    Frame odd(5, 4, 16, 128, 128);
    odd.yAt(4, 0) = 235;
    odd.yAt(4, 1) = 235;
    Frame oddOut = odd;
    render(oddOut, bw);
    EXPECT_EQ(oddOut.yAt(4, 0), 235);
    EXPECT_EQ(oddOut.uAt(2, 0), 128);
    // The grey matrix yields 128 whichever pixels are averaged, so it can't reveal a wrong block.
    // Sepia chroma varies with brightness, which makes the comparison with Reference sensitive to
    // it.
    Settings sepia;
    sepia.hasFilter = true;
    sepia.matrix = kSepia;
    Frame tinted = odd;
    render(tinted, sepia);
    Frame expected = odd;
    Reference::matrix(expected, kSepia);
    EXPECT_EQ(tinted.y, expected.y);
    EXPECT_EQ(tinted.u, expected.u);
    EXPECT_EQ(tinted.v, expected.v);
}

// Renders the same frame with one and with four threads. Smoothing and sharpening read
// neighbouring rows, so a band that saw another band's output would differ at the seams.
TEST(Banding, OneAndFourThreadsGiveTheSameBits)
{
    for (auto [w, h] : {std::pair{1280, 720}, {333, 201}, {640, 67}}) {
        const Frame f = fxtest::RandomFrame(w, h, uint32_t(w + h));
        Settings s;
        s.smooth = 0.9f;
        s.whiten = 0.5f;
        s.sharpen = 0.5f;
        s.hasFilter = true;
        s.matrix = kSepia;
        Frame one = f, four = f;
        SetRowBandThreads(1);
        render(one, s);
        SetRowBandThreads(4);
        render(four, s);
        // Reset before the asserts: a failed ASSERT leaves the test at once and would otherwise
        // carry the count of 4 into later tests.
        SetRowBandThreads(0);
        ASSERT_EQ(one.y, four.y) << w << "x" << h;
        ASSERT_EQ(one.u, four.u);
        ASSERT_EQ(one.v, four.v);
        // Shows that the passes did change the frame, so the equalities above don't merely compare
        // two untouched copies.
        EXPECT_NE(one.y, f.y);
    }
}
