#pragma once
// The brow step of the face shader and the iris pass: both need the eye geometry and read the frame
// around the pixel, not just a mask.
#include "Color.h"
#include "Settings.h"

#include <cmath>
#include <span>

namespace fx {

// Per-frame face geometry shared by the make-up shader, the brow step and the iris pass.
struct FaceGeometry {
    float dirX = 1, dirY = 0;   // eye direction, from the left-hand eye to the other
    float eyeDistance = 1;      // frame pixels
    float browSize = 0;         // half the brow's height, frame pixels
    Rgb browTint, freckleTint;
    float shadowLift = 0;
    const I420Planes *before = nullptr; // the frame as the make-up pass found it (brow samples)
};

inline float Fract(float v)
{
    return v - std::floor(v);
}

inline float Hash(float a)
{
    return Fract(std::sin(a) * 43758.547f);
}

// One frame pixel as RGB, coordinates clamped into the frame; not clamped in value.
inline Rgb SampleFrameRgb(const I420Planes &planes, int x, int y)
{
    x = x < 0 ? 0 : (x >= planes.width ? planes.width - 1 : x);
    y = y < 0 ? 0 : (y >= planes.height ? planes.height - 1 : y);
    return YuvToRgb(planes.yRow(y)[x], planes.uRow(y / 2)[x / 2], planes.vRow(y / 2)[x / 2]);
}

inline int TruncToInt(float v)
{
    // Far-off coordinates only need to land outside the frame.
    if (!(v > -1e7f))
        return -10000000;
    if (v > 1e7f)
        return 10000000;
    return static_cast<int>(v);
}

inline void MoveToward(Rgb &c, const Rgb &t, float a)
{
    c.r += (t.r - c.r) * a;
    c.g += (t.g - c.g) * a;
    c.b += (t.b - c.b) * a;
}

enum class BrowShape { Natural, Straight, Arch, Thick };

inline BrowShape BrowShapeOf(int32_t s)
{
    if (s <= 0)
        return BrowShape::Natural;
    if (s == 1)
        return BrowShape::Straight;
    if (s == 2)
        return BrowShape::Arch;
    return BrowShape::Thick;
}

// Skin colour around a brow pixel: samples above and below it across the eye line; when they differ
// widely (one still on hair, an eye or a shadow) the brighter one wins.
inline Rgb BrowSkinEstimate(const FaceGeometry &g, int x, int y)
{
    const float ox = 1.6f * g.browSize * g.dirY, oy = -1.6f * g.browSize * g.dirX;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const Rgb A = SampleFrameRgb(*g.before, TruncToInt(fx + ox), TruncToInt(fy + oy));
    const Rgb B = SampleFrameRgb(*g.before, TruncToInt(fx - ox), TruncToInt(fy - oy));
    const float la = Luma(A.r, A.g, A.b), lb = Luma(B.r, B.g, B.b);
    const Rgb M{(A.r + B.r) / 2, (A.g + B.g) / 2, (A.b + B.b) / 2};
    const Rgb &hi = la > lb ? A : B;
    const float q = smoothstep(0.05f, 0.2f, std::fabs(la - lb) / std::max(std::min(la, lb), 0.02f));
    return {M.r + (hi.r - M.r) * q, M.g + (hi.g - M.g) * q, M.b + (hi.b - M.b) * q};
}

// The brow step of the face shader; masks: natural, straight and arched brow; w the landmark weight.
inline void ShadeBrow(const FaceGeometry &g, const MakeupPart &brow, BrowShape shape, int x, int y, Rgb &c,
                      float mNatural, float mStraight, float mArch, float w)
{
    const float amount = brow.amount;
    float u = 0;
    switch (shape) {
    case BrowShape::Thick: u = smoothstep(0.2f, 0.5f, mNatural); break;
    case BrowShape::Arch: u = mArch; break;
    case BrowShape::Straight: u = mStraight; break;
    case BrowShape::Natural: u = smoothstep(0.35f, 0.65f, mNatural); break;
    }
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (shape == BrowShape::Straight || shape == BrowShape::Arch) {
        const float R = smoothstep(0.1f, 0.3f, mNatural) * (1 - u);
        if (R > 0) {
            const Rgb est = BrowSkinEstimate(g, x, y);
            const float ratio = Luma(c.r, c.g, c.b) / std::max(Luma(est.r, est.g, est.b), 0.02f);
            const float m = clamp01((0.96f - ratio) / 0.12f);
            const float noise = Hash(std::floor(fx * 0.5f) * 127.1f + std::floor(fy * 0.5f) * 311.7f) * 0.06f + 0.97f;
            const float a = smoothstep(0.f, 0.12f, amount) * smoothstep01(m) * R * 0.92f * w;
            MoveToward(c, {est.r * noise, est.g * noise, est.b * noise}, a);
        }
    }
    if (shape == BrowShape::Natural) {
        const float R = smoothstep(0.2f, 0.5f, mNatural);
        if (R > 0) {
            const Rgb est = BrowSkinEstimate(g, x, y);
            const float ratio = Luma(c.r, c.g, c.b) / std::max(Luma(est.r, est.g, est.b), 0.02f);
            const float gg = clamp01((0.95f - ratio) / 0.17f);
            const float a = (smoothstep01(gg) * 0.88f + 0.12f) * R * std::min(amount * 1.5f, 1.f) * w;
            MoveToward(c, {c.r * g.browTint.r, c.g * g.browTint.g, c.b * g.browTint.b}, a);
        }
        return;
    }
    if (!(u > 0))
        return; // tint and strands both scale with the shape's mask
    MoveToward(c, {c.r * g.browTint.r, c.g * g.browTint.g, c.b * g.browTint.b}, u * amount * w);
    const float n = Hash(std::floor(fx * 0.7f) * 127.1f + std::floor(fy * 0.35f) * 311.7f);
    const float a = std::min(amount * 1.6f, 0.55f) * u * w;
    const float lum = Luma(clamp01(c.r), clamp01(c.g), clamp01(c.b)) * 0.45f + 0.55f;
    const float s = lum * (n * 0.2f + 0.8f);
    MoveToward(c, {s * brow.r, s * brow.g, s * brow.b}, a);
}

// The iris pass, eye 0 then eye 1, on the calling thread; after the main make-up pass.
void DrawIrises(const I420Planes &planes, const FaceGeometry &g, const MakeupPart &iris,
                std::span<const float> landmarks, float landmarkWeight);

} // namespace fx
