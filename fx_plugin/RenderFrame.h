#pragma once
// Draws the whole look of one Settings into one I420 frame, in place, in this order: skin mask,
// smoothing, whitening and sharpening, make-up, colour matrix, stickers.
#include <cstdint>
#include <span>

#include "FaceBox.h"
#include "Settings.h"
#include "SpriteStore.h"

namespace fx {

// faces and presence serve only the stickers; seconds drives their animation. slowStep1 shrinks the
// smoothing radius, slowStep2 switches smoothing off. landmarks is empty when none are held. Frames
// under 4 x 4 are left alone. Throws on a failed allocation or band thread; the planes may then be
// partly drawn.
void RenderFrame(SpriteStore &store, uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride,
                 int width, int height, const Settings &settings, std::span<const FaceBox> faces, float presence,
                 float seconds, bool slowStep1, bool slowStep2, std::span<const float> landmarks,
                 float landmarkWeight);

} // namespace fx
