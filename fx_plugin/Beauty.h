#pragma once
// The passes of RenderFrame that need no face: skin mask, skin smoothing, whitening and sharpening (the
// tone rows) and the colour matrix. All work in place on I420 planes.
#include <array>
#include <cstdint>

#include "Color.h"
#include "SpriteStore.h"

namespace fx {

// Fills scratch.skinMask (W x H, 0..255) from scratch.lumaCopy and the chroma planes.
void BuildSkinMask(RenderScratch &scratch, const I420Planes &planes);
// The same in steps: size the mask once, then fill the luma rows of chroma rows first .. end - 1.
void PrepareSkinMask(RenderScratch &scratch, int width, int height);
void BuildSkinMaskRows(RenderScratch &scratch, const I420Planes &planes, int first, int end);

struct SmoothParams
{
    float base = 0.f;
    int radius = 1;
    float eps = 0.f;
};
SmoothParams SmoothSkinParams(int width, int height, float strength, bool slowStep1);

// Edge-preserving local-variance smoothing of the luma plane under the skin mask; needs the mask.
void SmoothSkin(RenderScratch &scratch, uint8_t *y, int yStride, int width, int height, float strength, bool slowStep1);

// Smoothing of one band's luma rows, taken in ascending order. The window sums come from column sums of
// lumaCopy that move down with the rows, so a row costs the same at every radius and no frame-sized
// table is written. Needs lumaCopy whole and the mask of each row it is given.
class SkinSmoother
{
public:
    SkinSmoother(const RenderScratch &scratch, int width, int height, float strength, const SmoothParams &params);
    // Writes row y of the output plane; out points at that row.
    void Row(uint8_t *out, int y);

private:
    const uint8_t *luma_;
    const uint8_t *mask_;
    int W_, H_;
    float s_;
    SmoothParams sp_;
    uint32_t *col_, *colSq_, *pre_, *preSq_;
    int top_ = -1, bottom_ = -1;
};

// ln(1 + 4i / 255) x 255 / ln 5: curve[0] = 0, curve[255] = 255.
const std::array<float, 256> &WhitenCurve();

// Whitening and sharpening of the luma rows first .. end - 1; needs the mask.
void ApplyToneRows(const RenderScratch &scratch, const I420Planes &planes, float whiten, float sharpen, int first, int end);

// The colour matrix over the chroma rows first .. end - 1 and their luma rows. Only the R, G, B rows'
// colour factors and offsets (on a 0..255 scale) are used.
void ApplyColorMatrixRows(const I420Planes &planes, const std::array<float, 20> &matrix, int first, int end);

} // namespace fx
