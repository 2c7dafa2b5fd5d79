#pragma once
// Make-up laid on the face through the canonical mesh: the texture's masks are mapped onto the frame by
// the landmarks and each part blends its colour with its own formula. Brows and irises: BrowIris.h.
#include "Color.h"
#include "Settings.h"
#include "SpriteStore.h"

#include <optional>
#include <span>

namespace fx {

// The make-up step of RenderFrame (see MakeupHook.h).
void DrawMakeup(SpriteStore &store, RenderScratch &scratch, const I420Planes &planes, const Settings &settings,
                std::span<const float> landmarks, float landmarkWeight);

// The face's pixel rectangle [x0, x1) x [y0, y1): landmarks 0..467 with a 2 px margin, even-aligned,
// clamped to the frame. None when a side is below 8 or the landmarks are not finite.
struct MakeupBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};
std::optional<MakeupBox> ComputeMakeupBox(std::span<const float> landmarks, int width, int height);

// Bilinear read of one quadrant (offset 0 or 0.5 per axis) at face texture coordinates (u, v); 0..1.
Rgb SampleMakeupTexture(const Core::Atlas &atlas, float u, float v, float offsetU, float offsetV);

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
