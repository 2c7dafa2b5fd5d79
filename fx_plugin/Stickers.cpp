/*
 * Places the stickers of a look and blends them into an I420 frame. PlaceStickers turns each entry
 * into particles with AnimateSticker, sets them on face or screen anchors and collects one list of
 * placed sprites together with references that keep the images alive. Row bands then draw that
 * same list in parallel, each clipped to its own rows. For each row, spriteCoords fills per-thread
 * coordinate buffers, and a luma or chroma row function samples and blends from them. Motion
 * depends on the time and StickerHash alone, so nothing is carried from frame to frame.
 */
#include "Stickers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "RowBands.h"

namespace fx {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Also correct below zero: -0.25 gives 0.75, where cutting off the whole part would give -0.25.
float fract(float v)
{
    return v - std::floor(v);
}

// The pixel span [floor(lo), ceil(hi)] clipped to 0..limit - 1; false when empty or not finite.
bool clipSpan(float lo, float hi, int limit, int &first, int &last)
{
    // The limits are compared as floats before any cast, so a far-off value cannot overflow an
    // int, and the negated tests also refuse NaN. With lo -3.2, hi 7.1 and limit 100 the span is
    // 0..8.
    const float a = std::floor(lo);
    const float b = std::ceil(hi);
    if (!(a <= static_cast<float>(limit - 1)) || !(b >= 0.f) || !(a <= b))
        return false;
    first = a < 0.f ? 0 : static_cast<int>(a);
    last = b > static_cast<float>(limit - 1) ? limit - 1 : static_cast<int>(b);
    return first <= last;
}

} // namespace

// Face boxes are fractions of the frame. The anchor height comes from the box width, not its
// height, so sticker placement keeps its proportions when the box height varies. In a 1280 x 720
// frame a box at (0.4, 0.3) sized 0.2 x 0.4 gives centre (640, 365.76), width 256 and height
// 335.36. The negated test also returns no anchors for a NaN presence.
std::vector<StickerAnchor> FaceAnchors(std::span<const FaceBox> faces, float presence, int W, int H)
{
    std::vector<StickerAnchor> anchors;
    if (!(presence > 0.01f))
        return anchors;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    for (const FaceBox &b : faces)
        anchors.push_back({(b.x + 0.5f * b.w) * fw, (b.y + 0.52f * b.h) * fh, b.w * fw, 1.31f * b.w * fw, 0.f});
    return anchors;
}

// The frame as one anchor: with its centre in the middle, sticker position (0, 0) lands on the top
// left corner and (1, 1) on the bottom right.
StickerAnchor ScreenAnchor(int W, int H)
{
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    return {fw / 2.f, fh / 2.f, fw, fh, 0.f};
}

// A repeatable pseudo-random fraction for particle i. Each property of a particle uses its own k,
// so its position, size and timing look unrelated, yet the same time gives the same picture.
float StickerHash(float i, float k)
{
    return fract(std::sin(12.9898f * i + 78.233f * k) * 43758.547f);
}

// Gives the particles of one entry at time t, in anchor units where 0.5 is the centre and y grows
// downwards. An empty animation name gives one still particle; an unknown name gives none, so that
// sticker is not drawn.
std::vector<StickerParticle> AnimateSticker(const StickerEntry &e, float t)
{
    std::vector<StickerParticle> out;
    if (e.anim.empty()) {
        out.push_back({e.x, e.y, 1.f, 1.f, 0.f, 1.f});
        return out;
    }
    enum class Motion { Rise, Twinkle, Orbit, Flap, Fall };
    Motion motion;
    if (e.anim == "rise")
        motion = Motion::Rise;
    else if (e.anim == "twinkle")
        motion = Motion::Twinkle;
    else if (e.anim == "orbit")
        motion = Motion::Orbit;
    else if (e.anim == "flap")
        motion = Motion::Flap;
    else if (e.anim == "fall")
        motion = Motion::Fall;
    else
        return out;

    // Repeats the range of readSticker for entries made in another way, and keeps the divisor n in
    // Orbit above zero.
    const int n = std::clamp(e.n, 1, 40);
    out.reserve(n);
    for (int index = 0; index < n; ++index) {
        const float i = static_cast<float>(index);
        // Each particle has a cycle of 0.8 to 1.2 times p, so they drift out of step: with p = 3
        // the cycles lie between 2.4 and 3.6 seconds.
        const float cycle = e.p * (0.8f + 0.4f * StickerHash(i, 1.f));
        const float phase = t / cycle;
        StickerParticle q;
        switch (motion) {
        case Motion::Rise: {
            // life runs from 0 to 1 and starts again; the hash gives each particle a different
            // starting point.
            const float life = fract(StickerHash(i, 2.f) + phase);
            q.x = e.x + (StickerHash(i, 3.f) - 0.5f) * e.w + 0.03f * e.w * std::sin(2.2f * (6.f * StickerHash(i, 4.f) + t));
            // Moves from half of h below the entry to half of h above it as life goes from 0 to 1.
            q.y = e.y + e.h * (0.5f - life);
            q.scale = (0.7f + 0.5f * StickerHash(i, 5.f)) * (0.8f + 0.3f * life);
            // Zero at both ends of life, which hides the jump from the top back to the bottom.
            q.alpha = std::sin(kPi * life);
            q.rotation = 0.25f * std::sin(2.f * t + i);
            break;
        }
        case Motion::Twinkle: {
            // g counts finished cycles and life is the part of the current one: hash 0.3 and phase
            // 2.9 give g = 3 and life 0.2. Since g goes into the position hashes below, the
            // particle appears at a new place each cycle, and it changes place at life 0, where
            // its alpha is 0.
            const float g = std::floor(StickerHash(i, 2.f) + phase);
            const float life = StickerHash(i, 2.f) + phase - g;
            q.x = e.x + (StickerHash(i, 3.f * g + 7.f) - 0.5f) * e.w;
            q.y = e.y + (StickerHash(i, 3.f * g + 8.f) - 0.5f) * e.h;
            q.scale = 0.4f + 0.8f * std::sin(kPi * life);
            const float s = std::sin(kPi * life);
            q.alpha = s * s;
            q.rotation = kPi * life / 2.f;
            break;
        }
        case Motion::Orbit: {
            // Particles are spread evenly round an ellipse, and one turn takes p seconds. The
            // varied cycle is left out here because different speeds would break the even spacing;
            // with n = 4 they stay a quarter turn apart.
            const float theta = 2.f * kPi * i / static_cast<float>(n) + 2.f * kPi * t / e.p;
            q.x = e.x + 0.5f * e.w * std::cos(theta);
            q.y = e.y + 0.5f * e.h * std::sin(theta);
            // Size and alpha both follow the height on the ellipse, which reads as depth: at the
            // lowest point scale is 1 and alpha 1, at the highest 0.5 and 0.55.
            q.scale = 0.75f + 0.25f * std::sin(theta);
            q.alpha = 0.55f + 0.45f * (0.5f + 0.5f * std::sin(theta));
            q.rotation = 1.5f * t + i;
            break;
        }
        case Motion::Flap:
            // The two axes swing at different speeds, varied per particle, so the path wanders
            // within the w x h box without an obvious loop.
            q.x = e.x + 0.5f * e.w * std::sin(0.7f * t * (0.8f + 0.4f * StickerHash(i, 3.f)) + 6.f * StickerHash(i, 4.f));
            q.y = e.y + 0.5f * e.h * std::sin(1.1f * t * (0.8f + 0.4f * StickerHash(i, 5.f)) + 6.f * StickerHash(i, 6.f));
            q.scale = 0.85f + 0.3f * StickerHash(i, 7.f);
            q.alpha = 1.f;
            q.rotation = 0.3f * std::sin(i + 1.3f * t);
            // Between 0.3 and 1. PlaceStickers applies it to the width alone, so the image narrows
            // and widens like beating wings.
            q.squash = 0.3f + 0.7f * std::fabs(std::sin(2.f * i + 9.f * t));
            break;
        case Motion::Fall: {
            const float life = fract(StickerHash(i, 2.f) + phase);
            // Falling particles ignore the x, y, w and h of the entry and spread over the whole
            // anchor.
            q.x = StickerHash(i, 3.f) + 0.04f * std::sin(6.f * StickerHash(i, 4.f) + 1.3f * t);
            // Runs from -0.05 to 1.05, so a particle's centre starts above the anchor and ends
            // below it.
            q.y = 1.1f * life - 0.05f;
            q.scale = 0.7f + 0.6f * StickerHash(i, 6.f);
            // Opaque until life 0.85, then fading out: at life 0.925 alpha is 0.5.
            q.alpha = 1.f - clamp01((life - 0.85f) / 0.15f);
            // The hash sets a steady spin between -2 and 2 radians per second, in either
            // direction.
            q.rotation = (StickerHash(i, 5.f) - 0.5f) * 4.f * t + i;
            break;
        }
        }
        out.push_back(q);
    }
    return out;
}

namespace {

// floor for values well inside the int range, without a library call.
inline int floorToInt(float v)
{
    // The cast cuts towards zero, so a negative fraction needs one step down: -0.3 becomes 0 and
    // then -1.
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}

// Bilinear premultiplied sample; the caller guarantees -1 <= sx - 0.5 < width and likewise for y.
__attribute__((always_inline)) inline SpriteSample sampleInside(const Core::Sprite &sprite, float sx, float sy)
{
    // Texel centres lie at half coordinates, so subtracting 0.5 makes whole numbers fall on
    // texels. For sx = 2.25, fx is 1.75, x0 is 1 and tx is 0.75: a quarter of texel 1 and three
    // quarters of texel 2.
    const float fx = sx - 0.5f, fy = sy - 0.5f;
    const int sw = sprite.width, sh = sprite.height;
    const int x0 = floorToInt(fx), y0 = floorToInt(fy);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const float w00 = (1.f - tx) * (1.f - ty), w10 = tx * (1.f - ty), w01 = (1.f - tx) * ty, w11 = tx * ty;
    const float *px = sprite.pixels.data();
    SpriteSample s;
    auto add = [&](int x, int y, float w) {
        const float *t = px + (static_cast<size_t>(y) * sw + x) * 4;
        s.r += t[0] * w;
        s.g += t[1] * w;
        s.b += t[2] * w;
        s.a += t[3] * w;
    };
    // Inside the sprite all four texels exist and no further tests are needed. The order of the
    // four additions matters, since tapSprite repeats it to get the same rounding.
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < sw && y0 + 1 < sh) {
        add(x0, y0, w00);
        add(x0 + 1, y0, w10);
        add(x0, y0 + 1, w01);
        add(x0 + 1, y0 + 1, w11);
        return s;
    }
    // At the border a texel outside the sprite counts as transparent.
    const bool left = x0 >= 0, right = x0 + 1 < sw, top = y0 >= 0, bottom = y0 + 1 < sh;
    if (top && left)
        add(x0, y0, w00);
    if (top && right)
        add(x0 + 1, y0, w10);
    if (bottom && left)
        add(x0, y0 + 1, w01);
    if (bottom && right)
        add(x0 + 1, y0 + 1, w11);
    return s;
}

} // namespace

SpriteSample SampleSprite(const Core::Sprite &sprite, float sx, float sy)
{
    // The negated test also catches NaN, which then gives the default sample and does not reach
    // the casts.
    const float fx = sx - 0.5f, fy = sy - 0.5f;
    // Beyond this range all four texels lie outside; it also keeps the casts in range.
    if (!(fx >= -1.f && fy >= -1.f && fx < static_cast<float>(sprite.width) && fy < static_cast<float>(sprite.height)))
        return {};
    return sampleInside(sprite, sx, sy);
}

namespace {

// A frame point's place in sprite texels: the same operations as the per-pixel formula, so that the
// vector loop gives the same bits.
struct SpanMap
{
    // Centre of the sprite in frame pixels, cosine and sine of its rotation, half its drawn width
    // and height in pixels, and its size in texels.
    float cx, cy, c, s, hw, hh, sw, sh;
};

// Luma pixels are sampled at their centres (x + 0.5), chroma samples at the centre of their block (2x + 1).
FX_VECTOR_CLONES
void spriteCoords(const SpanMap m, int first, int n, float py, bool chroma, float *__restrict su, float *__restrict sv)
{
    // Turns the offset from the centre back by the sprite's rotation, moves the origin to the
    // sprite's corner and scales pixels to texels. Unrotated, with hw = 50 and sw = 200, an offset
    // of -50 gives 0, 0 gives 100 and 50 gives 200. The caller must make sure that hw and hh are
    // not zero.
    const float dy = py - m.cy;
    for (int i = 0; i < n; ++i) {
        // Chroma sample 3 covers luma pixels 6 and 7, so its centre is at 7. Both planes thus use
        // the same frame coordinates and the same map.
        const float px = chroma ? static_cast<float>(2 * (first + i) + 1) : static_cast<float>(first + i) + 0.5f;
        const float dx = px - m.cx;
        su[i] = (dx * m.c + dy * m.s + m.hw) * m.sw / (2.f * m.hw);
        sv[i] = (dy * m.c - dx * m.s + m.hh) * m.sh / (2.f * m.hh);
    }
}

// The bilinear sample of sampleInside without branches: a texel outside the sprite is read at a clamped
// place with weight 0, which adds exactly 0, so the sums are the same bits. ok is false for points
// more than half a texel outside, which are left alone.
struct SpriteTap
{
    float r, g, b, a;
    bool ok;
};

// Bitwise rather than short-circuit tests, so that the loops over it stay free of branches.
__attribute__((always_inline)) inline SpriteTap tapSprite(const float *__restrict px, int sw, int sh, float su, float sv)
{
    const float swf = static_cast<float>(sw), shf = static_cast<float>(sh);
    SpriteTap t;
    t.ok = (su >= -0.5f) & (sv >= -0.5f) & (su < swf + 0.5f) & (sv < shf + 0.5f);
    // A point outside is replaced by 0.5, which reads texel 0. That keeps the cast below in range
    // even for NaN or huge values; the result has no meaning and the callers drop it by ok.
    const float fx = (t.ok ? su : 0.5f) - 0.5f, fy = (t.ok ? sv : 0.5f) - 0.5f;
    const int xi = static_cast<int>(fx), yi = static_cast<int>(fy);
    // The floor of floorToInt, written as a selection.
    const int x0 = static_cast<float>(xi) > fx ? xi - 1 : xi, y0 = static_cast<float>(yi) > fy ? yi - 1 : yi;
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const bool left = x0 >= 0, right = x0 + 1 < sw, top = y0 >= 0, bottom = y0 + 1 < sh;
    const float w00 = (top & left) ? (1.f - tx) * (1.f - ty) : 0.f, w10 = (top & right) ? tx * (1.f - ty) : 0.f;
    const float w01 = (bottom & left) ? (1.f - tx) * ty : 0.f, w11 = (bottom & right) ? tx * ty : 0.f;
    // With x0 = -1 the left read goes to column 0, and with x0 = sw - 1 the right read goes to
    // column sw - 1, both with weight 0. This needs a sprite of at least 1 x 1, which
    // drawSpriteRows checks.
    const int xl = left ? x0 : 0, xr = right ? x0 + 1 : sw - 1, yt = top ? y0 : 0, yb = bottom ? y0 + 1 : sh - 1;
    const float *p00 = px + (yt * sw + xl) * 4, *p10 = px + (yt * sw + xr) * 4;
    const float *p01 = px + (yb * sw + xl) * 4, *p11 = px + (yb * sw + xr) * 4;
    auto channel = [&](int k) {
        // Starting at zero and adding in this order mirrors sampleInside; regrouping the sum could
        // change the last bits.
        float acc = 0.f;
        acc += p00[k] * w00;
        acc += p10[k] * w10;
        acc += p01[k] * w01;
        acc += p11[k] * w11;
        return acc;
    };
    t.r = channel(0);
    t.g = channel(1);
    t.b = channel(2);
    t.a = channel(3);
    return t;
}

#if defined(__x86_64__)
// The row functions test this macro. Without it their scalar loops do the whole row.
#define FX_SPRITE_AVX2 1
// Eight pixels at a time: the operations of tapSprite and the blends below, lane by lane in the same
// order (no fused multiply-add), with the four texels of each pixel loaded whole. Same bits as the scalar loops.
struct SpriteTaps8
{
    // ok is a mask: a lane has all bits set when its point can be sampled, and none otherwise.
    __m256 r, g, b, a, ok;
};

// The RGBA texels at eight float offsets, as one vector per channel: each texel is one 16-byte load,
// then a transpose (gathering every channel apart costs four times the loads).
struct Texels8
{
    __m256 r, g, b, a;
};

__attribute__((target("avx2"), always_inline)) inline Texels8 texels8(const float *px, __m256i offsets)
{
    // The offsets go through memory because each of the eight loads needs its own address.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), offsets);
    // Pixel l in the low half, pixel l + 4 in the high half.
    const __m256 q0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(px + at[0])), _mm_loadu_ps(px + at[4]), 1);
    const __m256 q1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(px + at[1])), _mm_loadu_ps(px + at[5]), 1);
    const __m256 q2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(px + at[2])), _mm_loadu_ps(px + at[6]), 1);
    const __m256 q3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(px + at[3])), _mm_loadu_ps(px + at[7]), 1);
    // In the low half, q0 and q1 interleave to r0 r1 g0 g1, and q2 and q3 to r2 r3 g2 g3. The
    // shuffles then join them into r0 r1 r2 r3 and g0 g1 g2 g3, and likewise for blue and alpha.
    // The high half does the same for pixels 4 to 7, so the lanes end in pixel order.
    const __m256 rg01 = _mm256_unpacklo_ps(q0, q1), ba01 = _mm256_unpackhi_ps(q0, q1);
    const __m256 rg23 = _mm256_unpacklo_ps(q2, q3), ba23 = _mm256_unpackhi_ps(q2, q3);
    return {_mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(3, 2, 3, 2))};
}

__attribute__((target("avx2"), always_inline)) inline SpriteTaps8 tapSprite8(const float *px, int sw, int sh,
                                                                            __m256 su, __m256 sv)
{
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.f), zero = _mm256_setzero_ps();
    const __m256 swf = _mm256_set1_ps(static_cast<float>(sw)), shf = _mm256_set1_ps(static_cast<float>(sh));
    const __m256 minus = _mm256_set1_ps(-0.5f);
    SpriteTaps8 t;
    // Ordered comparisons are false for NaN, which matches the scalar tests.
    t.ok = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(su, minus, _CMP_GE_OQ), _mm256_cmp_ps(sv, minus, _CMP_GE_OQ)),
                         _mm256_and_ps(_mm256_cmp_ps(su, _mm256_add_ps(swf, half), _CMP_LT_OQ),
                                       _mm256_cmp_ps(sv, _mm256_add_ps(shf, half), _CMP_LT_OQ)));
    // Lanes outside the sprite take 0.5, as in tapSprite, so that their offsets stay inside the
    // pixel array.
    const __m256 fx = _mm256_sub_ps(_mm256_blendv_ps(half, su, t.ok), half);
    const __m256 fy = _mm256_sub_ps(_mm256_blendv_ps(half, sv, t.ok), half);
    const __m256i xi = _mm256_cvttps_epi32(fx), yi = _mm256_cvttps_epi32(fy);
    // float(xi) > fx gives an all-ones lane, which is -1: adding it steps down to the floor.
    const __m256i x0 = _mm256_add_epi32(xi, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(xi), fx, _CMP_GT_OQ)));
    const __m256i y0 = _mm256_add_epi32(yi, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(yi), fy, _CMP_GT_OQ)));
    const __m256 tx = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0)), ty = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
    const __m256i minusOne = _mm256_set1_epi32(-1), onei = _mm256_set1_epi32(1);
    const __m256i x1 = _mm256_add_epi32(x0, onei), y1 = _mm256_add_epi32(y0, onei);
    // AVX2 has a greater-than for integers but no greater-or-equal, so x0 >= 0 is written as x0 >
    // -1.
    const __m256i left = _mm256_cmpgt_epi32(x0, minusOne), top = _mm256_cmpgt_epi32(y0, minusOne);
    const __m256i right = _mm256_cmpgt_epi32(_mm256_set1_epi32(sw), x1);
    const __m256i bottom = _mm256_cmpgt_epi32(_mm256_set1_epi32(sh), y1);
    const __m256 ux = _mm256_sub_ps(one, tx), uy = _mm256_sub_ps(one, ty);
    // Masking with all ones keeps the weight and masking with zero makes it 0, which is the
    // selection of the scalar code.
    const __m256 w00 = _mm256_and_ps(_mm256_castsi256_ps(_mm256_and_si256(top, left)), _mm256_mul_ps(ux, uy));
    const __m256 w10 = _mm256_and_ps(_mm256_castsi256_ps(_mm256_and_si256(top, right)), _mm256_mul_ps(tx, uy));
    const __m256 w01 = _mm256_and_ps(_mm256_castsi256_ps(_mm256_and_si256(bottom, left)), _mm256_mul_ps(ux, ty));
    const __m256 w11 = _mm256_and_ps(_mm256_castsi256_ps(_mm256_and_si256(bottom, right)), _mm256_mul_ps(tx, ty));
    // Where left is clear the mask gives 0, the clamped column; the right and bottom edges need a
    // blend because they clamp to the last index.
    const __m256i xl = _mm256_and_si256(left, x0);
    const __m256i xr = _mm256_blendv_epi8(_mm256_set1_epi32(sw - 1), x1, right);
    const __m256i yt = _mm256_and_si256(top, y0);
    const __m256i yb = _mm256_blendv_epi8(_mm256_set1_epi32(sh - 1), y1, bottom);
    const __m256i swv = _mm256_set1_epi32(sw);
    const __m256i rowT = _mm256_mullo_epi32(yt, swv), rowB = _mm256_mullo_epi32(yb, swv);
    // Four floats per texel, hence the shift by 2: row 2, column 3 of a sprite 10 wide is (20 + 3)
    // x 4 = 92.
    const __m256i i00 = _mm256_slli_epi32(_mm256_add_epi32(rowT, xl), 2);
    const __m256i i10 = _mm256_slli_epi32(_mm256_add_epi32(rowT, xr), 2);
    const __m256i i01 = _mm256_slli_epi32(_mm256_add_epi32(rowB, xl), 2);
    const __m256i i11 = _mm256_slli_epi32(_mm256_add_epi32(rowB, xr), 2);
    const Texels8 p00 = texels8(px, i00), p10 = texels8(px, i10), p01 = texels8(px, i01), p11 = texels8(px, i11);
// The nested sums add the four texels in the order of the scalar accumulator, starting from zero.
// The argument is the name of the channel member.
#define FX_SPRITE_CHANNEL(c)                                                                                      \
    _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_mul_ps(p00.c, w00)), _mm256_mul_ps(p10.c, w10)), \
                                _mm256_mul_ps(p01.c, w01)),                                                        \
                  _mm256_mul_ps(p11.c, w11))
    t.r = FX_SPRITE_CHANNEL(r);
    t.g = FX_SPRITE_CHANNEL(g);
    t.b = FX_SPRITE_CHANNEL(b);
    t.a = FX_SPRITE_CHANNEL(a);
#undef FX_SPRITE_CHANNEL
    return t;
}

// WriteSample of eight values, as 32-bit lanes 0..255.
__attribute__((target("avx2"), always_inline)) inline __m256i writeSample8(__m256 v)
{
    // Adding a half before the cast rounds to nearest: 99.6 becomes 100.1 and then 100. The limits
    // are applied before the conversion, so 300 ends as 255.
    __m256 t = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
    t = _mm256_max_ps(t, _mm256_setzero_ps()); // (t > 0) ? t : 0, and 0 for NaN
    t = _mm256_min_ps(t, _mm256_set1_ps(255.f));
    return _mm256_cvttps_epi32(t);
}

__attribute__((target("avx2"), always_inline)) inline __m256 loadBytes8(const uint8_t *p)
{
    // Loads exactly eight bytes, so the read stays within the eight pixels being drawn.
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
}

// Keeps the old byte where keep is set, else takes the new lane; stores eight bytes.
__attribute__((target("avx2"), always_inline)) inline void storeBytes8(uint8_t *p, __m256i drawn, __m256 on)
{
    // Lanes with on set take drawn and the others get their old byte written back. Eight bytes are
    // stored in either case, so they must all belong to the caller's span.
    const __m256i old = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    const __m256i v = _mm256_blendv_epi8(old, drawn, _mm256_castps_si256(on));
    // The two halves are packed as separate 128-bit inputs, because a 256-bit pack works within
    // each half and would leave the bytes out of order.
    const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(w, w));
}

// Blends whole groups of eight pixels and returns how many pixels it did: for n = 21 it returns 16
// and the scalar loop finishes the other 5. Its arithmetic has to change together with that loop,
// or the tail of a row would differ from the rest.
__attribute__((target("avx2"))) int spriteLumaRow8(const float *px, int sw, int sh, const float *su, const float *sv,
                                                    uint8_t *row, int n, float opacity)
{
    // 219 x opacity is multiplied first, just as the scalar expression is evaluated from left to
    // right.
    const __m256 op = _mm256_set1_ps(opacity), lumaScale = _mm256_set1_ps(219.f * opacity);
    const __m256 one = _mm256_set1_ps(1.f), visible = _mm256_set1_ps(0.002f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const SpriteTaps8 t = tapSprite8(px, sw, sh, _mm256_loadu_ps(su + i), _mm256_loadu_ps(sv + i));
        const __m256 alpha = _mm256_mul_ps(t.a, op);
        // Takes the place of the Luma call in the scalar loop.
        const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), t.r),
                                                        _mm256_mul_ps(_mm256_set1_ps(0.587f), t.g)),
                                          _mm256_mul_ps(_mm256_set1_ps(0.114f), t.b));
        const __m256 value = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(lumaScale, luma), _mm256_mul_ps(_mm256_set1_ps(16.f), alpha)),
                                           _mm256_mul_ps(_mm256_sub_ps(one, alpha), loadBytes8(row + i)));
        // Points outside the sprite and nearly transparent ones keep their old byte exactly.
        const __m256 on = _mm256_and_ps(t.ok, _mm256_cmp_ps(alpha, visible, _CMP_GT_OQ));
        storeBytes8(row + i, writeSample8(value), on);
    }
    return i;
}

// The chroma counterpart of spriteLumaRow8, with the same return value. One sample per position
// serves both planes, since U and V share coordinates and alpha.
__attribute__((target("avx2"))) int spriteChromaRow8(const float *px, int sw, int sh, const float *su, const float *sv,
                                                      uint8_t *u, uint8_t *v, int n, float opacity)
{
    const __m256 op = _mm256_set1_ps(opacity), chromaScale = _mm256_set1_ps(224.f * opacity);
    const __m256 one = _mm256_set1_ps(1.f), visible = _mm256_set1_ps(0.002f), mid = _mm256_set1_ps(128.f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const SpriteTaps8 t = tapSprite8(px, sw, sh, _mm256_loadu_ps(su + i), _mm256_loadu_ps(sv + i));
        const __m256 alpha = _mm256_mul_ps(t.a, op);
        const __m256 on = _mm256_and_ps(t.ok, _mm256_cmp_ps(alpha, visible, _CMP_GT_OQ));
        // lift adds the neutral value 128 in proportion to alpha, because the colour terms below
        // are centred on zero.
        const __m256 keep = _mm256_sub_ps(one, alpha), lift = _mm256_mul_ps(mid, alpha);
        const __m256 cu = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(-0.168736f), t.r),
                                                      _mm256_mul_ps(_mm256_set1_ps(0.331264f), t.g)),
                                        _mm256_mul_ps(_mm256_set1_ps(0.5f), t.b));
        const __m256 cv = _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), t.r),
                                                      _mm256_mul_ps(_mm256_set1_ps(0.418688f), t.g)),
                                        _mm256_mul_ps(_mm256_set1_ps(0.081312f), t.b));
        const __m256 nu = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(chromaScale, cu), lift), _mm256_mul_ps(keep, loadBytes8(u + i)));
        const __m256 nv = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(chromaScale, cv), lift), _mm256_mul_ps(keep, loadBytes8(v + i)));
        storeBytes8(u + i, writeSample8(nu), on);
        storeBytes8(v + i, writeSample8(nv), on);
    }
    return i;
}

bool haveAvx2()
{
    // The processor is asked once and the answer is kept. Just the functions marked with the avx2
    // target use those instructions, so this check must come before calling them.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

void spriteLumaRow(const float *__restrict px, int sw, int sh, const float *__restrict su, const float *__restrict sv,
                   uint8_t *__restrict row, int n, float opacity)
{
    // i carries on from the vector loop, so each pixel is blended exactly once; a second pass
    // would apply the sprite twice.
    int i = 0;
#ifdef FX_SPRITE_AVX2
    if (haveAvx2())
        i = spriteLumaRow8(px, sw, sh, su, sv, row, n, opacity);
#endif
    for (; i < n; ++i) {
        const SpriteTap t = tapSprite(px, sw, sh, su[i], sv[i]);
        const float alpha = t.a * opacity;
        // The sampled colour is already multiplied by its alpha, so it is scaled by opacity alone,
        // while the offset 16 takes the full alpha. Opaque white at opacity 0.5 over an old value
        // of 101 gives 109.5 + 8 + 50.5 = 168.
        const uint8_t drawn = WriteSample(219.f * opacity * Luma(t.r, t.g, t.b) + 16.f * alpha + (1.f - alpha) * row[i]);
        // The blend is computed for points outside too and then discarded, which keeps the loop
        // free of branches.
        row[i] = (t.ok & (alpha > 0.002f)) ? drawn : row[i];
    }
}

void spriteChromaRow(const float *__restrict px, int sw, int sh, const float *__restrict su, const float *__restrict sv,
                     uint8_t *__restrict u, uint8_t *__restrict v, int n, float opacity)
{
    int i = 0;
#ifdef FX_SPRITE_AVX2
    if (haveAvx2())
        i = spriteChromaRow8(px, sw, sh, su, sv, u, v, n, opacity);
#endif
    for (; i < n; ++i) {
        const SpriteTap t = tapSprite(px, sw, sh, su[i], sv[i]);
        const float alpha = t.a * opacity;
        const bool on = t.ok & (alpha > 0.002f);
        // For grey the three factors cancel and the result moves towards 128. Opaque blue at full
        // opacity gives 224 x 0.5 + 128 = 240.
        const uint8_t nu = WriteSample(224.f * opacity * (-0.168736f * t.r - 0.331264f * t.g + 0.5f * t.b) +
                                       128.f * alpha + (1.f - alpha) * u[i]);
        const uint8_t nv = WriteSample(224.f * opacity * (0.5f * t.r - 0.418688f * t.g - 0.081312f * t.b) +
                                       128.f * alpha + (1.f - alpha) * v[i]);
        u[i] = on ? nu : u[i];
        v[i] = on ? nv : v[i];
    }
}

float *spanBuffer(int slot, int size)
{
    // Each thread has its own pair, so bands running at once do not overwrite each other's
    // coordinates. The buffers grow and do not shrink, and old contents stay until spriteCoords
    // overwrites them. A pointer holds until a larger request for the same slot on that thread.
    thread_local std::vector<float> spans[2];
    if (spans[slot].size() < static_cast<size_t>(size))
        spans[slot].resize(static_cast<size_t>(size));
    return spans[slot].data();
}

// Draws the part of one sprite that falls in the luma rows [rowFirst, rowEnd) and the chroma rows
// [chromaFirst, chromaEnd); the whole sprite when those cover the frame.
void drawSpriteRows(const I420Planes &p, const PlacedSprite &d, int rowFirst, int rowEnd, int chromaFirst, int chromaEnd)
{
    const Core::Sprite &sprite = *d.sprite;
    const float cx = d.cx, cy = d.cy, hw = d.hw, hh = d.hh, opacity = d.opacity;
    // The negated tests also turn away NaN. The lower bound on hw and hh keeps the divisions in
    // spriteCoords and in the narrowing below away from zero.
    if (!(hw >= 0.5f) || !(hh >= 0.5f) || !(opacity > 0.01f) || sprite.width <= 0 || sprite.height <= 0)
        return;
    const float c = std::cos(d.rotation), s = std::sin(d.rotation);
    // Half the size of the upright box around the turned sprite: hw = 40 and hh = 10 turned by 90
    // degrees give ex = 10 and ey = 40.
    const float ex = std::fabs(c * hw) + std::fabs(s * hh);
    const float ey = std::fabs(s * hw) + std::fabs(c * hh);
    int x0, x1, y0, y1;
    // Clipped against the whole frame, so each band works from the same box and takes its own rows
    // from it below.
    if (!clipSpan(cx - ex, cx + ex, p.width, x0, x1) || !clipSpan(cy - ey, cy + ey, p.height, y0, y1))
        return;
    const float sw = static_cast<float>(sprite.width), sh = static_cast<float>(sprite.height);

    // A turned sprite covers only part of each row of its bounding box. The columns where it can be
    // sampled at all are narrowed first, with a margin of two pixels; the exact test still decides
    // every pixel, so the narrowing only saves work. Huge or odd values keep the whole row.
    auto columns = [&](float py, int &first, int &last) {
        first = x0;
        last = x1;
        const float dy = py - cy;
        float lo = -1e30f, hi = 1e30f;
        // Narrows lo..hi, the range of dx, by one pair of opposite sprite edges. When factor is
        // close to zero the row runs almost parallel to those edges, so dx hardly matters and
        // dividing would give useless limits; the range is then left as it is.
        auto within = [&](float factor, float offset, float low, float high) {
            // factor x dx + offset must lie in (low, high)
            if (std::fabs(factor) < 1e-3f)
                return;
            // A negative factor turns the inequality round, hence the swap that follows.
            float a = (low - offset) / factor, b = (high - offset) / factor;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, a);
            hi = std::min(hi, b);
        };
        // The ok test of tapSprite solved for dx: su >= -0.5 means dx x c + dy x s + hw >= -hw /
        // sw. With hw = 50 and sw = 200 the limits are -0.25 and 100.25. The next call does the
        // same for sv.
        within(c, dy * s + hw, -hw / sw, 2.f * hw + hw / sw);
        within(-s, dy * c + hh, -hh / sh, 2.f * hh + hh / sh);
        // Subtracting 0.5 turns a pixel centre back into a pixel index.
        const float left = cx + lo - 0.5f - 2.f, right = cx + hi - 0.5f + 2.f;
        // Covers a side that was not narrowed, where lo or hi is still 1e30, and NaN as well;
        // casting either to int would be undefined.
        if (!(std::fabs(left) < 1e6f) || !(std::fabs(right) < 1e6f))
            return;
        first = std::max(first, static_cast<int>(std::floor(left)));
        last = std::min(last, static_cast<int>(std::ceil(right)));
    };

    const SpanMap map{cx, cy, c, s, hw, hh, sw, sh};
    // rowEnd is exclusive while y1 is the last row itself, hence rowEnd - 1.
    for (int y = std::max(y0, rowFirst); y <= std::min(y1, rowEnd - 1); ++y) {
        uint8_t *row = p.yRow(y);
        int first, last;
        columns(static_cast<float>(y) + 0.5f, first, last);
        if (first > last)
            continue;
        const int n = last - first + 1;
        // Both pointers are fetched anew for each row, since a longer row may move the buffers.
        float *su = spanBuffer(0, n), *sv = spanBuffer(1, n);
        spriteCoords(map, first, n, static_cast<float>(y) + 0.5f, false, su, sv);
        spriteLumaRow(sprite.pixels.data(), sprite.width, sprite.height, su, sv, row + first, n, opacity);
    }

    // Halving gives the chroma columns that cover the luma box: pixels 7..12 need columns 3..6.
    // These rows are not narrowed further; the ok test drops the points outside.
    const int cx0 = std::max(x0 / 2, 0), cx1 = std::min(x1 / 2, p.chromaWidth() - 1);
    const int cy0 = std::max(std::max(y0 / 2, 0), chromaFirst), cy1 = std::min(std::min(y1 / 2, p.chromaHeight() - 1), chromaEnd - 1);
    if (cx0 <= cx1)
        for (int ccy = cy0; ccy <= cy1; ++ccy) {
            const int n = cx1 - cx0 + 1;
            float *su = spanBuffer(0, n), *sv = spanBuffer(1, n);
            // The centre of the 2 x 2 block in luma pixels, so the map needs no halved copy of the
            // sprite's geometry.
            spriteCoords(map, cx0, n, static_cast<float>(2 * ccy + 1), true, su, sv);
            spriteChromaRow(sprite.pixels.data(), sprite.width, sprite.height, su, sv, p.uRow(ccy) + cx0,
                            p.vRow(ccy) + cx0, n, opacity);
        }
}

} // namespace

// Draws one sprite over the whole frame on the calling thread, through the same row code as the
// bands.
void DrawSprite(const I420Planes &p, const Core::Sprite &sprite, float cx, float cy, float hw, float hh, float rotation,
                float opacity)
{
    drawSpriteRows(p, {&sprite, cx, cy, hw, hh, rotation, opacity}, 0, p.height, 0, p.chromaHeight());
}

// Works out all placements once, before any drawing, so that the bands share one list. Its order
// is entry, then anchor, then particle, and later items cover earlier ones.
StickerDraws PlaceStickers(SpriteStore &store, int width, int height, const Settings &settings,
                           std::span<const FaceBox> faces, float presence, float seconds)
{
    StickerDraws out;
    const std::vector<StickerAnchor> faceAnchors = FaceAnchors(faces, presence, width, height);
    const StickerAnchor screen = ScreenAnchor(width, height);
    for (const StickerEntry &entry : settings.stickers) {
        // An entry whose image is not in the store is skipped for this frame and shows up once the
        // image has been put there.
        std::shared_ptr<const Core::Sprite> sprite = store.FindSprite(entry.img);
        if (!sprite)
            continue;
        const std::vector<StickerParticle> particles = AnimateSticker(entry, seconds);
        // A screen sticker is placed once. A face sticker is repeated for each face, and not drawn
        // at all when FaceAnchors returned nothing.
        const std::span<const StickerAnchor> anchors =
            entry.screen ? std::span<const StickerAnchor>(&screen, 1) : std::span<const StickerAnchor>(faceAnchors);
        for (const StickerAnchor &anchor : anchors) {
            const float rc = std::cos(anchor.rotation), rs = std::sin(anchor.rotation);
            for (const StickerParticle &q : particles) {
                if (!(q.alpha > 0.01f))
                    continue;
                // The drawn width in pixels before squash. The height is this length divided by a,
                // so a is width over height: an anchor 256 wide with s = 0.5, scale 1 and a = 2
                // gives 128 x 64, passed on as halves 64 and 32.
                const float length = anchor.width * entry.s * q.scale;
                // The offset from the anchor's centre is turned with the anchor below. Both anchor
                // functions here set rotation 0, which leaves the offset unchanged.
                const float ox = (q.x - 0.5f) * anchor.width, oy = (q.y - 0.5f) * anchor.height;
                // The list keeps a plain pointer to the sprite, which stays valid through the
                // reference moved into held below. Face stickers fade with presence; screen
                // stickers do not.
                out.draws.push_back({sprite.get(), anchor.centerX + (ox * rc - oy * rs),
                                     anchor.centerY + (ox * rs + oy * rc), length * q.squash / 2.f,
                                     length / std::max(entry.a, 0.05f) / 2.f, q.rotation + anchor.rotation,
                                     entry.screen ? q.alpha : q.alpha * presence});
            }
        }
        // Moving the reference does not move the image. Without it, a PutSprite for the same id
        // during drawing could free pixels that the bands are reading.
        out.held.push_back(std::move(sprite));
    }
    return out;
}

// Bands are counted in chroma rows and each takes the two luma rows belonging to every one of
// them, so no chroma row is shared between bands: chroma rows 10 to 20 go with luma rows 20 to 40,
// ends excluded. The min stops at the last luma row where twice the chroma rows exceed the height.
void DrawStickerRows(const I420Planes &planes, const StickerDraws &draws, int chromaFirst, int chromaEnd)
{
    // Every sprite in order, clipped to these rows, so later drawings still cover earlier ones and the
    // result does not depend on the number of bands.
    for (const PlacedSprite &d : draws.draws)
        drawSpriteRows(planes, d, 2 * chromaFirst, std::min(2 * chromaEnd, planes.height), chromaFirst, chromaEnd);
}

void DrawStickers(SpriteStore &store, uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride,
                  int width, int height, const Settings &settings, std::span<const FaceBox> faces, float presence,
                  float seconds)
{
    const I420Planes planes{y, yStride, u, uStride, v, vStride, width, height};
    const StickerDraws draws = PlaceStickers(store, width, height, settings, faces, presence, seconds);
    // With nothing to draw, the frame stays untouched and no band is started.
    if (draws.draws.empty())
        return;
    // Capturing by reference works because the call returns after the last band is done, so planes
    // and draws outlive their use. The bands just read draws and write separate rows, so they need
    // no lock.
    ForEachRowBand(planes.chromaHeight(), [&](int first, int end) { DrawStickerRows(planes, draws, first, end); });
}

} // namespace fx
