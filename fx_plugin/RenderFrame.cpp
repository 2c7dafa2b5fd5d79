#include "RenderFrame.h"

#include <algorithm>
#include <cstring>

#include "Beauty.h"
#include "MakeupHook.h"
#include "RowBands.h"
#include "Stickers.h"

namespace fx {

void RenderFrame(SpriteStore &store, uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride,
                 int width, int height, const Settings &settings, std::span<const FaceBox> faces, float presence,
                 float seconds, bool slowStep1, bool slowStep2, std::span<const float> landmarks,
                 float landmarkWeight)
{
    if (width < 4 || height < 4)
        return;
    const I420Planes planes{y, yStride, u, uStride, v, vStride, width, height};
    SpriteStore::ScratchLease scratch = store.LeaseScratch();

    const size_t W = static_cast<size_t>(width);
    scratch->lumaCopy.resize(W * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(scratch->lumaCopy.data() + row * W, planes.yRow(row), W);

    const float smooth = slowStep2 ? 0.f : settings.smooth;
    const bool tone = settings.whiten > 0.f || settings.sharpen > 0.f;
    const MakeupDrawer drawer = !landmarks.empty() && landmarkWeight > 0.f && settings.AnyMakeup() &&
                                        landmarks.size() >= kLandmarkValues
                                    ? CurrentMakeupDrawer()
                                    : nullptr;
    // Every hand-over to the band threads costs a wake-up, so passes that need nothing from other bands
    // share one sweep over the chroma rows (each with its two luma rows). The colour matrix joins the
    // luma passes unless make-up has to come between them.
    const bool matrixWithLuma = settings.hasFilter && !drawer;
    const int chromaRows = planes.chromaHeight();
    RenderScratch &s = *scratch;

    if (smooth > 0.f || tone) {
        PrepareSkinMask(s, width, height);
        if (smooth > 0.f)
            PrepareSumTables(s, width, height);
        ForEachRowBand(chromaRows, [&](int first, int end) {
            BuildSkinMaskRows(s, planes, first, end);
            if (smooth > 0.f)
                BuildSumRowPrefixes(s, width, 2 * first, std::min(2 * end, height));
        });
        if (smooth > 0.f)
            ForEachRowBand(width + 1, [&](int first, int end) { AccumulateSumColumns(s, width, height, first, end); });
    }
    if (smooth > 0.f || tone || matrixWithLuma) {
        const SmoothParams params = SmoothSkinParams(width, height, smooth, slowStep1);
        ForEachRowBand(chromaRows, [&](int first, int end) {
            const int rowFirst = 2 * first, rowEnd = std::min(2 * end, height);
            if (smooth > 0.f)
                SmoothSkinRows(s, y, yStride, width, height, smooth, params, rowFirst, rowEnd);
            if (tone)
                ApplyToneRows(s, planes, settings.whiten, settings.sharpen, rowFirst, rowEnd);
            if (matrixWithLuma)
                ApplyColorMatrixRows(planes, settings.matrix, first, end);
        });
    }

    if (drawer)
        drawer(store, s, planes, settings, landmarks, landmarkWeight);

    if (settings.hasFilter && !matrixWithLuma)
        ForEachRowBand(chromaRows, [&](int first, int end) { ApplyColorMatrixRows(planes, settings.matrix, first, end); });

    if (!settings.stickers.empty())
        DrawStickers(store, y, yStride, u, uStride, v, vStride, width, height, settings, faces, presence, seconds);
}

} // namespace fx
