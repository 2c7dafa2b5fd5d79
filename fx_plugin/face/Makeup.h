#pragma once
// Make-up laid on the face through the canonical mesh: the texture's masks are mapped onto the frame by
// the landmarks and each part blends its colour with its own formula. Brows and irises: BrowIris.h.
#include "Color.h"
#include "Settings.h"
#include "SpriteStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx {

// The make-up step of RenderFrame (see MakeupHook.h).
void DrawMakeup(SpriteStore &store, RenderScratch &scratch, const I420Planes &planes, const Settings &settings,
                std::span<const float> landmarks, float landmarkWeight);

// For tests: false makes the mesh mapping and the face shader take one pixel at a time on every
// processor (true, the default, lets them take eight where the processor can).
void SetFaceShaderVectors(bool on);

// The face's pixel rectangle [x0, x1) x [y0, y1): landmarks 0..467 with a 2 px margin, even-aligned,
// clamped to the frame. None when a side is below 8 or the landmarks are not finite.
struct MakeupBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};
std::optional<MakeupBox> ComputeMakeupBox(std::span<const float> landmarks, int width, int height);

// Bilinear read of one quadrant (offset 0 or 0.5 per axis) at face texture coordinates (u, v); 0..1.
// Inline: the face shader reads up to four quadrants per pixel.
inline Rgb SampleMakeupTexture(const Core::Atlas &atlas, float u, float v, float offsetU, float offsetV)
{
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    const float x = (clamp01(u) * 0.994f * 0.5f + offsetU + 0.0015f) * aw - 0.5f;
    const float y = (clamp01(v) * 0.994f * 0.5f + offsetV + 0.0015f) * ah - 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int x0 = std::clamp(static_cast<int>(fx0), 0, atlas.width - 2);
    const int y0 = std::clamp(static_cast<int>(fy0), 0, atlas.height - 2);
    // Four zero texels give exactly zero (the weights are never negative); most of the texture is empty.
    if (!atlas.inked.empty() && !atlas.inked[static_cast<size_t>(y0) * atlas.width + x0])
        return {};
    const uint8_t *t00 = atlas.rgb.data() + (static_cast<size_t>(y0) * atlas.width + x0) * 3;
    const uint8_t *t01 = t00 + 3;
    const uint8_t *t10 = t00 + static_cast<size_t>(atlas.width) * 3;
    const uint8_t *t11 = t10 + 3;
    const float w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy), w10 = (1 - fx) * fy, w11 = fx * fy;
#if defined(__SSE2__)
    // The three channels side by side, each with the operations of the scalar sum below. A texel is
    // read as four bytes, which the very last texel of the texture does not have.
    if (x0 + 2 != atlas.width || y0 + 2 != atlas.height) {
        auto texel = [](const uint8_t *p) {
            int32_t bits;
            std::memcpy(&bits, p, 4);
            const __m128i zero = _mm_setzero_si128();
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero));
        };
        __m128 acc = _mm_mul_ps(_mm_set1_ps(w00), texel(t00));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w01), texel(t01)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w10), texel(t10)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w11), texel(t11)));
        alignas(16) float out[4];
        _mm_store_ps(out, _mm_mul_ps(acc, _mm_set1_ps(1.f / 255.f)));
        return {out[0], out[1], out[2]};
    }
#endif
    auto ch = [&](int k) {
        return (w00 * t00[k] + w01 * t01[k] + w10 * t10[k] + w11 * t11[k]) * (1.f / 255.f);
    };
    return {ch(0), ch(1), ch(2)};
}

float SoftLight(float base, float blend);

// Runs shader(x, y, Rgb &c) -> bool over the 2 x 2 blocks of the chroma rectangle [firstColumn,
// endColumn) x [firstRow, endRow) and writes changed pixels back; a block with a changed pixel gets the
// average chroma of its pixels' new colours.
template<class Shader>
void CompositeBlocks(const I420Planes &planes, int firstColumn, int firstRow, int endColumn, int endRow, Shader &&shader)
{
    for (int cy = firstRow; cy < endRow; ++cy) {
        uint8_t *uRow = planes.uRow(cy);
        uint8_t *vRow = planes.vRow(cy);
        for (int cx = firstColumn; cx < endColumn; ++cx) {
            const float U = uRow[cx], V = vRow[cx];
            const float un = ChromaToUnit(U), vn = ChromaToUnit(V);
            float sumU = 0, sumV = 0;
            int count = 0;
            bool changed = false;
            for (int k = 0; k < 4; ++k) {
                const int x = 2 * cx + (k & 1), y = 2 * cy + (k >> 1);
                if (x >= planes.width || y >= planes.height)
                    continue;
                uint8_t &Y = planes.yRow(y)[x];
                Rgb c = UnitYuvToRgb(LumaToUnit(Y), un, vn);
                if (shader(x, y, c)) {
                    Y = WriteSample(RgbToY(c.r, c.g, c.b));
                    changed = true;
                }
                sumU += RgbToU(c.r, c.g, c.b);
                sumV += RgbToV(c.r, c.g, c.b);
                ++count;
            }
            if (changed) {
                uRow[cx] = WriteSample(sumU / static_cast<float>(count));
                vRow[cx] = WriteSample(sumV / static_cast<float>(count));
            }
        }
    }
}

} // namespace fx
