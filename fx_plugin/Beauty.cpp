#include "Beauty.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RowBands.h"

namespace fx {

namespace {

// Per-byte parts of the formulas, computed with the very same float operations so that a lookup gives
// the bits the formula would.
struct Tables
{
    std::array<float, 256> skinV{};  // smoothstep(0.505, 0.545, q) x (1 - smoothstep(0.665, 0.705, q))
    std::array<float, 256> skinU1{}; // smoothstep(0.27, 0.31, p)
    std::array<float, 256> skinU2{}; // 1 - smoothstep(0.5, 0.54, p)
    std::array<float, 256> whiten{};

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const float f = static_cast<float>(i) / 255.f;
            skinV[i] = smoothstep(0.505f, 0.545f, f) * (1.f - smoothstep(0.665f, 0.705f, f));
            skinU1[i] = smoothstep(0.27f, 0.31f, f);
            skinU2[i] = 1.f - smoothstep(0.5f, 0.54f, f);
            whiten[i] = std::log(1.f + 4.f * static_cast<float>(i) / 255.f) * 255.f / 1.6094379f;
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

// Row buffers of the band running on this thread; they grow to the widest frame and stay.
float *bandRow(size_t slot, size_t size)
{
    thread_local std::vector<float> rows[8];
    if (rows[slot].size() < size)
        rows[slot].resize(size);
    return rows[slot].data();
}

uint32_t *bandCounts(size_t slot, size_t size)
{
    thread_local std::vector<uint32_t> rows[4];
    if (rows[slot].size() < size)
        rows[slot].resize(size);
    return rows[slot].data();
}


// Row kernels: plain restrict pointers and values only, so that the compiler vectorises them (a byte
// store may alias anything reached through a reference).
// Pixels a row kernel looks at together before it decides to skip them.
constexpr int kSkipBlock = 32;

FX_VECTOR_CLONES
void skinRow(const uint8_t *__restrict luma, const float *__restrict prob, uint8_t *__restrict out, int W)
{
    for (int x = 0; x < W; ++x)
        out[x] = WriteSample(smoothstep(0.06f, 0.18f, static_cast<float>(luma[x]) / 255.f) * prob[x] * 255.f);
}

struct MatrixCoef
{
    float m0, m1, m2, m5, m6, m7, m10, m11, m12, o0, o1, o2;
};

FX_VECTOR_CLONES
void colorRow(uint8_t *__restrict row, const float *__restrict ux, const float *__restrict vx, float *__restrict rr,
              float *__restrict gg, float *__restrict bb, int W, const MatrixCoef c)
{
    for (int x = 0; x < W; ++x) {
        const float yy = LumaToUnit(row[x]);
        const float R = yy + 1.402f * vx[x];
        const float G = yy - 0.344136f * ux[x] - 0.714136f * vx[x];
        const float B = yy + 1.772f * ux[x];
        const float r = clamp01(c.m0 * R + c.m1 * G + c.m2 * B + c.o0);
        const float g = clamp01(c.m5 * R + c.m6 * G + c.m7 * B + c.o1);
        const float b = clamp01(c.m10 * R + c.m11 * G + c.m12 * B + c.o2);
        row[x] = WriteSample(RgbToY(r, g, b));
        rr[x] = r;
        gg[x] = g;
        bb[x] = b;
    }
}

// One smoothed sample from its window sums; the window of at most 129 x 129 pixels keeps both sums
// below 2^31, so they convert as signed integers.
inline uint8_t smoothPixel(uint32_t wSum, uint32_t wSq, float n, uint8_t lumaValue, uint8_t m, float eps, float s,
                           uint8_t current)
{
    const float mean = static_cast<float>(static_cast<int32_t>(wSum)) / n;
    const float variance = std::max(static_cast<float>(static_cast<int32_t>(wSq)) / n - mean * mean, 0.f);
    const float y0 = lumaValue;
    const float filtered = mean + variance / (variance + eps) * (y0 - mean);
    const float keep = 1.f - smoothstep(10.f, 30.f, mean - y0);
    const uint8_t smoothed = WriteSample(y0 + keep * (filtered - y0) * s * static_cast<float>(m) / 255.f);
    return m >= 3 ? smoothed : current;
}

// Window sums come from differences of running prefixes; unsigned differences are exact even when a
// prefix has wrapped, and every window sum stays below 2^31.
FX_VECTOR_CLONES
void smoothRow(const uint32_t *__restrict pre, const uint32_t *__restrict preSq, const uint8_t *__restrict luma,
               const uint8_t *__restrict mask, uint8_t *__restrict out, int from, int to, int r, float n, float eps, float s)
{
    int x = from;
    // A pixel whose mask is below 3 keeps its value: blocks without skin are passed over.
    for (; x + kSkipBlock <= to; x += kSkipBlock) {
        uint8_t top = 0;
        for (int k = x; k < x + kSkipBlock; ++k)
            top = mask[k] > top ? mask[k] : top;
        if (top < 3)
            continue;
        for (int k = x; k < x + kSkipBlock; ++k) {
            const int left = k - r, right = k + r + 1;
            out[k] = smoothPixel(pre[right] - pre[left], preSq[right] - preSq[left], n, luma[k], mask[k], eps, s, out[k]);
        }
    }
    for (; x < to; ++x) {
        const int left = x - r, right = x + r + 1;
        out[x] = smoothPixel(pre[right] - pre[left], preSq[right] - preSq[left], n, luma[x], mask[x], eps, s, out[x]);
    }
}

FX_VECTOR_CLONES
void addRow(uint32_t *__restrict col, uint32_t *__restrict colSq, const uint8_t *__restrict row, int W)
{
    for (int x = 0; x < W; ++x) {
        const uint32_t l = row[x];
        col[x] += l;
        colSq[x] += l * l;
    }
}

FX_VECTOR_CLONES
void subtractRow(uint32_t *__restrict col, uint32_t *__restrict colSq, const uint8_t *__restrict row, int W)
{
    for (int x = 0; x < W; ++x) {
        const uint32_t l = row[x];
        col[x] -= l;
        colSq[x] -= l * l;
    }
}

void prefixRow(const uint32_t *__restrict col, const uint32_t *__restrict colSq, uint32_t *__restrict pre,
               uint32_t *__restrict preSq, int W)
{
    uint32_t run = 0, runSq = 0;
    pre[0] = 0;
    preSq[0] = 0;
    int x = 0;
#if defined(__SSE2__)
    // Four at a time: each lane adds the lanes before it, then the running total. Sums modulo 2^32 do
    // not depend on the order of the additions.
    __m128i carry = _mm_setzero_si128(), carrySq = _mm_setzero_si128();
    for (; x + 4 <= W; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(col + x));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colSq + x));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        q = _mm_add_epi32(q, _mm_slli_si128(q, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        q = _mm_add_epi32(q, _mm_slli_si128(q, 8));
        v = _mm_add_epi32(v, carry);
        q = _mm_add_epi32(q, carrySq);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pre + x + 1), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(preSq + x + 1), q);
        carry = _mm_shuffle_epi32(v, 0xFF);
        carrySq = _mm_shuffle_epi32(q, 0xFF);
    }
    run = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
    runSq = static_cast<uint32_t>(_mm_cvtsi128_si32(carrySq));
#endif
    for (; x < W; ++x) {
        run += col[x];
        runSq += colSq[x];
        pre[x + 1] = run;
        preSq[x + 1] = runSq;
    }
}

// Sixteen mask bytes all below 3.
inline bool noSkin16(const uint8_t *p)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(2)), _mm_setzero_si128())) == 0xFFFF;
#else
    for (int k = 0; k < 16; ++k)
        if (p[k] >= 3)
            return false;
    return true;
#endif
}

// The first and the last column whose mask reaches 3; false when none does.
bool skinSpan(const uint8_t *mask, int W, int &first, int &last)
{
    first = 0;
    while (first + 16 <= W && noSkin16(mask + first))
        first += 16;
    while (first < W && mask[first] < 3)
        ++first;
    if (first == W)
        return false;
    last = W - 1;
    while (last - 16 >= first && noSkin16(mask + last - 15))
        last -= 16;
    while (mask[last] < 3)
        --last;
    return true;
}

FX_VECTOR_CLONES
void blockRow(const float *__restrict r0, const float *__restrict g0, const float *__restrict b0, const float *__restrict r1,
              const float *__restrict g1, const float *__restrict b1, uint8_t *__restrict u, uint8_t *__restrict v, int blocks)
{
    for (int cx = 0; cx < blocks; ++cx) {
        const int x = 2 * cx;
        const float ar = (r0[x] + r0[x + 1] + r1[x] + r1[x + 1]) / 4.f;
        const float ag = (g0[x] + g0[x + 1] + g1[x] + g1[x + 1]) / 4.f;
        const float ab = (b0[x] + b0[x + 1] + b1[x] + b1[x + 1]) / 4.f;
        u[cx] = WriteSample(RgbToU(ar, ag, ab));
        v[cx] = WriteSample(RgbToV(ar, ag, ab));
    }
}

FX_VECTOR_CLONES
void toneRow(uint8_t *__restrict out, const float *__restrict curve, const float *__restrict detail,
             const uint8_t *__restrict mask, int W, float whiten, float sharpen, bool doWhiten, bool doSharpen)
{
    if (doWhiten && doSharpen) {
        for (int x = 0; x < W; ++x) {
            const float c = out[x];
            const float k = static_cast<float>(mask[x]) / 255.f;
            float v = c + (curve[x] - c) * whiten * (0.25f + 0.75f * k) * 0.75f;
            v = v + detail[x] * sharpen * 1.2f * (1.f - 0.7f * k);
            out[x] = WriteSample(v);
        }
    } else if (doWhiten) {
        for (int x = 0; x < W; ++x) {
            const float c = out[x];
            const float k = static_cast<float>(mask[x]) / 255.f;
            out[x] = WriteSample(c + (curve[x] - c) * whiten * (0.25f + 0.75f * k) * 0.75f);
        }
    } else if (doSharpen) {
        for (int x = 0; x < W; ++x) {
            const float c = out[x];
            const float k = static_cast<float>(mask[x]) / 255.f;
            out[x] = WriteSample(c + detail[x] * sharpen * 1.2f * (1.f - 0.7f * k));
        }
    }
}

FX_VECTOR_CLONES
void curveRow(const uint8_t *__restrict luma, const float *__restrict curve, float *__restrict out, int W)
{
    for (int x = 0; x < W; ++x)
        out[x] = curve[luma[x]];
}

// The sharpening's detail of the columns 1 .. W - 2, whose four neighbours are all inside the row.
FX_VECTOR_CLONES
void detailRow(const uint8_t *__restrict row, const uint8_t *__restrict up, const uint8_t *__restrict down,
               float *__restrict detail, int W)
{
    for (int x = 1; x < W - 1; ++x)
        detail[x] = static_cast<float>(row[x]) - static_cast<float>(row[x + 1] + row[x - 1] + down[x] + up[x]) / 4.f;
}

} // namespace

void PrepareSkinMask(RenderScratch &scratch, int width, int height)
{
    scratch.skinMask.resize(static_cast<size_t>(width) * height);
}

void BuildSkinMaskRows(RenderScratch &scratch, const I420Planes &p, int first, int end)
{
    const int W = p.width, H = p.height, cw = p.chromaWidth();
    const Tables &t = tables();
    const uint8_t *luma = scratch.lumaCopy.data();
    uint8_t *mask = scratch.skinMask.data();
    float *prob = bandRow(0, static_cast<size_t>(cw) * 2);
    for (int cy = first; cy < end; ++cy) {
        const uint8_t *u = p.uRow(cy);
        const uint8_t *v = p.vRow(cy);
        // The chroma factor once per sample, spread over the block's two columns.
        for (int cx = 0; cx < cw; ++cx) {
            const float q = t.skinV[v[cx]] * t.skinU1[u[cx]] * t.skinU2[u[cx]];
            prob[2 * cx] = q;
            prob[2 * cx + 1] = q;
        }
        for (int row = 2 * cy; row < std::min(2 * cy + 2, H); ++row)
            skinRow(luma + static_cast<size_t>(row) * W, prob, mask + static_cast<size_t>(row) * W, W);
    }
}

void BuildSkinMask(RenderScratch &scratch, const I420Planes &p)
{
    PrepareSkinMask(scratch, p.width, p.height);
    ForEachRowBand(p.chromaHeight(), [&](int first, int end) { BuildSkinMaskRows(scratch, p, first, end); });
}

SmoothParams SmoothSkinParams(int width, int height, float strength, bool slowStep1)
{
    SmoothParams sp;
    sp.base = std::clamp(static_cast<float>(std::min(width, height)) * 0.006f, 2.f, 8.f);
    const float r = (strength * 0.6f + 0.75f) * sp.base * (slowStep1 ? 0.6f : 1.f) + 0.5f;
    // Strength is 0..1, so the radius stays small; the bounds only keep odd input away from the cast.
    sp.radius = r >= 1.f ? static_cast<int>(std::min(r, 64.f)) : 1;
    const float e = 9.f * strength + 4.f;
    sp.eps = e * e;
    return sp;
}

SkinSmoother::SkinSmoother(const RenderScratch &scratch, int W, int H, float strength, const SmoothParams &params)
    : luma_(scratch.lumaCopy.data())
    , mask_(scratch.skinMask.data())
    , W_(W)
    , H_(H)
    , s_(strength)
    , sp_(params)
{
    const size_t n = static_cast<size_t>(W) + 1;
    col_ = bandCounts(0, n);
    colSq_ = bandCounts(1, n);
    pre_ = bandCounts(2, n);
    preSq_ = bandCounts(3, n);
}

void SkinSmoother::Row(uint8_t *out, int y)
{
    const int r = sp_.radius, W = W_;
    const int top = std::max(y - r, 0);
    const int bottom = std::min(y + r, H_ - 1) + 1;
    if (top_ < 0 || top < top_ || bottom < bottom_ || top >= bottom_) {
        std::fill(col_, col_ + W, 0u);
        std::fill(colSq_, colSq_ + W, 0u);
        top_ = bottom_ = top;
    }
    while (bottom_ < bottom)
        addRow(col_, colSq_, luma_ + static_cast<size_t>(bottom_++) * W, W);
    while (top_ < top)
        subtractRow(col_, colSq_, luma_ + static_cast<size_t>(top_++) * W, W);

    const uint8_t *maskRow = mask_ + static_cast<size_t>(y) * W;
    int first, last;
    if (!skinSpan(maskRow, W, first, last))
        return;
    // Only pixels first .. last change, and their windows lie in the columns lo .. hi - 1; prefixes
    // started at lo give the same window sums (the differences modulo 2^32 do not depend on the start).
    const int lo = std::max(first - r, 0), hi = std::min(last + r + 1, W);
    prefixRow(col_ + lo, colSq_ + lo, pre_ + lo, preSq_ + lo, hi - lo);
    const uint8_t *lumaRow = luma_ + static_cast<size_t>(y) * W;
    const int rows = bottom - top;
    const float eps = sp_.eps, s = s_;
    // Columns whose window lies wholly inside the frame take the vector kernel.
    const int inFirst = std::min(r, W), inEnd = std::max(W - r, inFirst);
    auto edge = [&](int x) {
        const uint8_t m = maskRow[x];
        if (m < 3)
            return;
        const int left = std::max(x - r, 0);
        const int right = std::min(x + r, W - 1) + 1;
        out[x] = smoothPixel(pre_[right] - pre_[left], preSq_[right] - preSq_[left],
                             static_cast<float>((right - left) * rows), lumaRow[x], m, eps, s, out[x]);
    };
    for (int x = first; x < std::min(inFirst, last + 1); ++x)
        edge(x);
    const int from = std::max(inFirst, first), to = std::min(inEnd, last + 1);
    if (from < to)
        smoothRow(pre_, preSq_, lumaRow, maskRow, out, from, to, r, static_cast<float>((2 * r + 1) * rows), eps, s);
    for (int x = std::max(inEnd, first); x <= last; ++x)
        edge(x);
}

void SmoothSkin(RenderScratch &scratch, uint8_t *yPlane, int yStride, int W, int H, float s, bool slowStep1)
{
    const SmoothParams sp = SmoothSkinParams(W, H, s, slowStep1);
    ForEachRowBand(H, [&](int first, int end) {
        SkinSmoother smoother(scratch, W, H, s, sp);
        for (int y = first; y < end; ++y)
            smoother.Row(yPlane + static_cast<ptrdiff_t>(y) * yStride, y);
    });
}

const std::array<float, 256> &WhitenCurve()
{
    return tables().whiten;
}

void ApplyToneRows(const RenderScratch &scratch, const I420Planes &p, float whiten, float sharpen, int first, int end)
{
    const int W = p.width, H = p.height;
    const float *curve = tables().whiten.data();
    const uint8_t *luma = scratch.lumaCopy.data();
    const uint8_t *mask = scratch.skinMask.data();
    const bool doWhiten = whiten > 0.f;
    const bool doSharpen = sharpen > 0.f;
    float *e = bandRow(1, W);
    float *detail = bandRow(2, W);
    for (int y = first; y < end; ++y) {
        const uint8_t *row = luma + static_cast<size_t>(y) * W;
        const uint8_t *up = y > 0 ? row - W : row;
        const uint8_t *down = y + 1 < H ? row + W : row;
        const uint8_t *maskRow = mask + static_cast<size_t>(y) * W;
        uint8_t *out = p.yRow(y);
        // The curve lookup is a gather; the arithmetic below runs in straight vectorisable loops.
        if (doWhiten)
            curveRow(out, curve, e, W);
        if (doSharpen) {
            // A neighbour beyond the edge is the edge pixel itself.
            auto neighbours = [&](int x, int right, int left) { return right + left + down[x] + up[x]; };
            detail[0] = static_cast<float>(row[0]) - static_cast<float>(neighbours(0, row[W > 1 ? 1 : 0], row[0])) / 4.f;
            detailRow(row, up, down, detail, W);
            if (W > 1)
                detail[W - 1] = static_cast<float>(row[W - 1]) -
                                static_cast<float>(neighbours(W - 1, row[W - 1], row[W - 2])) / 4.f;
        }
        toneRow(out, e, detail, maskRow, W, whiten, sharpen, doWhiten, doSharpen);
    }
}

void ApplyColorMatrixRows(const I420Planes &p, const std::array<float, 20> &m, int first, int end)
{
    const int W = p.width, H = p.height, cw = p.chromaWidth();
    const size_t span = static_cast<size_t>(cw) * 2; // W rounded up to even
    const MatrixCoef coef{m[0], m[1], m[2], m[5], m[6], m[7], m[10], m[11], m[12], m[4] / 255.f, m[9] / 255.f, m[14] / 255.f};
    float *uu = bandRow(1, span);
    float *vv = bandRow(2, span);
    float *out[2][3] = {{bandRow(3, span), bandRow(4, span), bandRow(5, span)},
                        {bandRow(6, span), bandRow(7, span), bandRow(0, span)}};
    for (int cy = first; cy < end; ++cy) {
        uint8_t *uRow = p.uRow(cy);
        uint8_t *vRow = p.vRow(cy);
        for (int cx = 0; cx < cw; ++cx) {
            const float u = ChromaToUnit(uRow[cx]), v = ChromaToUnit(vRow[cx]);
            uu[2 * cx] = uu[2 * cx + 1] = u;
            vv[2 * cx] = vv[2 * cx + 1] = v;
        }
        const int rows = 2 * cy + 1 < H ? 2 : 1;
        for (int k = 0; k < rows; ++k)
            colorRow(p.yRow(2 * cy + k), uu, vv, out[k][0], out[k][1], out[k][2], W, coef);
        // Blocks of four pixels take the fast row kernel; a last odd column or a last single row the
        // general path. Averages add the pixels in order: top-left, top-right, bottom-left, bottom-right.
        const int full = rows == 2 ? W / 2 : 0;
        if (full > 0)
            blockRow(out[0][0], out[0][1], out[0][2], out[1][0], out[1][1], out[1][2], uRow, vRow, full);
        for (int cx = full; cx < cw; ++cx) {
            const int x = 2 * cx;
            const bool two = x + 1 < W;
            float sr = out[0][0][x], sg = out[0][1][x], sb = out[0][2][x];
            if (two)
                sr += out[0][0][x + 1], sg += out[0][1][x + 1], sb += out[0][2][x + 1];
            if (rows == 2) {
                sr += out[1][0][x], sg += out[1][1][x], sb += out[1][2][x];
                if (two)
                    sr += out[1][0][x + 1], sg += out[1][1][x + 1], sb += out[1][2][x + 1];
            }
            const float n = static_cast<float>((two ? 2 : 1) * rows);
            const float ar = sr / n, ag = sg / n, ab = sb / n;
            uRow[cx] = WriteSample(RgbToU(ar, ag, ab));
            vRow[cx] = WriteSample(RgbToV(ar, ag, ab));
        }
    }
}

} // namespace fx
