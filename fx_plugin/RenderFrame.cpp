#include "RenderFrame.h"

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
    if (smooth > 0.f || tone)
        BuildSkinMask(*scratch, planes);
    if (smooth > 0.f)
        SmoothSkin(*scratch, y, yStride, width, height, smooth, slowStep1);
    if (tone) {
        const RenderScratch &s = *scratch;
        ForEachRowBand(height, [&](int first, int end) { ApplyToneRows(s, planes, settings.whiten, settings.sharpen, first, end); });
    }

    if (!landmarks.empty() && landmarkWeight > 0.f && settings.AnyMakeup() && landmarks.size() >= kLandmarkValues)
        if (const MakeupDrawer drawer = CurrentMakeupDrawer())
            drawer(store, *scratch, planes, settings, landmarks, landmarkWeight);

    if (settings.hasFilter)
        ForEachRowBand(planes.chromaHeight(), [&](int first, int end) { ApplyColorMatrixRows(planes, settings.matrix, first, end); });

    if (!settings.stickers.empty())
        DrawStickers(store, y, yStride, u, uStride, v, vStride, width, height, settings, faces, presence, seconds);
}

} // namespace fx
