// Sticker anchors, particle motions, sprite sampling and compositing into I420.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FxTestFrame.h"
#include "RenderFrame.h"
#include "RowBands.h"
#include "Stickers.h"

using namespace fx;
using fxtest::Frame;

namespace {

// Colours are stored multiplied by alpha, the form SampleSprite and DrawSprite work with, so r, g
// and b are given here as plain 0..1 values.
Core::Sprite solid(int w, int h, float r, float g, float b, float a)
{
    Core::Sprite s;
    s.width = w;
    s.height = h;
    s.pixels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < s.pixels.size(); i += 4) {
        s.pixels[i] = r * a;
        s.pixels[i + 1] = g * a;
        s.pixels[i + 2] = b * a;
        s.pixels[i + 3] = a;
    }
    return s;
}

// Passes bytes through PutSprite, unlike solid, which fills the float pixels itself for tests that
// bypass the store.
void putSolid(SpriteStore &store, const char *id, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {r, g, b, a});
    store.PutSprite(id, w, h, rgba.data(), rgba.size());
}

// A white 4 x 4 sprite "w" in store, and an entry drawing n of it over the whole picture with anim.
StickerEntry whiteOnScreen(SpriteStore &store, const char *anim, int n)
{
    putSolid(store, "w", 4, 4, 255, 255, 255, 255);
    StickerEntry e;
    e.img = "w";
    e.screen = true;
    e.anim = anim;
    e.n = n;
    return e;
}

// The rows have no padding, so the plane widths double as strides.
void drawStickers(SpriteStore &store, Frame &f, const Settings &s, std::span<const FaceBox> faces, float presence,
                  float seconds)
{
    DrawStickers(store, f.y.data(), f.w, f.u.data(), f.cw(), f.v.data(), f.cw(), f.w, f.h, s, faces, presence, seconds);
}

// Bounding box of the luma pixels that changed.
struct Box
{
    // Starts inverted, so the first changed pixel sets all four edges. If nothing changed, x1
    // stays below x0.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
// Both frames must have the same size. Only luma is compared, so a change in colour alone does not
// widen the box.
Box changed(const Frame &a, const Frame &b)
{
    Box box;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.yAt(x, y) != b.yAt(x, y))
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    return box;
}

} // namespace

TEST(Stickers, FaceAnchorAndStillEntryPlacement)
{
    const FaceBox face{0.4f, 0.3f, 0.2f, 0.25f};
    // The box is x, y, width, height as fractions of the picture: (0.4 + 0.2 / 2) * 1000 = 500 is
    // the centre and 0.2 * 1000 = 200 the width.
    const auto anchors = FaceAnchors({&face, 1}, 1.f, 1000, 500);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_FLOAT_EQ(anchors[0].centerX, 500.f);
    EXPECT_FLOAT_EQ(anchors[0].centerY, 215.f);
    EXPECT_FLOAT_EQ(anchors[0].width, 200.f);
    EXPECT_FLOAT_EQ(anchors[0].height, 262.f);
    // At a presence of 0.01 a face yields no anchor at all, which is what hides its stickers.
    EXPECT_TRUE(FaceAnchors({&face, 1}, 0.01f, 1000, 500).empty());

    // x 0.5, y -0.08, s 0.62, a 1.5 on that face: centred at (500, 63.04), 124 wide, 82.67 high.
    SpriteStore store;
    putSolid(store, "crown", 20, 20, 255, 255, 255, 255);
    Settings s;
    // Offsets run from the anchor's top left corner. Its top is 215 - 262 / 2 = 84, and -0.08 *
    // 262 = -20.96 gives 63.04. The width is 0.62 * 200 = 124 and the height 124 / 1.5 = 82.67,
    // although the sprite itself is square.
    StickerEntry e;
    e.img = "crown";
    e.y = -0.08f;
    e.s = 0.62f;
    e.a = 1.5f;
    s.stickers = {e};
    const Frame f(1000, 500, 16, 128, 128);
    Frame out = f;
    drawStickers(store, out, s, {&face, 1}, 1.f, 0.f);
    const Box box = changed(f, out);
    // One pixel of slack covers the soft sprite border and the rounding to whole pixels.
    EXPECT_NEAR(box.x0, 500 - 62, 1);
    EXPECT_NEAR(box.x1, 500 + 62, 1);
    EXPECT_NEAR(box.y0, 63.04 - 41.33, 1);
    EXPECT_NEAR(box.y1, 63.04 + 41.33, 1);
    // Opaque white gives 16 + 219 = 235, the top of the video luma range. White is neutral in
    // colour, so the chroma at half the coordinates stays 128.
    EXPECT_EQ(out.yAt(500, 63), 235);
    EXPECT_EQ(out.uAt(250, 31), 128);
}

TEST(Stickers, PresenceFadesFaceStickersOnly)
{
    SpriteStore store;
    putSolid(store, "w", 8, 8, 255, 255, 255, 255);
    const FaceBox face{0.25f, 0.25f, 0.5f, 0.5f};
    Settings s;
    StickerEntry e;
    e.img = "w";
    e.s = 0.3f;
    s.stickers = {e};
    const Frame f(100, 100, 16, 128, 128);

    Frame half = f;
    drawStickers(store, half, s, {&face, 1}, 0.5f, 0.f);
    // Half presence acts as half opacity: 109.5 from white, 8 from its black offset and 8 from the
    // old luma 16 make 125.5 before rounding.
    EXPECT_EQ(half.yAt(50, 52), WriteSample(219.f * 0.5f * Luma(1, 1, 1) + 16.f * 0.5f + 0.5f * 16.f));

    Frame gone = f;
    drawStickers(store, gone, s, {&face, 1}, 0.01f, 0.f);
    EXPECT_EQ(gone.y, f.y);
    // Full presence does not help without a face box to hang the sticker on.
    Frame noFaces = f;
    drawStickers(store, noFaces, s, {}, 1.f, 0.f);
    EXPECT_EQ(noFaces.y, f.y);

    // A screen sticker ignores presence and faces; a missing sprite draws nothing.
    s.stickers[0].screen = true;
    // Presence 0 and an empty face list would hide a face sticker completely, yet this one must
    // reach full white.
    Frame screen = f;
    drawStickers(store, screen, s, {}, 0.f, 0.f);
    EXPECT_EQ(screen.yAt(50, 50), 235);
    s.stickers[0].img = "missing";
    Frame missing = f;
    drawStickers(store, missing, s, {}, 0.f, 0.f);
    EXPECT_EQ(missing.y, f.y);
}

TEST(Stickers, ParticleMotions)
{
    StickerEntry orbit;
    orbit.anim = "orbit";
    orbit.n = 6;
    orbit.x = 0.4f;
    orbit.y = 0.6f;
    orbit.w = 0.5f;
    orbit.h = 0.3f;
    // Six particles are spaced 60 degrees apart on an ellipse around (0.4, 0.6). w and h are full
    // diameters, so the radii are 0.25 and 0.15.
    const auto ring = AnimateSticker(orbit, 0.f);
    ASSERT_EQ(ring.size(), 6u);
    EXPECT_FLOAT_EQ(ring[0].x, 0.4f + 0.25f);
    EXPECT_FLOAT_EQ(ring[0].y, 0.6f);
    EXPECT_FLOAT_EQ(ring[0].scale, 0.75f);
    EXPECT_FLOAT_EQ(ring[0].alpha, 0.775f);
    // Particle 1 stands at 60 degrees, whose cosine is 0.5, and particle 3 at 180 degrees,
    // opposite the first.
    EXPECT_NEAR(ring[1].x, 0.4f + 0.25f * 0.5f, 1e-6);
    EXPECT_NEAR(ring[3].x, 0.4f - 0.25f, 1e-6);
    // One turn per p seconds.
    const auto later = AnimateSticker(orbit, orbit.p);
    EXPECT_NEAR(later[0].x, ring[0].x, 1e-5);
    // The spin runs at 1.5 radians a second regardless of p, so after one full turn the place
    // repeats but the rotation does not.
    EXPECT_NEAR(later[0].rotation, 1.5f * orbit.p, 1e-5);

    // "fall" starts just above the frame and fades over the last 15 % of its life.
    StickerEntry fall;
    fall.anim = "fall";
    fall.n = 1;
    // The cycle length and the starting phase both depend on the particle's hash, so the test
    // repeats that arithmetic to find a known point of its life.
    const float cycle = fall.p * (0.8f + 0.4f * StickerHash(0, 1));
    // The particle's life starts at its hash and grows with time over cycle. Waiting for the
    // remaining 1 - hash of a cycle brings it to the wrap, where life is 0.
    const float start = (1.f - StickerHash(0, 2)) * cycle; // life 0
    EXPECT_NEAR(AnimateSticker(fall, start)[0].y, -0.05f, 1e-4);
    // At life 0.925 half of the last 0.15 is left, 0.075 / 0.15, so the alpha is 0.5.
    EXPECT_NEAR(AnimateSticker(fall, start + 0.925f * cycle)[0].alpha, 0.5f, 1e-3);

    StickerEntry still;
    still.x = 0.1f;
    // An entry without an animation gives one particle at its own place, fully opaque at any time,
    // here 12 seconds.
    const auto one = AnimateSticker(still, 12.f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 0.1f);
    EXPECT_EQ(one[0].alpha, 1.f);

    for (const char *name : {"rise", "twinkle", "flap"}) {
        StickerEntry e;
        e.anim = name;
        // 40 is the largest count the decoder lets through.
        e.n = 40;
        const auto particles = AnimateSticker(e, 7.3f);
        ASSERT_EQ(particles.size(), 40u) << name;
        for (const auto &q : particles) {
            ASSERT_TRUE(q.alpha >= 0.f && q.alpha <= 1.f) << name;
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && q.scale > 0.f) << name;
        }
    }
    // Twinkle moves to a new random place each cycle; rise sways between times.
    StickerEntry tw;
    tw.anim = "twinkle";
    EXPECT_NE(AnimateSticker(tw, 0.f)[0].x, AnimateSticker(tw, 10.f)[0].x);

    // Names are matched with case, and an unknown one gives no particles at all. It does not fall
    // back to the still sticker, which belongs to the empty name.
    StickerEntry other;
    other.anim = "Orbit";
    EXPECT_TRUE(AnimateSticker(other, 1.f).empty());
    other.anim = "spin";
    EXPECT_TRUE(AnimateSticker(other, 1.f).empty());
}

TEST(Stickers, SpriteSamplingAndSkips)
{
    const Core::Sprite dot = solid(1, 1, 1, 0, 0, 1);
    // Texel centre is full, the border fades to transparent.
    EXPECT_FLOAT_EQ(SampleSprite(dot, 0.5f, 0.5f).a, 1.f);
    // Halfway between the texel centre at 0.5 and the transparent one at 1.5, so the alpha is
    // half.
    EXPECT_FLOAT_EQ(SampleSprite(dot, 1.0f, 0.5f).a, 0.5f);
    EXPECT_FLOAT_EQ(SampleSprite(dot, 1.5f, 1.5f).a, 0.f);
    // Far outside the sprite and for NaN the sample must be transparent, never a read outside the
    // pixels.
    EXPECT_EQ(SampleSprite(dot, -5.f, 0.5f).a, 0.f);
    EXPECT_EQ(SampleSprite(dot, std::nanf(""), 0.5f).a, 0.f);

    // A 1 x 1 sprite drawn 10 pixels wide is a soft blob: opaque in the middle, fading to the edge.
    const Frame f(40, 40, 16, 128, 128);
    Frame blob = f;
    // Size is passed as half width and half height, so 5 and 5 cover pixels 15 to 25 around the
    // centre.
    DrawSprite(blob.planes(), dot, 20.f, 20.f, 5.f, 5.f, 0.f, 1.f);
    // Pixel 19 maps to 0.45 in the sprite, almost the texel centre, and pixel 15 to 0.05, where
    // the border has begun to fade.
    EXPECT_GT(blob.yAt(19, 19), blob.yAt(15, 19));
    EXPECT_GT(blob.yAt(15, 19), 16);
    EXPECT_EQ(blob.yAt(30, 19), 16);
    EXPECT_GT(blob.vAt(9, 9), 200); // red

    // Half width 0.4 or opacity 0.01: nothing drawn.
    const Core::Sprite white = solid(4, 4, 1, 1, 1, 1);
    // All four draws go to one frame, so a mark left by any of them fails the comparison. The last
    // two have a centre that is not finite or lies off the picture.
    Frame thin = f;
    DrawSprite(thin.planes(), white, 20.f, 20.f, 0.4f, 10.f, 0.f, 1.f);
    DrawSprite(thin.planes(), white, 20.f, 20.f, 10.f, 10.f, 0.f, 0.01f);
    DrawSprite(thin.planes(), white, 1e30f, std::nanf(""), 10.f, 10.f, 0.f, 1.f);
    DrawSprite(thin.planes(), white, -500.f, 20.f, 10.f, 10.f, 0.f, 1.f);
    EXPECT_EQ(thin.y, f.y);

    // Turned a quarter, a wide sprite becomes tall.
    Frame turned = f;
    DrawSprite(turned.planes(), white, 20.f, 20.f, 12.f, 3.f, std::numbers::pi_v<float> / 2.f, 1.f);
    // With half sizes 12 and 3 the box is wide before turning, so a rotation that was ignored
    // would fail the comparison below.
    const Box box = changed(f, turned);
    EXPECT_GT(box.y1 - box.y0, box.x1 - box.x0);

    // A particle of alpha 0.009 is skipped: a still sprite never has one, so check through opacity.
    SpriteStore store;
    Settings s;
    const StickerEntry e = whiteOnScreen(store, "twinkle", 40);
    s.stickers = {e};
    Frame sparkle = f;
    drawStickers(store, sparkle, s, {}, 0.f, 3.f);
    // Uses the same entry and the same 3 seconds as the draw above. The count shows that some
    // particles were visible enough, so the frame has to differ.
    const auto particles = AnimateSticker(e, 3.f);
    int drawn = 0;
    for (const auto &q : particles)
        drawn += q.alpha > 0.01f;
    EXPECT_GT(drawn, 0);
    EXPECT_NE(sparkle.y, f.y);
}

TEST(Stickers, AnimatedStickersDrawTheSameOnOneAndFourThreads)
{
    SpriteStore store;
    std::vector<uint8_t> rgba;
    // The sprite is 16 wide, so i % 2 follows the column: opaque and translucent columns
    // alternate. The varying colours make a misplaced sample show.
    for (int i = 0; i < 16 * 12; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i % 2 ? 255 : 90)});
    store.PutSprite("a", 16, 12, rgba.data(), rgba.size());
    Settings s;
    for (const char *anim : {"rise", "orbit", "fall", "flap", "twinkle", ""}) {
        StickerEntry e;
        e.img = "a";
        e.anim = anim;
        e.n = 12;
        e.s = 0.15f;
        // Only the orbit hangs on the face, so both anchors are covered. The std::string makes
        // this compare text and not addresses.
        e.screen = std::string(anim) != "orbit";
        s.stickers.push_back(e);
    }
    const FaceBox face{0.3f, 0.2f, 0.3f, 0.4f};
    // Both sides are odd, so chroma does not halve evenly and 243 rows do not split into four
    // equal bands.
    const Frame f = fxtest::RandomFrame(321, 243, 5);
    for (float t : {0.f, 1.7f, 30.2f}) {
        Frame one = f, four = f;
        // The thread count is global and outlasts the call, so it has to be set before each draw.
        SetRowBandThreads(1);
        drawStickers(store, one, s, {&face, 1}, 0.8f, t);
        SetRowBandThreads(4);
        drawStickers(store, four, s, {&face, 1}, 0.8f, t);
        // Comes before the assertions because a failing ASSERT leaves the test at once, and later
        // tests would then run with four threads.
        SetRowBandThreads(0);
        ASSERT_EQ(one.y, four.y) << t;
        ASSERT_EQ(one.u, four.u) << t;
        ASSERT_EQ(one.v, four.v) << t;
        // Equal frames would prove nothing if no sticker had been drawn.
        EXPECT_NE(one.y, f.y);
    }
}

TEST(Stickers, DrawnWhereTheAnimationPhasePutsThem)
{
    // One orbiting particle on the whole picture: a quarter of a cycle moves it from the right of the
    // ellipse to its bottom.
    SpriteStore store;
    Settings s;
    StickerEntry e = whiteOnScreen(store, "orbit", 1);
    // A small sprite keeps the whole particle inside the picture, so the middle of its changed box
    // is its position.
    e.s = 0.05f;
    e.w = 0.5f;
    e.h = 0.5f;
    e.p = 2.f;
    s.stickers = {e};
    const Frame f(200, 100, 16, 128, 128);
    // Reports the middle of the changed pixels. Their indices name whole pixels, so it may lie
    // half a pixel off, which the tolerance of 1.5 covers.
    auto centre = [&](float t) {
        Frame out = f;
        drawStickers(store, out, s, {}, 0.f, t);
        const Box b = changed(f, out);
        return std::pair{(b.x0 + b.x1) / 2.f, (b.y0 + b.y1) / 2.f};
    };
    // The radius is 0.5 / 2 = 0.25 of each side, so at time 0 the particle is at 100 + 0.25 * 200
    // = 150 across and 50 down.
    const auto right = centre(0.f);
    EXPECT_NEAR(right.first, 150.f, 1.5f);
    EXPECT_NEAR(right.second, 50.f, 1.5f);
    // 0.5 seconds is a quarter of p = 2. Picture y grows downward, so the particle is at 50 + 0.25
    // * 100 = 75, the bottom.
    const auto bottom = centre(0.5f);
    EXPECT_NEAR(bottom.first, 100.f, 1.5f);
    EXPECT_NEAR(bottom.second, 75.f, 1.5f);
}

namespace {

// DrawSprite written out as its formula reads, pixel by pixel over the turned rectangle's bounds.
void referenceDrawSprite(Frame &f, const Core::Sprite &sp, float cx, float cy, float hw, float hh, float rot, float op)
{
    if (hw < 0.5f || hh < 0.5f || op <= 0.01f)
        return;
    const float c = std::cos(rot), s = std::sin(rot);
    // Half the width and height of the upright box around the turned rectangle; at a quarter turn
    // hw and hh simply change places.
    const float ex = std::fabs(c * hw) + std::fabs(s * hh), ey = std::fabs(s * hw) + std::fabs(c * hh);
    const int x0 = std::max(int(std::floor(cx - ex)), 0), x1 = std::min(int(std::ceil(cx + ex)), f.w - 1);
    const int y0 = std::max(int(std::floor(cy - ey)), 0), y1 = std::min(int(std::ceil(cy + ey)), f.h - 1);
    // Has to come before the chroma loop: an x1 of -1 halves to 0 there, and column 0 would be
    // visited for a sprite left of the picture.
    if (x0 > x1 || y0 > y1)
        return;
    const float sw = float(sp.width), sh = float(sp.height);
    // Takes a picture point into sprite texels: undoes the rotation about the centre, moves the
    // origin to the corner and scales. For a sprite 7 wide with hw 9 the centre gives 9 * 7 / 18 =
    // 3.5, its middle.
    auto at = [&](float px, float py, SpriteSample &t) {
        const float dx = px - cx, dy = py - cy;
        const float su = (dx * c + dy * s + hw) * sw / (2.f * hw), sv = (dy * c - dx * s + hh) * sh / (2.f * hh);
        // One texel of margin keeps the soft border, which reaches half a texel outside. The
        // negated form also turns away NaN.
        if (!(su > -1.f && sv > -1.f && su < sw + 1.f && sv < sh + 1.f))
            return false;
        t = SampleSprite(sp, su, sv);
        return true;
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            SpriteSample t;
            if (!at(x + 0.5f, y + 0.5f, t))
                continue;
            // Sampled colours are already multiplied by their alpha, so the blend below scales
            // them by op alone, while the offset 16 and the old pixel use the full a.
            const float a = t.a * op;
            if (a > 0.002f)
                f.yAt(x, y) = WriteSample(219.f * op * Luma(t.r, t.g, t.b) + 16.f * a + (1.f - a) * f.yAt(x, y));
        }
    for (int y = std::max(y0 / 2, 0); y <= std::min(y1 / 2, f.ch() - 1); ++y)
        for (int x = std::max(x0 / 2, 0); x <= std::min(x1 / 2, f.cw() - 1); ++x) {
            SpriteSample t;
            // Chroma sample x covers luma columns 2x and 2x + 1, whose shared middle is at 2x + 1;
            // the same holds for rows.
            if (!at(float(2 * x + 1), float(2 * y + 1), t))
                continue;
            const float a = t.a * op;
            if (a <= 0.002f)
                continue;
            // The three factors add up to 0, so greys leave only the neutral 128 * a. The V line
            // below keeps the same rule.
            f.uAt(x, y) = WriteSample(224.f * op * (-0.168736f * t.r - 0.331264f * t.g + 0.5f * t.b) + 128.f * a +
                                      (1.f - a) * f.uAt(x, y));
            f.vAt(x, y) = WriteSample(224.f * op * (0.5f * t.r - 0.418688f * t.g - 0.081312f * t.b) + 128.f * a +
                                      (1.f - a) * f.vAt(x, y));
        }
}

} // namespace

TEST(Stickers, DrawSpriteMatchesItsFormula)
{
    std::mt19937 rng(11);
    Core::Sprite sp;
    sp.width = 7;
    sp.height = 5;
    for (int i = 0; i < 7 * 5; ++i) {
        // Alpha is drawn first because the three colours are multiplied by it, as sprite pixels
        // must be.
        const float a = float(rng() % 256) / 255.f;
        for (int k = 0; k < 3; ++k)
            sp.pixels.push_back(float(rng() % 256) / 255.f * a);
        sp.pixels.push_back(a);
    }
    struct Draw
    {
        float cx, cy, hw, hh, rot, op;
    };
    // Chosen by hand for the 61 x 41 frame: unturned, turned, over the top left and bottom right
    // corners, just above the smallest half size of 0.5, and larger than the picture.
    const Draw draws[] = {{30.3f, 20.7f, 9.f, 6.f, 0.f, 1.f},    {30.f, 20.f, 14.5f, 3.2f, 0.7f, 0.8f},
                          {2.f, 3.f, 8.f, 8.f, -2.1f, 0.5f},     {58.6f, 38.2f, 11.f, 20.f, 3.9f, 1.f},
                          {25.f, 15.f, 0.6f, 0.6f, 0.2f, 1.f},   {31.f, 21.f, 40.f, 40.f, 1.3f, 0.3f}};
    std::vector<Draw> all(std::begin(draws), std::end(draws));
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    // Centres reach past the picture, and half sizes from 0.3 and opacities from 0 also fall below
    // the limits at which nothing is drawn. Rotations of up to 7 radians go beyond a full turn
    // both ways.
    for (int i = 0; i < 300; ++i)
        all.push_back({unit(rng) * 80.f - 10.f, unit(rng) * 60.f - 10.f, 0.3f + unit(rng) * 25.f, 0.3f + unit(rng) * 25.f,
                       unit(rng) * 14.f - 7.f, unit(rng)});
    for (const Draw &d : all) {
        const Frame f = fxtest::RandomFrame(61, 41, 3);
        Frame got = f, expected = f;
        DrawSprite(got.planes(), sp, d.cx, d.cy, d.hw, d.hh, d.rot, d.op);
        referenceDrawSprite(expected, sp, d.cx, d.cy, d.hw, d.hh, d.rot, d.op);
        // The match is exact, not within a tolerance, so a change to DrawSprite that shifts a
        // single sample by one level fails here.
        ASSERT_EQ(got.y, expected.y) << d.cx << "," << d.cy << " rot " << d.rot;
        ASSERT_EQ(got.u, expected.u) << d.cx << "," << d.cy << " rot " << d.rot;
        ASSERT_EQ(got.v, expected.v) << d.cx << "," << d.cy << " rot " << d.rot;
    }
}
