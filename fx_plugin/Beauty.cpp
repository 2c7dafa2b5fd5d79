#include "Beauty.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    std::array<float, 256> skinL{};  // smoothstep(0.06, 0.18, l)
    std::array<float, 256> lumaUnit{};
    std::array<float, 256> chromaUnit{};
    std::array<float, 256> whiten{};

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const float f = static_cast<float>(i) / 255.f;
            skinV[i] = smoothstep(0.505f, 0.545f, f) * (1.f - smoothstep(0.665f, 0.705f, f));
            skinU1[i] = smoothstep(0.27f, 0.31f, f);
            skinU2[i] = 1.f - smoothstep(0.5f, 0.54f, f);
            skinL[i] = smoothstep(0.06f, 0.18f, f);
            lumaUnit[i] = LumaToUnit(static_cast<float>(i));
            chromaUnit[i] = ChromaToUnit(static_cast<float>(i));
            whiten[i] = std::log(1.f + 4.f * static_cast<float>(i) / 255.f) * 255.f / 1.6094379f;
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

void BuildSkinMask(RenderScratch &scratch, const I420Planes &p)
{
    const int W = p.width, H = p.height, cw = p.chromaWidth();
    scratch.skinMask.resize(static_cast<size_t>(W) * H);
    const Tables &t = tables();
    const uint8_t *luma = scratch.lumaCopy.data();
    uint8_t *mask = scratch.skinMask.data();
    ForEachRowBand(p.chromaHeight(), [&](int first, int end) {
        for (int cy = first; cy < end; ++cy) {
            const uint8_t *u = p.uRow(cy);
            const uint8_t *v = p.vRow(cy);
            for (int cx = 0; cx < cw; ++cx) {
                const float prob = t.skinV[v[cx]] * t.skinU1[u[cx]] * t.skinU2[u[cx]];
                for (int row = 2 * cy; row < std::min(2 * cy + 2, H); ++row) {
                    const size_t at = static_cast<size_t>(row) * W;
                    for (int x = 2 * cx; x < std::min(2 * cx + 2, W); ++x)
                        mask[at + x] = WriteSample(t.skinL[luma[at + x]] * prob * 255.f);
                }
            }
        }
    });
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

void BuildSumTables(RenderScratch &scratch, int W, int H)
{
    const size_t tw = static_cast<size_t>(W) + 1;
    const size_t cells = tw * (static_cast<size_t>(H) + 1);
    scratch.sumTable.resize(cells);
    scratch.squareSumTable.resize(cells);
    uint32_t *sum = scratch.sumTable.data();
    uint64_t *sq = scratch.squareSumTable.data();
    const uint8_t *luma = scratch.lumaCopy.data();

    std::fill(sum, sum + tw, 0u);
    std::fill(sq, sq + tw, uint64_t{0});
    // Row prefixes first (rows are independent), then the running column sums in column bands.
    ForEachRowBand(H, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t *src = luma + static_cast<size_t>(y) * W;
            uint32_t *s = sum + (y + 1) * tw;
            uint64_t *q = sq + (y + 1) * tw;
            uint32_t run = 0;
            uint64_t runSq = 0;
            s[0] = 0;
            q[0] = 0;
            for (int x = 0; x < W; ++x) {
                const uint32_t l = src[x];
                run += l;
                runSq += l * l;
                s[x + 1] = run;
                q[x + 1] = runSq;
            }
        }
    });
    ForEachRowBand(static_cast<int>(tw), [&](int first, int end) {
        for (int y = 2; y <= H; ++y) {
            uint32_t *s = sum + y * tw;
            const uint32_t *sUp = s - tw;
            uint64_t *q = sq + y * tw;
            const uint64_t *qUp = q - tw;
            for (int x = first; x < end; ++x) {
                s[x] += sUp[x];
                q[x] += qUp[x];
            }
        }
    });
}

void SmoothSkin(RenderScratch &scratch, uint8_t *yPlane, int yStride, int W, int H, float s, bool slowStep1)
{
    const SmoothParams sp = SmoothSkinParams(W, H, s, slowStep1);
    BuildSumTables(scratch, W, H);
    const size_t tw = static_cast<size_t>(W) + 1;
    const uint32_t *sum = scratch.sumTable.data();
    const uint64_t *sq = scratch.squareSumTable.data();
    const uint8_t *luma = scratch.lumaCopy.data();
    const uint8_t *mask = scratch.skinMask.data();
    const int r = sp.radius;
    const float eps = sp.eps;

    ForEachRowBand(H, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const int top = std::max(y - r, 0);
            const int bottom = std::min(y + r, H - 1) + 1;
            const uint32_t *sTop = sum + top * tw, *sBottom = sum + bottom * tw;
            const uint64_t *qTop = sq + top * tw, *qBottom = sq + bottom * tw;
            const uint8_t *maskRow = mask + static_cast<size_t>(y) * W;
            const uint8_t *lumaRow = luma + static_cast<size_t>(y) * W;
            uint8_t *out = yPlane + static_cast<ptrdiff_t>(y) * yStride;
            const int rows = bottom - top;
            for (int x = 0; x < W; ++x) {
                const uint8_t m = maskRow[x];
                if (m < 3)
                    continue;
                const int left = std::max(x - r, 0);
                const int right = std::min(x + r, W - 1) + 1;
                // Unsigned differences are exact even when the running sums have wrapped.
                const uint32_t wSum = sBottom[right] - sTop[right] - sBottom[left] + sTop[left];
                const uint64_t wSq = qBottom[right] - qTop[right] - qBottom[left] + qTop[left];
                const float n = static_cast<float>((right - left) * rows);
                const float mean = static_cast<float>(wSum) / n;
                const float variance = std::max(static_cast<float>(wSq) / n - mean * mean, 0.f);
                const float y0 = lumaRow[x];
                const float filtered = mean + variance / (variance + eps) * (y0 - mean);
                const float keep = 1.f - smoothstep(10.f, 30.f, mean - y0);
                out[x] = WriteSample(y0 + keep * (filtered - y0) * s * static_cast<float>(m) / 255.f);
            }
        }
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
    for (int y = first; y < end; ++y) {
        const uint8_t *row = luma + static_cast<size_t>(y) * W;
        const uint8_t *up = y > 0 ? row - W : row;
        const uint8_t *down = y + 1 < H ? row + W : row;
        const uint8_t *maskRow = mask + static_cast<size_t>(y) * W;
        uint8_t *out = p.yRow(y);
        for (int x = 0; x < W; ++x) {
            const uint8_t c = out[x];
            const float k = static_cast<float>(maskRow[x]) / 255.f;
            float e = c;
            if (doWhiten)
                e = e + (curve[c] - e) * whiten * (0.25f + 0.75f * k) * 0.75f;
            if (doSharpen) {
                const int right = row[x + 1 < W ? x + 1 : x];
                const int left = row[x > 0 ? x - 1 : x];
                const float detail = static_cast<float>(row[x]) - static_cast<float>(right + left + down[x] + up[x]) / 4.f;
                e = e + detail * sharpen * 1.2f * (1.f - 0.7f * k);
            }
            out[x] = WriteSample(e);
        }
    }
}

void ApplyColorMatrixRows(const I420Planes &p, const std::array<float, 20> &m, int first, int end)
{
    const int W = p.width, H = p.height, cw = p.chromaWidth();
    const Tables &t = tables();
    const float o0 = m[4] / 255.f, o1 = m[9] / 255.f, o2 = m[14] / 255.f;
    for (int cy = first; cy < end; ++cy) {
        uint8_t *uRow = p.uRow(cy);
        uint8_t *vRow = p.vRow(cy);
        uint8_t *rows[2] = {p.yRow(2 * cy), 2 * cy + 1 < H ? p.yRow(2 * cy + 1) : nullptr};
        for (int cx = 0; cx < cw; ++cx) {
            const float u = t.chromaUnit[uRow[cx]];
            const float v = t.chromaUnit[vRow[cx]];
            float sr = 0.f, sg = 0.f, sb = 0.f;
            int count = 0;
            for (uint8_t *row : rows) {
                if (!row)
                    continue;
                for (int x = 2 * cx; x < std::min(2 * cx + 2, W); ++x) {
                    const Rgb c = UnitYuvToRgb(t.lumaUnit[row[x]], u, v);
                    const float r = clamp01(m[0] * c.r + m[1] * c.g + m[2] * c.b + o0);
                    const float g = clamp01(m[5] * c.r + m[6] * c.g + m[7] * c.b + o1);
                    const float b = clamp01(m[10] * c.r + m[11] * c.g + m[12] * c.b + o2);
                    row[x] = WriteSample(RgbToY(r, g, b));
                    sr += r;
                    sg += g;
                    sb += b;
                    ++count;
                }
            }
            const float n = static_cast<float>(count);
            const float ar = sr / n, ag = sg / n, ab = sb / n;
            uRow[cx] = WriteSample(RgbToU(ar, ag, ab));
            vRow[cx] = WriteSample(RgbToV(ar, ag, ab));
        }
    }
}

} // namespace fx
