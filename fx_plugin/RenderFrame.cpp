#include "RenderFrame.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Beauty.h"
#include "MakeupHook.h"
#include "RowBands.h"
#include "Stickers.h"

namespace fx {

namespace {
// Chroma rows a thread takes at a time: small enough that a face or a cluster of stickers in a few rows
// spreads over all threads, large enough that the smoothing's column sums are rarely rebuilt.
constexpr int kSweepChunk = 16;
} // namespace

void RenderFrame(SpriteStore &store, uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride,
                 int width, int height, const Settings &settings, std::span<const FaceBox> faces, float presence,
                 float seconds, bool slowStep1, bool slowStep2, std::span<const float> landmarks,
                 float landmarkWeight)
{
    if (width < 4 || height < 4)
        return;
    const I420Planes planes{y, yStride, u, uStride, v, vStride, width, height};
    SpriteStore::ScratchLease scratch = store.LeaseScratch();
    RenderScratch &s = *scratch;

    const float smooth = slowStep2 ? 0.f : settings.smooth;
    const bool tone = settings.whiten > 0.f || settings.sharpen > 0.f;
    const bool beauty = smooth > 0.f || tone;
    const MakeupDrawer drawer = !landmarks.empty() && landmarkWeight > 0.f && settings.AnyMakeup() &&
                                        landmarks.size() >= kLandmarkValues
                                    ? CurrentMakeupDrawer()
                                    : nullptr;
    // Every hand-over to the band threads costs a wake-up, and a late band holds up the rest, so the
    // passes that need nothing from other bands share one sweep: per chroma row its mask, smoothing and
    // tone rows, then the colour matrix, and the stickers once the band is done. Make-up has to come
    // between the luma passes and the rest, so then the matrix and the stickers go after it.
    const bool rest = !drawer;
    const bool matrix = settings.hasFilter;
    const StickerDraws stickers = settings.stickers.empty()
                                      ? StickerDraws{}
                                      : PlaceStickers(store, width, height, settings, faces, presence, seconds);
    const bool anyStickers = !stickers.draws.empty();
    const int chromaRows = planes.chromaHeight();

    if (beauty) {
        // The smoothing windows and the sharpening read neighbours of other bands as they were.
        const size_t W = static_cast<size_t>(width);
        s.lumaCopy.resize(W * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            std::memcpy(s.lumaCopy.data() + row * W, planes.yRow(row), W);
        PrepareSkinMask(s, width, height);
    }
    const SmoothParams params = SmoothSkinParams(width, height, smooth, slowStep1);
    if (beauty || (rest && (matrix || anyStickers))) {
        ForEachRowChunk(chromaRows, kSweepChunk, [&](int first, int end) {
            std::optional<SkinSmoother> smoother;
            if (smooth > 0.f)
                smoother.emplace(s, width, height, smooth, params);
            for (int cy = first; cy < end; ++cy) {
                if (beauty) {
                    BuildSkinMaskRows(s, planes, cy, cy + 1);
                    for (int row = 2 * cy; row < std::min(2 * cy + 2, height); ++row) {
                        if (smoother)
                            smoother->Row(planes.yRow(row), row);
                        if (tone)
                            ApplyToneRows(s, planes, settings.whiten, settings.sharpen, row, row + 1);
                    }
                }
                if (rest && matrix)
                    ApplyColorMatrixRows(planes, settings.matrix, cy, cy + 1);
            }
            if (rest && anyStickers)
                DrawStickerRows(planes, stickers, first, end);
        });
    }

    if (drawer) {
        drawer(store, s, planes, settings, landmarks, landmarkWeight);
        if (matrix || anyStickers)
            ForEachRowChunk(chromaRows, kSweepChunk, [&](int first, int end) {
                if (matrix)
                    ApplyColorMatrixRows(planes, settings.matrix, first, end);
                if (anyStickers)
                    DrawStickerRows(planes, stickers, first, end);
            });
    }
}

} // namespace fx
