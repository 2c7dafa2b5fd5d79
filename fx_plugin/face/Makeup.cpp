/*
 * Blends makeup for one face into an I420 frame in place. Landmarks give an even-aligned box, the
 * face mesh is rasterised into a per-pixel map of texture coordinates over that box, and the
 * shader looks those coordinates up in four quadrants of a mask atlas to learn how strongly a part
 * covers a pixel. Parts are blended in a fixed order on the colour left by the one before, so
 * reordering them changes the picture. The shader exists twice, as a scalar lambda in DrawMakeup
 * and as eight-lane AVX2 code, and a change to one has to be made in the other. The map must be
 * complete before shading starts, and irises are drawn last.
 */
#include "face/Makeup.h"

#include "MakeupHook.h"
#include "RowBands.h"
#include "face/BrowIris.h"
#include "face/FaceLandmarks.h"
#include "face/MeshTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fx {

// A blend of 0.5 returns the base, lower values darken and higher ones lighten. With base 0.5,
// blend 0.25 gives 0.5 - 0.5 * 0.5 * 0.5 = 0.375, and blend 0.75 gives 0.5 + 0.5 * (0.707 - 0.5) =
// 0.604. The base must not be negative because of the square root, so callers clamp it first.
float SoftLight(float base, float blend)
{
    if (blend < 0.5f)
        return base - (1 - 2 * blend) * base * (1 - base);
    return base + (2 * blend - 1) * (std::sqrt(base) - base);
}

// Bounds the face points with a margin of at least two pixels and returns nothing for short input,
// an empty frame, non-finite points or a box under 8 pixels a side. The right and bottom edges are
// exclusive.
std::optional<MakeupBox> ComputeMakeupBox(std::span<const float> landmarks, int width, int height)
{
    if (landmarks.size() < static_cast<size_t>(landmarks::kValueCount) || width <= 0 || height <= 0)
        return std::nullopt;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < landmarks::kFacePointCount; ++k) {
        const float x = landmarks[2 * k] * static_cast<float>(width);
        const float y = landmarks[2 * k + 1] * static_cast<float>(height);
        // Has to come before the min and max: a NaN would slip through the comparisons and later
        // reach a cast to int.
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        // The first point seeds the bounds, so the zeros they start from never count as a point.
        minX = k ? std::min(minX, x) : x;
        maxX = k ? std::max(maxX, x) : x;
        minY = k ? std::min(minY, y) : y;
        maxY = k ? std::max(maxY, y) : y;
    }
    // Clamped as floats first so that far-off landmarks never overflow an int.
    auto lower = [](float v, int limit) {
        const float f = std::clamp(std::floor(v) - 2, 0.f, static_cast<float>(limit));
        // Rounds down to even so that the box starts on a chroma block: 101.7 floors to 101, less
        // the margin is 99, and clearing the low bit gives 98.
        return static_cast<int>(f) & ~1;
    };
    auto upper = [](float v, int limit) {
        // The lower limit of -2 lets a face wholly left of or above the frame end up with a
        // negative size, which the size test then rejects.
        const float f = std::clamp(std::ceil(v) + 2, -2.f, static_cast<float>(limit) + 2);
        int e = static_cast<int>(f);
        // Rounds up to even: 200.3 becomes 201, then 203 with the margin, then 204. The min that
        // follows can still return an odd edge when the frame size itself is odd.
        e += e & 1;
        return std::min(e, limit);
    };
    MakeupBox box{lower(minX, width), lower(minY, height), upper(maxX, width), upper(maxY, height)};
    if (box.width() < 8 || box.height() < 8 || box.width() > width || box.height() > height)
        return std::nullopt;
    return box;
}

namespace {

// Tells which atlas quadrants need sampling. Red, green and blue hold separate masks: lip and
// gloss, blush, flush at top left; shadow, liner, lash at top right; contour, highlight, freckles
// at bottom right. The bottom left goes to the brow step as three values.
struct Quadrants {
    bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
    bool any() const { return topLeft || topRight || bottomLeft || bottomRight; }
};

// Gloss is a separate setting and not a part, so it is tested on its own wherever it matters.
bool On(const Settings &s, int part)
{
    return s.parts[static_cast<size_t>(part)].amount > 0;
}

#if defined(__x86_64__)
// The pixels x .. hx of one triangle's row, eight at a time, as the scalar loop below maps them; row + 2 p
// is pixel p's pair. Returns the first pixel it left to that loop.
int RasteriseSpan8(float *row, int x, int hx, float Py, const float *corners, float inv, const float *ua,
                   const float *ub, const float *uc);
#endif

// Maps the mesh's texture coordinates into uvMap over the box rows [first, end); triangles facing against
// the majority are folded over at the silhouette and skipped.
void RasteriseRows(const std::vector<float> &px, const MakeupBox &box, bool front, float *uvMap, int first, int end,
                   bool vectors)
{
    // Both row limits are inclusive. A call writes just the rows of its own band, so calls on
    // separate bands do not touch the same part of the map.
    const int rowLo = box.y0 + first, rowHi = box.y0 + end - 1;
    const int boxW = box.width();
    for (int t = 0; t < mesh::kTriangleCount; ++t) {
        const int ia = mesh::kTriangles[t][0], ib = mesh::kTriangles[t][1], ic = mesh::kTriangles[t][2];
        const float Ax = px[2 * ia], Ay = px[2 * ia + 1], Bx = px[2 * ib], By = px[2 * ib + 1];
        const float Cx = px[2 * ic], Cy = px[2 * ic + 1];
        // Twice the signed area of the triangle; the sign tells which way it winds in the image.
        const float area = (Bx - Ax) * (Cy - Ay) - (By - Ay) * (Cx - Ax);
        // Skipping zero area also protects the division by area below.
        if (area == 0 || (area > 0) != front)
            continue;
        // The limits are clamped to the box and the band while still floats, so the casts below
        // receive small in-range values and no write can land outside the band.
        const float lx = std::max(std::floor(std::min({Ax, Bx, Cx})), static_cast<float>(box.x0));
        const float hx = std::min(std::ceil(std::max({Ax, Bx, Cx})), static_cast<float>(box.x1 - 1));
        const float ly = std::max(std::floor(std::min({Ay, By, Cy})), static_cast<float>(rowLo));
        const float hy = std::min(std::ceil(std::max({Ay, By, Cy})), static_cast<float>(rowHi));
        if (lx > hx || ly > hy)
            continue;
        const float inv = 1.f / area;
        const float *ua = mesh::kTexCoords[ia], *ub = mesh::kTexCoords[ib], *uc = mesh::kTexCoords[ic];
        for (int y = static_cast<int>(ly); y <= static_cast<int>(hy); ++y) {
            // Coverage is tested at pixel centres, hence the half pixel here and in x.
            const float Py = static_cast<float>(y) + 0.5f;
            float *row = uvMap + static_cast<size_t>(y - box.y0) * boxW * 2;
            int x = static_cast<int>(lx);
#if defined(__x86_64__)
            if (vectors) {
                const float corners[6] = {Ax, Ay, Bx, By, Cx, Cy};
                // The row pointer is moved back by the box's left edge because the span code
                // indexes by frame column and the scalar loop by column within the box.
                x = RasteriseSpan8(row - static_cast<ptrdiff_t>(box.x0) * 2, x, static_cast<int>(hx), Py, corners, inv, ua, ub, uc);
            }
#else
            (void)vectors;
#endif
            // Finishes the columns the vector code left, or does the whole row when vectors are
            // off.
            for (; x <= static_cast<int>(hx); ++x) {
                const float Px = static_cast<float>(x) + 0.5f;
                // Barycentric weight of corner A: the signed area of P, B, C over that of the
                // whole triangle. At P = A it is 1. Since inv carries the winding's sign, inside
                // points get positive weights for either winding.
                const float a = ((Bx - Px) * (Cy - Py) - (Cx - Px) * (By - Py)) * inv;
                const float b = ((Cx - Px) * (Ay - Py) - (Ax - Px) * (Cy - Py)) * inv;
                const float c = 1 - a - b;
                // The small tolerance keeps rounding from leaving holes along edges shared by two
                // triangles. Where two triangles both accept a pixel, the later one in the table
                // wins.
                if (a >= -0.0001f && b >= -0.0001f && c >= -0.0001f) {
                    float *out = row + static_cast<size_t>(x - box.x0) * 2;
                    out[0] = a * ua[0] + b * ub[0] + c * uc[0];
                    out[1] = a * ua[1] + b * ub[1] + c * uc[1];
                }
            }
        }
    }
}

// A packed copy of a frame whose plane pointers refer to its own vectors. Copying the struct would
// leave the new planes pointing into the old object, so it is filled in place and passed by
// pointer.
struct PlaneCopy {
    std::vector<uint8_t> y, u, v;
    I420Planes planes;

    void Take(const I420Planes &from)
    {
        const int cw = from.chromaWidth(), ch = from.chromaHeight();
        y.resize(static_cast<size_t>(from.width) * from.height);
        u.resize(static_cast<size_t>(cw) * ch);
        v.resize(u.size());
        // Goes row by row because the source rows may be padded, while the copy's stride equals
        // its width.
        for (int r = 0; r < from.height; ++r)
            std::memcpy(y.data() + static_cast<size_t>(r) * from.width, from.yRow(r), static_cast<size_t>(from.width));
        for (int r = 0; r < ch; ++r) {
            std::memcpy(u.data() + static_cast<size_t>(r) * cw, from.uRow(r), static_cast<size_t>(cw));
            std::memcpy(v.data() + static_cast<size_t>(r) * cw, from.vRow(r), static_cast<size_t>(cw));
        }
        // Set after the resizes, since a resize may move the buffers.
        planes = {y.data(), from.width, u.data(), cw, v.data(), cw, from.width, from.height};
    }
};


// Everything the face shader reads besides the pixel: fixed for the frame.
struct ShadeFrame {
    // The pointers here are borrowed from DrawMakeup's locals and arguments, so the struct must
    // not outlive that call.
    const Core::Atlas *atlas = nullptr;
    const float *uvMap = nullptr;
    MakeupBox box;
    Quadrants q;
    const Settings *s = nullptr;
    const FaceGeometry *g = nullptr;
    BrowShape shape = BrowShape::Natural;
    // Overall strength that scales the weight of each part.
    float w = 0;
};

#if defined(__x86_64__)
#define FX_SHADE_AVX2 1
// The face shader eight pixels at a time: every formula of the scalar shader, lane by lane with the same
// operations in the same order (the build never fuses a multiply and an add), so the same bits. A part
// whose lanes are all off is skipped; pow and the brow step run lane by lane through the scalar code.
typedef float F8 __attribute__((vector_size(32)));
// Comparing two F8 values yields lanes of 0 or -1 in this type, so masks combine with & and | and
// choose lanes through the ?: operator.
typedef int32_t I8 __attribute__((vector_size(32)));
// The target attribute allows AVX2 instructions in these helpers without building the whole file
// for AVX2. Inlining is forced into callers that carry the same target, and those may run only
// after HaveAvx2 has said yes.
#define FX_AVX2 __attribute__((target("avx2"), always_inline)) inline

FX_AVX2 F8 Splat(float v)
{
    return F8{v, v, v, v, v, v, v, v};
}

FX_AVX2 I8 SplatI(int32_t v)
{
    return I8{v, v, v, v, v, v, v, v};
}

FX_AVX2 bool Any(I8 m)
{
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(m), reinterpret_cast<__m256i>(m));
}

FX_AVX2 F8 Clamp01(F8 x)
{
    x = x < Splat(0.f) ? Splat(0.f) : x;
    return x > Splat(1.f) ? Splat(1.f) : x;
}

// std::min(x, 1.f)
FX_AVX2 F8 Min1(F8 x)
{
    return Splat(1.f) < x ? Splat(1.f) : x;
}

// std::max(x, 0.02f)
FX_AVX2 F8 AtLeast002(F8 x)
{
    return x < Splat(0.02f) ? Splat(0.02f) : x;
}

// Halfway between the edges gives one half: for edges 0.505 and 0.545, x = 0.525 makes t = 0.5 and
// 0.25 * (3 - 1) = 0.5. The edges must differ, as their distance is the divisor.
FX_AVX2 F8 SmoothStep(float e0, float e1, F8 x)
{
    const F8 t = Clamp01((x - Splat(e0)) / Splat(e1 - e0));
    return t * t * (Splat(3.f) - Splat(2.f) * t);
}

FX_AVX2 F8 Luma8(F8 r, F8 g, F8 b)
{
    return Splat(0.299f) * r + Splat(0.587f) * g + Splat(0.114f) * b;
}

struct Rgb8 {
    F8 r, g, b;
};

// Colours converted from YUV can lie outside 0..1, and a negative channel would turn into NaN in
// the soft light's square root.
FX_AVX2 Rgb8 Hat8(const Rgb8 &c)
{
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}

// The blend value belongs to the part and not to the pixel, so one branch serves the eight lanes.
FX_AVX2 F8 SoftLight8(F8 base, float blend)
{
    if (blend < 0.5f)
        return base - Splat(1 - 2 * blend) * base * (Splat(1.f) - base);
    return base + Splat(2 * blend - 1) * (reinterpret_cast<F8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(base))) - base);
}

FX_AVX2 Rgb8 Soft8(const Rgb8 &h, const MakeupPart &p)
{
    return {SoftLight8(h.r, p.r), SoftLight8(h.g, p.g), SoftLight8(h.b, p.b)};
}

// Goes from c towards t by the fraction a: 0.4 towards 0.8 by 0.25 gives 0.5. Lanes that are off
// keep their old bits, whatever t and a hold there.
FX_AVX2 void Move8(Rgb8 &c, const Rgb8 &t, F8 a, I8 on)
{
    c.r = on ? c.r + (t.r - c.r) * a : c.r;
    c.g = on ? c.g + (t.g - c.g) * a : c.g;
    c.b = on ? c.b + (t.b - c.b) * a : c.b;
}

FX_AVX2 F8 Floor8(F8 x)
{
    return reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(x)));
}

// Offsets count bytes, and an active lane reads four bytes from its offset, so all four must lie
// inside the buffer. Lanes that are off read no memory and return 0.
FX_AVX2 I8 Gather(const uint8_t *base, I8 offsets, I8 on)
{
    return reinterpret_cast<I8>(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int *>(base),
                                                            reinterpret_cast<__m256i>(offsets),
                                                            reinterpret_cast<__m256i>(on), 1));
}

// A shift of 0 picks the byte at the lowest address, 8 the next one. The mask also removes the
// sign bits that shifting a signed word brings in.
FX_AVX2 F8 Byte8(I8 word, int shift)
{
    return __builtin_convertvector((word >> shift) & SplatI(255), F8);
}

// SampleMakeupTexture of eight coordinates already clamped to 0..1; lanes off in `on` read 0.
FX_AVX2 Rgb8 Sample8(const Core::Atlas &atlas, F8 cu, F8 cv, float offsetU, float offsetV, I8 on)
{
    const F8 zero = Splat(0.f);
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    // Maps 0..1 into one quadrant with a margin, so filtering does not pick up the neighbouring
    // quadrant. In an atlas 1024 wide, the left half runs from 0.0015 * 1024 - 0.5 = 1.04 to
    // 0.4985 * 1024 - 0.5 = 509.96, which stays below column 512.
    const F8 x = (cu * Splat(0.994f) * Splat(0.5f) + Splat(offsetU) + Splat(0.0015f)) * Splat(aw) - Splat(0.5f);
    const F8 y = (cv * Splat(0.994f) * Splat(0.5f) + Splat(offsetV) + Splat(0.0015f)) * Splat(ah) - Splat(0.5f);
    const F8 fx0 = Floor8(x), fy0 = Floor8(y);
    const F8 fx = x - fx0, fy = y - fy0;
    // The conversion gives INT_MIN for NaN and far-off values, as the scalar cast does here.
    I8 x0 = __builtin_convertvector(fx0, I8), y0 = __builtin_convertvector(fy0, I8);
    // Stops at the last column but one because the texel to the right is read too; the rows do the
    // same for the texel below.
    x0 = x0 < SplatI(0) ? SplatI(0) : (SplatI(atlas.width - 2) < x0 ? SplatI(atlas.width - 2) : x0);
    y0 = y0 < SplatI(0) ? SplatI(0) : (SplatI(atlas.height - 2) < y0 ? SplatI(atlas.height - 2) : y0);
    const I8 at = y0 * SplatI(atlas.width) + x0;
    // An entry of 0 turns the lane off before any colour is fetched. The map may therefore hold 0
    // only where all four texels of the filter are black; an empty map disables the shortcut.
    if (!atlas.inked.empty()) // four bytes from the top-left texel's entry stay inside the map
        on &= (Gather(atlas.inked.data(), at, on) & SplatI(255)) != SplatI(0);
    if (!Any(on))
        return {zero, zero, zero};
    // A texel is read as four bytes; the lower row from one byte before, so that the very last texel
    // of the texture is read without its missing fourth byte.
    const I8 o00 = at * SplatI(3), o10 = o00 + SplatI(3 * atlas.width - 1);
    const uint8_t *rgb = atlas.rgb.data();
    const I8 t00 = Gather(rgb, o00, on), t01 = Gather(rgb, o00 + SplatI(3), on);
    const I8 t10 = Gather(rgb, o10, on), t11 = Gather(rgb, o10 + SplatI(3), on);
    const F8 one = Splat(1.f);
    // Bilinear weights that add up to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and
    // 0.125.
    const F8 w00 = (one - fx) * (one - fy), w01 = fx * (one - fy), w10 = (one - fx) * fy, w11 = fx * fy;
    Rgb8 out;
    out.r = (w00 * Byte8(t00, 0) + w01 * Byte8(t01, 0) + w10 * Byte8(t10, 8) + w11 * Byte8(t11, 8)) * Splat(1.f / 255.f);
    out.g = (w00 * Byte8(t00, 8) + w01 * Byte8(t01, 8) + w10 * Byte8(t10, 16) + w11 * Byte8(t11, 16)) * Splat(1.f / 255.f);
    out.b = (w00 * Byte8(t00, 16) + w01 * Byte8(t01, 16) + w10 * Byte8(t10, 24) + w11 * Byte8(t11, 24)) * Splat(1.f / 255.f);
    // Forces exact zeros in lanes that are off, whatever their weights came out as, since the part
    // masks test for values above 0.
    out.r = on ? out.r : zero;
    out.g = on ? out.g : zero;
    out.b = on ? out.b : zero;
    return out;
}

// The shader of eight pixels x .. x + 7 of row y, all inside the face box; returns the lanes it shaded
// (as the scalar shader's true).
FX_AVX2 I8 Shade8(const ShadeFrame &f, int x, int y, Rgb8 &c)
{
    const Settings &s = *f.s;
    const float w = f.w;
    const float *uvp = f.uvMap + (static_cast<size_t>(y - f.box.y0) * f.box.width() + (x - f.box.x0)) * 2;
    F8 u, v;
    for (int l = 0; l < 8; ++l) {
        u[l] = uvp[2 * l];
        v[l] = uvp[2 * l + 1];
    }
    // Pixels no triangle covered still hold the -1 the map was filled with; a NaN fails this
    // comparison as well.
    const I8 valid = u >= Splat(0.f);
    if (!Any(valid))
        return valid;
    const F8 cu = Clamp01(u), cv = Clamp01(v);
    const F8 zero = Splat(0.f);
    const Rgb8 none{zero, zero, zero};
    // A quadrant nobody needs stays at zero, which also keeps the masks of its parts off.
    const Rgb8 tl = f.q.topLeft ? Sample8(*f.atlas, cu, cv, 0, 0, valid) : none;
    const Rgb8 tr = f.q.topRight ? Sample8(*f.atlas, cu, cv, 0.5f, 0, valid) : none;
    const Rgb8 bl = f.q.bottomLeft ? Sample8(*f.atlas, cu, cv, 0, 0.5f, valid) : none;
    const Rgb8 br = f.q.bottomRight ? Sample8(*f.atlas, cu, cv, 0.5f, 0.5f, valid) : none;
    const F8 sum = tl.r + tl.g + tl.b + tr.r + tr.g + tr.b + bl.r + bl.g + bl.b + br.r + br.g + br.b;
    // The limit lies just above 1 / 255 = 0.0039, so a lone mask step in a single channel does not
    // count. The test is written as a negated less-than so that a NaN sum goes the same way as in
    // the scalar shader.
    const I8 shaded = valid & ~(sum < Splat(0.004f));
    if (!Any(shaded))
        return shaded;
    const I8 off = SplatI(0);
    auto on = [&](int part) { return On(s, part); };
    const I8 contour = on(kContour) ? shaded & (br.r > zero) : off;
    const I8 blush = on(kBlush) ? shaded & (tl.g > zero) : off;
    const I8 highlight = on(kHighlight) ? shaded & (br.g > zero) : off;
    const I8 flush = on(kFlush) ? shaded & (tl.b > zero) : off;
    const I8 freckles = on(kFreckles) ? shaded & (br.b > zero) : off;
    // Taken before any part alters the colour; both the skin weight and the gloss at the end
    // depend on the original brightness.
    const F8 entryLuma = Luma8(c.r, c.g, c.b);
    F8 k = Splat(w);
    const I8 skinParts = contour | blush | highlight | flush | freckles;
    if (Any(skinParts)) {
        const F8 Up = Splat(0.5f) - Splat(0.1687f) * c.r - Splat(0.3313f) * c.g + Splat(0.5f) * c.b;
        const F8 Vp = Splat(0.5f) + Splat(0.5f) * c.r - Splat(0.4187f) * c.g - Splat(0.0813f) * c.b;
        // A product of soft windows over the two chroma values and the brightness. A pixel with Vp
        // 0.6, Up 0.4 and luma 0.5 scores 1 and gets the full weight w; a grey one has Vp 0.5,
        // scores 0 and gets 0.25 * w.
        const F8 skin = SmoothStep(0.505f, 0.545f, Vp) * (Splat(1.f) - SmoothStep(0.665f, 0.705f, Vp)) *
                        SmoothStep(0.27f, 0.31f, Up) * (Splat(1.f) - SmoothStep(0.5f, 0.54f, Up)) *
                        SmoothStep(0.06f, 0.18f, entryLuma);
        k = skinParts ? (Splat(0.25f) + Splat(0.75f) * skin) * Splat(w) : k;
    }
    if (Any(contour)) {
        const MakeupPart &p = s.parts[kContour];
        const Rgb8 h = Hat8(c);
        // Multiplies the skin by the tint with a gain of 1.35: skin 0.6 and tint 0.5 give a target
        // of 0.405. The clamped colour is the source of the target, but the move starts from the
        // unclamped one.
        Move8(c, {h.r * Splat(p.r) * Splat(1.35f), h.g * Splat(p.g) * Splat(1.35f), h.b * Splat(p.b) * Splat(1.35f)},
              Min1(br.r) * Splat(p.amount) * k, contour);
    }
    if (Any(blush)) {
        const MakeupPart &p = s.parts[kBlush];
        const Rgb8 h = Hat8(c), S = Soft8(h, p);
        // The target is 65 % soft light and 35 % multiply. For skin 0.6 and tint 0.8, soft light
        // gives 0.705, multiply gives 0.648, and the mix is 0.685.
        Move8(c,
              {S.r + Splat(0.35f) * (Splat(p.r) * h.r * Splat(1.35f) - S.r),
               S.g + Splat(0.35f) * (Splat(p.g) * h.g * Splat(1.35f) - S.g),
               S.b + Splat(0.35f) * (Splat(p.b) * h.b * Splat(1.35f) - S.b)},
              Min1(tl.g) * Splat(p.amount) * k, blush);
    }
    if (Any(highlight)) {
        const MakeupPart &p = s.parts[kHighlight];
        const Rgb8 h = Hat8(c);
        // Fades the highlight on skin that is already bright: up to luma 0.55 it has full weight,
        // from 0.85 on just 30 %.
        const F8 hl = SmoothStep(0.55f, 0.85f, Luma8(h.r, h.g, h.b));
        const F8 one = Splat(1.f);
        Move8(c,
              {h.r + (one - h.r) * Splat(p.r) * Splat(0.4f), h.g + (one - h.g) * Splat(p.g) * Splat(0.4f),
               h.b + (one - h.b) * Splat(p.b) * Splat(0.4f)},
              (one - Splat(0.7f) * hl) * Splat(p.amount) * Min1(br.g) * k, highlight);
    }
    if (Any(flush)) {
        const MakeupPart &p = s.parts[kFlush];
        const Rgb8 h = Hat8(c), S = Soft8(h, p);
        Move8(c,
              {S.r + Splat(0.45f) * (Splat(p.r) * h.r * Splat(1.4f) - S.r),
               S.g + Splat(0.45f) * (Splat(p.g) * h.g * Splat(1.4f) - S.g),
               S.b + Splat(0.45f) * (Splat(p.b) * h.b * Splat(1.4f) - S.b)},
              Splat(p.amount) * tl.b * k * Splat(0.85f), flush);
    }
    if (Any(freckles)) {
        const MakeupPart &p = s.parts[kFreckles];
        const Rgb &t = f.g->freckleTint;
        // Darkens the current colour without clamping it first. The weight is capped: amount 0.5
        // gives 0.6, while amount 1 gives 0.75 and not 1.2.
        Move8(c, {c.r * Splat(t.r), c.g * Splat(t.g), c.b * Splat(t.b)},
              Splat(std::min(p.amount * 1.2f, 0.75f)) * br.b * k, freckles);
    }
    // From here on the weights use w and not k, so these parts are not reduced where the pixel
    // does not look like skin.
    const I8 shadow = on(kShadow) ? shaded & (tr.r > zero) : off;
    if (Any(shadow)) {
        const MakeupPart &p = s.parts[kShadow];
        const Rgb8 h = Hat8(c), S = Soft8(h, p);
        // The share of multiply against soft light, larger for dark tints: a tint of luma 0.3
        // gives 0.7.
        const F8 lift = Splat(f.g->shadowLift);
        Move8(c,
              {S.r + lift * (h.r * Splat(p.r) * Splat(1.2f) - S.r), S.g + lift * (h.g * Splat(p.g) * Splat(1.2f) - S.g),
               S.b + lift * (h.b * Splat(p.b) * Splat(1.2f) - S.b)},
              Splat(p.amount) * tr.r * Splat(w), shadow);
    }
    const I8 lash = on(kLash) ? shaded & (tr.b > zero) : off;
    const I8 liner = on(kLiner) ? shaded & (tr.g > zero) : off;
    if (Any(lash | liner)) {
        const Rgb8 h = Hat8(c);
        // Measured once for both parts, so the liner's brightness factor does not see the lash
        // blended just before it, although its blend starts from that result.
        const F8 lm = AtLeast002(Luma8(h.r, h.g, h.b));
        if (Any(lash)) {
            const MakeupPart &p = s.parts[kLash];
            // The tint keeps a little of the skin's brightness: the factor runs from about 0.3 to
            // 0.65 for lashes and from 0.92 to 1.04 for the liner.
            const F8 fl = Splat(0.3f) + Splat(0.35f) * lm;
            Move8(c, {Splat(p.r) * fl, Splat(p.g) * fl, Splat(p.b) * fl},
                  Splat(std::min(p.amount * 1.3f, 1.f)) * tr.b * Splat(w), lash);
        }
        if (Any(liner)) {
            const MakeupPart &p = s.parts[kLiner];
            const F8 fl = Splat(0.92f) + Splat(0.12f) * lm;
            Move8(c, {Splat(p.r) * fl, Splat(p.g) * fl, Splat(p.b) * fl},
                  Splat(smoothstep(0.f, 0.4f, p.amount)) * tr.g * Splat(w), liner);
        }
    }
    // No separate test of the brow's amount is needed, as the bottom-left quadrant is requested
    // just for that part.
    const I8 brow = f.q.bottomLeft ? shaded & (bl.r + bl.g + bl.b > zero) : off;
    if (Any(brow))
        for (int l = 0; l < 8; ++l)
            if (brow[l]) {
                Rgb one{c.r[l], c.g[l], c.b[l]};
                ShadeBrow(*f.g, s.parts[kBrow], f.shape, x + l, y, one, bl.r[l], bl.g[l], bl.b[l], w);
                c.r[l] = one.r;
                c.g[l] = one.g;
                c.b[l] = one.b;
            }
    const I8 lip = on(kLip) ? shaded & (tl.r > zero) : off;
    if (Any(lip)) {
        const MakeupPart &p = s.parts[kLip];
        const Rgb8 h = Hat8(c);
        // Brightness relative to 0.55, so the lips keep their own light and shade: at luma 0.55
        // the target is the tint itself, at 0.275 it is 0.5 to the power 0.8, about 0.57 of it.
        const F8 base = AtLeast002(Luma8(h.r, h.g, h.b)) / Splat(0.55f);
        F8 pl = zero;
        for (int l = 0; l < 8; ++l)
            if (lip[l])
                pl[l] = std::pow(base[l], 0.8f);
        Move8(c, {Clamp01(pl * Splat(p.r)), Clamp01(pl * Splat(p.g)), Clamp01(pl * Splat(p.b))},
              Splat(p.amount) * tl.r * Splat(w), lip);
    }
    const I8 gloss = s.gloss > 0 ? shaded & (tl.r > zero) : off;
    if (Any(gloss)) {
        // Uses the brightness from before any makeup, so the shine appears where the lips were
        // already bright and not where the tint made them so. Equal additions to the three
        // channels leave the chroma alone.
        const F8 add = SmoothStep(0.45f, 0.8f, entryLuma) * Splat(0.35f) * tl.r * Splat(s.gloss) * Splat(w);
        c.r = gloss ? c.r + add : c.r;
        c.g = gloss ? c.g + add : c.g;
        c.b = gloss ? c.b + add : c.b;
    }
    return shaded;
}

FX_AVX2 F8 Bytes8(const uint8_t *p)
{
    return __builtin_convertvector(reinterpret_cast<I8>(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)))), F8);
}

// Four chroma samples, each spread over its two columns.
FX_AVX2 F8 ChromaPairs8(const uint8_t *p)
{
    // Loads exactly four bytes, so nothing past the four blocks is read; samples a b c d become a
    // a b b c c d d.
    int32_t bits;
    std::memcpy(&bits, p, 4);
    const __m128i four = _mm_cvtsi32_si128(bits);
    return __builtin_convertvector(reinterpret_cast<I8>(_mm256_cvtepu8_epi32(_mm_unpacklo_epi8(four, four))), F8);
}

// WriteSample lane by lane.
FX_AVX2 I8 Write8(F8 value)
{
    F8 t = value + Splat(0.5f);
    // The operand order sends NaN to 0, because the comparison fails and picks the constant. The
    // half added above makes the truncating conversion round: 127.6 becomes 128.
    t = Splat(0.f) < t ? t : Splat(0.f);
    t = t < Splat(255.f) ? t : Splat(255.f);
    return __builtin_convertvector(t, I8);
}

int RasteriseSpan8(float *row, int x, int hx, float Py, const float *corners, float inv, const float *ua,
                   const float *ub, const float *uc)
    __attribute__((target("avx2")));
int RasteriseSpan8(float *row, int x, int hx, float Py, const float *corners, float inv, const float *ua,
                   const float *ub, const float *uc)
{
    const float Ax = corners[0], Ay = corners[1], Bx = corners[2], By = corners[3], Cx = corners[4], Cy = corners[5];
    const F8 lanes{0, 1, 2, 3, 4, 5, 6, 7};
    const F8 limit = Splat(-0.0001f);
    // Takes whole groups of eight up to the inclusive hx. From x = 10 to hx = 30 it does 10 to 17
    // and 18 to 25, then returns 26 for the scalar loop.
    for (; x + 7 <= hx; x += 8) {
        // The lanes' x as exact small integers, then the scalar loop's operations.
        const F8 Px = (Splat(static_cast<float>(x)) + lanes) + Splat(0.5f);
        const F8 a = ((Splat(Bx) - Px) * Splat(Cy - Py) - (Splat(Cx) - Px) * Splat(By - Py)) * Splat(inv);
        const F8 b = ((Splat(Cx) - Px) * Splat(Ay - Py) - (Splat(Ax) - Px) * Splat(Cy - Py)) * Splat(inv);
        const F8 c = Splat(1.f) - a - b;
        const I8 inside = (a >= limit) & (b >= limit) & (c >= limit);
        if (!Any(inside))
            continue;
        const F8 u = a * Splat(ua[0]) + b * Splat(ub[0]) + c * Splat(uc[0]);
        const F8 v = a * Splat(ua[1]) + b * Splat(ub[1]) + c * Splat(uc[1]);
        // Interleaved as (u, v) pairs; lanes outside the triangle leave their pair as it is.
        const __m256 lo = _mm256_unpacklo_ps(reinterpret_cast<__m256>(u), reinterpret_cast<__m256>(v));
        const __m256 hi = _mm256_unpackhi_ps(reinterpret_cast<__m256>(u), reinterpret_cast<__m256>(v));
        const __m256 m = reinterpret_cast<__m256>(inside);
        // Each mask lane is doubled because it guards two floats, u and v.
        const __m256 mlo = _mm256_unpacklo_ps(m, m), mhi = _mm256_unpackhi_ps(m, m);
        float *out = row + static_cast<ptrdiff_t>(x) * 2;
        // Unpacking works within 128-bit halves, leaving pixels 0, 1, 4, 5 in lo and 2, 3, 6, 7 in
        // hi. Joining the lower halves gives pixels 0 to 3, and the upper halves give 4 to 7.
        _mm256_maskstore_ps(out, _mm256_castps_si256(_mm256_permute2f128_ps(mlo, mhi, 0x20)), _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_maskstore_ps(out + 8, _mm256_castps_si256(_mm256_permute2f128_ps(mlo, mhi, 0x31)), _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return x;
}

// CompositeBlocks with the face shader over the chroma blocks [cx, endColumn) of chroma row cy, four
// blocks at a time; returns the first block it left for the scalar loop. Every pixel of these blocks
// lies inside the face box and the frame.
__attribute__((target("avx2"))) int CompositeFace8(const ShadeFrame &f, const I420Planes &planes, int cy, int cx, int endColumn)
{
    uint8_t *uRow = planes.uRow(cy);
    uint8_t *vRow = planes.vRow(cy);
    for (; cx + 4 <= endColumn; cx += 4) {
        // Blocks whose pixels the mesh does not cover keep every sample.
        bool mapped = false;
        for (int k = 0; k < 2 && !mapped; ++k) {
            const float *uvp = f.uvMap + (static_cast<size_t>(2 * cy + k - f.box.y0) * f.box.width() + (2 * cx - f.box.x0)) * 2;
            for (int l = 0; l < 8; ++l)
                mapped |= uvp[2 * l] >= 0;
        }
        if (!mapped)
            continue;
        // Both chroma rows are read before the loop at the end writes them, and the values serve
        // the two luma rows alike. The scaling is for limited range: luma 16 to 235 and chroma 16
        // to 240.
        const F8 un = (ChromaPairs8(uRow + cx) - Splat(128.f)) / Splat(224.f);
        const F8 vn = (ChromaPairs8(vRow + cx) - Splat(128.f)) / Splat(224.f);
        F8 U[2], V[2];
        I8 shaded[2];
        for (int k = 0; k < 2; ++k) {
            const int y = 2 * cy + k, x = 2 * cx;
            uint8_t *row = planes.yRow(y) + x;
            const F8 yy = (Bytes8(row) - Splat(16.f)) / Splat(219.f);
            Rgb8 c{yy + Splat(1.402f) * vn, yy - Splat(0.344136f) * un - Splat(0.714136f) * vn, yy + Splat(1.772f) * un};
            shaded[k] = Shade8(f, x, y, c);
            if (Any(shaded[k])) {
                // Luma is stored just for shaded lanes; the others keep their byte and skip a
                // rounding trip through RGB.
                const I8 Y = Write8((Splat(0.299f) * c.r + Splat(0.587f) * c.g + Splat(0.114f) * c.b) * Splat(219.f) + Splat(16.f));
                for (int l = 0; l < 8; ++l)
                    if (shaded[k][l])
                        row[l] = static_cast<uint8_t>(Y[l]);
            }
            // Computed for unshaded lanes too, because a block with a single shaded pixel still
            // averages the chroma of its four pixels.
            U[k] = (Splat(-0.168736f) * c.r - Splat(0.331264f) * c.g + Splat(0.5f) * c.b) * Splat(224.f) + Splat(128.f);
            V[k] = (Splat(0.5f) * c.r - Splat(0.418688f) * c.g - Splat(0.081312f) * c.b) * Splat(224.f) + Splat(128.f);
        }
        for (int j = 0; j < 4; ++j) {
            if (!(shaded[0][2 * j] | shaded[0][2 * j + 1] | shaded[1][2 * j] | shaded[1][2 * j + 1]))
                continue;
            float sumU = 0, sumV = 0;
            // Float sums depend on the order of addition, so the order top left, top right, bottom
            // left, bottom right is part of the result.
            sumU += U[0][2 * j], sumV += V[0][2 * j];
            sumU += U[0][2 * j + 1], sumV += V[0][2 * j + 1];
            sumU += U[1][2 * j], sumV += V[1][2 * j];
            sumU += U[1][2 * j + 1], sumV += V[1][2 * j + 1];
            uRow[cx + j] = WriteSample(sumU / 4.f);
            vRow[cx + j] = WriteSample(sumV / 4.f);
        }
    }
    return cx;
}

bool HaveAvx2()
{
    // The processor is asked once; initialising a local static is thread-safe.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Relaxed access is enough because the flag guards no other data and both shader versions are
// meant to give the same bits.
std::atomic<bool> faceShaderVectors{true};

} // namespace

void SetFaceShaderVectors(bool on)
{
    faceShaderVectors.store(on, std::memory_order_relaxed);
}

// Draws the parts that are on, with w as the overall strength. It returns with the frame untouched
// when the atlas is missing, too small or short of data, or when the landmarks give no usable box;
// the irises are skipped in those cases as well.
void DrawMakeup(SpriteStore &store, RenderScratch &scratch, const I420Planes &planes, const Settings &s,
                std::span<const float> landmarks, float w)
{
    // This reference keeps the atlas alive for the whole call, since the shading code works
    // through a raw pointer to it.
    const std::shared_ptr<const Core::Atlas> atlas = store.Makeup();
    if (!atlas || atlas->width < 4 || atlas->height < 4 ||
        atlas->rgb.size() < static_cast<size_t>(atlas->width) * atlas->height * 3)
        return;
    const int W = planes.width, H = planes.height;
    const std::optional<MakeupBox> found = ComputeMakeupBox(landmarks, W, H);
    if (!found)
        return;
    const MakeupBox box = *found;
    const int boxW = box.width(), boxH = box.height();

    // Must be refilled for each frame: -1 marks a pixel as uncovered, and old coordinates would
    // paint makeup where the face used to be.
    scratch.uvMap.assign(static_cast<size_t>(boxW) * boxH * 2, -1.f);
    std::vector<float> px(2 * mesh::kVertexCount);
    for (int k = 0; k < mesh::kVertexCount; ++k) {
        px[2 * k] = landmarks[2 * k] * static_cast<float>(W);
        px[2 * k + 1] = landmarks[2 * k + 1] * static_cast<float>(H);
    }
    int positive = 0, negative = 0;
    for (const auto &tri : mesh::kTriangles) {
        const float Ax = px[2 * tri[0]], Ay = px[2 * tri[0] + 1];
        const float area = (px[2 * tri[1]] - Ax) * (px[2 * tri[2] + 1] - Ay) - (px[2 * tri[1] + 1] - Ay) * (px[2 * tri[2]] - Ax);
        positive += area > 0;
        negative += area < 0;
    }
    // The majority decides which winding faces the viewer, so a mirrored face works too. With 800
    // positive and 50 negative triangles, the 50 are dropped as folded over.
    const bool front = positive > negative;
    float *uvMap = scratch.uvMap.data();
#if defined(__x86_64__)
    // Read once per call, so a switch made during a frame takes effect at the next one.
    const bool vectors = HaveAvx2() && faceShaderVectors.load(std::memory_order_relaxed);
#else
    const bool vectors = false;
#endif
    // All bands have to be finished when this returns, because the shading below reads the map
    // across the box.
    ForEachRowChunk(boxH, 16, [&](int first, int end) { RasteriseRows(px, box, front, uvMap, first, end, vectors); });

    FaceGeometry g;
    float ex[2] = {0, 0}, ey[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
        for (int idx : landmarks::kEyeContour[e]) {
            ex[e] += px[2 * idx];
            ey[e] += px[2 * idx + 1];
        }
        // The divisor has to match the number of points in an eye contour for this to be the mean.
        ex[e] /= 16;
        ey[e] /= 16;
    }
    // Starts from the eye further left in the image, so the direction between the eyes points
    // right whichever eye the landmarks list first.
    const int first = ex[1] < ex[0] ? 1 : 0;
    const float dx = ex[1 - first] - ex[first], dy = ey[1 - first] - ey[first];
    // The floor of one pixel avoids dividing by zero when the eyes coincide; the direction is then
    // shorter than unit length.
    g.eyeDistance = std::max(std::hypot(dx, dy), 1.f);
    g.dirX = dx / g.eyeDistance;
    g.dirY = dy / g.eyeDistance;
    auto dist = [&](int a, int b) { return std::hypot(px[2 * a] - px[2 * b], px[2 * a + 1] - px[2 * b + 1]); };
    // Half the larger distance between the paired brow points, held to 4 to 12 % of the eye
    // distance. With eyes 100 pixels apart, a distance of 18 gives 9, while 30 gives 15 and is cut
    // to 12.
    g.browSize = std::clamp(std::max(dist(landmarks::kBrowEdges[0][0], landmarks::kBrowEdges[0][1]),
                                     dist(landmarks::kBrowEdges[1][0], landmarks::kBrowEdges[1][1])) / 2,
                            0.04f * g.eyeDistance, 0.12f * g.eyeDistance);
    const MakeupPart &browPart = s.parts[kBrow];
    const MakeupPart &frecklePart = s.parts[kFreckles];
    const MakeupPart &shadowPart = s.parts[kShadow];
    g.browTint = {clamp01(browPart.r * 2.2f), clamp01(browPart.g * 2.2f), clamp01(browPart.b * 2.2f)};
    g.freckleTint = {clamp01(frecklePart.r * 1.45f), clamp01(frecklePart.g * 1.45f), clamp01(frecklePart.b * 1.45f)};
    g.shadowLift = 1 - Luma(shadowPart.r, shadowPart.g, shadowPart.b);

    Quadrants q;
    // These conditions must follow the channels the shaders read: a part missing here finds a zero
    // mask and silently disappears.
    q.topLeft = On(s, kLip) || On(s, kBlush) || On(s, kFlush) || s.gloss > 0;
    q.topRight = On(s, kShadow) || On(s, kLiner) || On(s, kLash);
    q.bottomLeft = On(s, kBrow);
    q.bottomRight = On(s, kContour) || On(s, kHighlight) || On(s, kFreckles);

    if (q.any()) {
        // Keeps its buffers from one frame to the next. Chunks must reach it through g.before:
        // naming the variable inside a chunk run by another thread would give that thread's own
        // copy.
        thread_local PlaneCopy before;
        if (q.bottomLeft) {
            // Taken before any pixel is written, so the brow step has the bare frame to look at
            // while neighbouring pixels are being changed. Without brows the copy is saved.
            before.Take(planes);
            g.before = &before.planes;
        }
        const BrowShape shape = BrowShapeOf(s.browShape);
        // Shades one pixel in place and returns false when it leaves the colour alone. It reads
        // shared frame data and changes just c, so chunks can use it side by side.
        auto shade = [&](int x, int y, Rgb &c) {
            if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1)
                return false;
            const float *uv = uvMap + (static_cast<size_t>(y - box.y0) * boxW + (x - box.x0)) * 2;
            // Written as a negation so that NaN counts as uncovered, like the -1 fill.
            if (!(uv[0] >= 0))
                return false;
            const Rgb zero{};
            const Rgb tl = q.topLeft ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0, 0) : zero;
            const Rgb tr = q.topRight ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0.5f, 0) : zero;
            const Rgb bl = q.bottomLeft ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0, 0.5f) : zero;
            const Rgb br = q.bottomRight ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0.5f, 0.5f) : zero;
            if (tl.r + tl.g + tl.b + tr.r + tr.g + tr.b + bl.r + bl.g + bl.b + br.r + br.g + br.b < 0.004f)
                return false;
            // A part whose mask is 0 here blends with weight 0: skipping it changes nothing.
            const bool contour = On(s, kContour) && br.r > 0, blush = On(s, kBlush) && tl.g > 0;
            const bool highlight = On(s, kHighlight) && br.g > 0, flush = On(s, kFlush) && tl.b > 0;
            const bool freckles = On(s, kFreckles) && br.b > 0;
            const float entryLuma = Luma(c.r, c.g, c.b);
            float k = w;
            if (contour || blush || highlight || flush || freckles) {
                const float Up = 0.5f - 0.1687f * c.r - 0.3313f * c.g + 0.5f * c.b;
                const float Vp = 0.5f + 0.5f * c.r - 0.4187f * c.g - 0.0813f * c.b;
                const float skin = smoothstep(0.505f, 0.545f, Vp) * (1 - smoothstep(0.665f, 0.705f, Vp)) *
                                   smoothstep(0.27f, 0.31f, Up) * (1 - smoothstep(0.5f, 0.54f, Up)) *
                                   smoothstep(0.06f, 0.18f, entryLuma);
                k = (0.25f + 0.75f * skin) * w;
            }
            // Reads c anew at each call, so a part sees the colour its predecessors left.
            auto hat = [&] { return Rgb{clamp01(c.r), clamp01(c.g), clamp01(c.b)}; };
            auto soft = [](const Rgb &base, const MakeupPart &p) {
                return Rgb{SoftLight(base.r, p.r), SoftLight(base.g, p.g), SoftLight(base.b, p.b)};
            };
            if (contour) {
                const MakeupPart &p = s.parts[kContour];
                const Rgb h = hat();
                MoveToward(c, {h.r * p.r * 1.35f, h.g * p.g * 1.35f, h.b * p.b * 1.35f}, std::min(br.r, 1.f) * p.amount * k);
            }
            if (blush) {
                const MakeupPart &p = s.parts[kBlush];
                const Rgb h = hat(), S = soft(h, p);
                MoveToward(c, {S.r + 0.35f * (p.r * h.r * 1.35f - S.r), S.g + 0.35f * (p.g * h.g * 1.35f - S.g),
                               S.b + 0.35f * (p.b * h.b * 1.35f - S.b)},
                           std::min(tl.g, 1.f) * p.amount * k);
            }
            if (highlight) {
                const MakeupPart &p = s.parts[kHighlight];
                const Rgb h = hat();
                const float hl = smoothstep(0.55f, 0.85f, Luma(h.r, h.g, h.b));
                MoveToward(c, {h.r + (1 - h.r) * p.r * 0.4f, h.g + (1 - h.g) * p.g * 0.4f, h.b + (1 - h.b) * p.b * 0.4f},
                           (1 - 0.7f * hl) * p.amount * std::min(br.g, 1.f) * k);
            }
            if (flush) {
                const MakeupPart &p = s.parts[kFlush];
                const Rgb h = hat(), S = soft(h, p);
                MoveToward(c, {S.r + 0.45f * (p.r * h.r * 1.4f - S.r), S.g + 0.45f * (p.g * h.g * 1.4f - S.g),
                               S.b + 0.45f * (p.b * h.b * 1.4f - S.b)},
                           p.amount * tl.b * k * 0.85f);
            }
            if (freckles) {
                const MakeupPart &p = s.parts[kFreckles];
                MoveToward(c, {c.r * g.freckleTint.r, c.g * g.freckleTint.g, c.b * g.freckleTint.b},
                           std::min(p.amount * 1.2f, 0.75f) * br.b * k);
            }
            if (On(s, kShadow) && tr.r > 0) {
                const MakeupPart &p = s.parts[kShadow];
                const Rgb h = hat(), S = soft(h, p);
                const float lift = g.shadowLift;
                MoveToward(c, {S.r + lift * (h.r * p.r * 1.2f - S.r), S.g + lift * (h.g * p.g * 1.2f - S.g),
                               S.b + lift * (h.b * p.b * 1.2f - S.b)},
                           p.amount * tr.r * w);
            }
            const bool lash = On(s, kLash) && tr.b > 0, liner = On(s, kLiner) && tr.g > 0;
            if (lash || liner) {
                const Rgb h = hat();
                const float lm = std::max(Luma(h.r, h.g, h.b), 0.02f);
                if (lash) {
                    const MakeupPart &p = s.parts[kLash];
                    const float f = 0.3f + 0.35f * lm;
                    MoveToward(c, {p.r * f, p.g * f, p.b * f}, std::min(p.amount * 1.3f, 1.f) * tr.b * w);
                }
                if (liner) {
                    const MakeupPart &p = s.parts[kLiner];
                    const float f = 0.92f + 0.12f * lm;
                    MoveToward(c, {p.r * f, p.g * f, p.b * f}, smoothstep(0.f, 0.4f, p.amount) * tr.g * w);
                }
            }
            if (q.bottomLeft && bl.r + bl.g + bl.b > 0)
                ShadeBrow(g, browPart, shape, x, y, c, bl.r, bl.g, bl.b, w);
            if (On(s, kLip) && tl.r > 0) {
                const MakeupPart &p = s.parts[kLip];
                const Rgb h = hat();
                const float pl = std::pow(std::max(Luma(h.r, h.g, h.b), 0.02f) / 0.55f, 0.8f);
                MoveToward(c, {clamp01(pl * p.r), clamp01(pl * p.g), clamp01(pl * p.b)}, p.amount * tl.r * w);
            }
            if (s.gloss > 0 && tl.r > 0) {
                const float add = smoothstep(0.45f, 0.8f, entryLuma) * 0.35f * tl.r * s.gloss * w;
                c.r += add;
                c.g += add;
                c.b += add;
            }
            return true;
        };
        // The box starts on even coordinates, so halving gives whole chroma blocks; c1 is
        // exclusive. A box from 98 to 204 covers blocks 49 to 101.
        const int c0 = box.x0 / 2, c1 = box.x1 / 2;
        const int r0 = box.y0 / 2, rows = boxH / 2;
        ShadeFrame frame;
        frame.atlas = atlas.get();
        frame.uvMap = uvMap;
        frame.box = box;
        frame.q = q;
        frame.s = &s;
        frame.g = &g;
        frame.shape = shape;
        frame.w = w;
        // Chunks are cut along chroma rows, each standing for two luma rows, so no two of them
        // write the same sample.
        ForEachRowChunk(rows, 8, [&](int firstRow, int endRow) {
            for (int cy = r0 + firstRow; cy < r0 + endRow; ++cy) {
                int cx = c0;
#ifdef FX_SHADE_AVX2
                // The vector code takes groups of four blocks, two full luma rows at a time, so
                // both rows must lie in the frame. Of 53 blocks it does 52 and leaves one to the
                // scalar call below.
                if (vectors && 2 * c1 <= W && 2 * cy + 1 < H)
                    cx = CompositeFace8(frame, planes, cy, c0, c1);
#endif
                CompositeBlocks(planes, cx, cy, c1, cy + 1, shade);
            }
        });
    }

    // Independent of the atlas quadrants, so it runs even if no other part is on. It comes after
    // the shading and uses the eye geometry worked out above.
    if (On(s, kIris))
        DrawIrises(planes, g, s.parts[kIris], landmarks, w);
}

} // namespace fx
