#pragma once
// The make-up step of RenderFrame: face/Makeup.h's DrawMakeup unless another drawer is installed
// (null leaves the step empty). The brow and iris passes belong to the drawer, which owns the face geometry they share.
#include <span>

#include "Color.h"
#include "Settings.h"
#include "SpriteStore.h"

namespace fx {

// Called on the video thread after the beauty passes and before the colour matrix, only when the look
// has make-up, the landmark weight is above 0 and the list holds at least 956 values (478 normalised
// x, y pairs). The drawer takes the texture from the store and uses scratch.uvMap; it may band its work
// with ForEachRowBand.
using MakeupDrawer = void (*)(SpriteStore &store, RenderScratch &scratch, const I420Planes &planes,
                              const Settings &settings, std::span<const float> landmarks, float landmarkWeight);

// Installs the drawer for every later frame; null restores the empty step.
void SetMakeupDrawer(MakeupDrawer drawer);
MakeupDrawer CurrentMakeupDrawer();

constexpr size_t kLandmarkValues = 956;

} // namespace fx
