#pragma once
// Sticker drawing: sprites placed on each face or on the whole picture, still or as animated particles,
// composited into I420 with rotation, bilinear sampling and premultiplied alpha.
#include <cstdint>
#include <span>
#include <vector>

#include "Color.h"
#include "FaceBox.h"
#include "Settings.h"
#include "SpriteStore.h"

namespace fx {

struct StickerAnchor
{
    float centerX = 0.f;
    float centerY = 0.f;
    float width = 0.f;
    float height = 0.f;
    float rotation = 0.f;
};

struct StickerParticle
{
    float x = 0.f;
    float y = 0.f;
    float scale = 1.f;
    float alpha = 1.f;
    float rotation = 0.f;
    float squash = 1.f;
};

struct SpriteSample
{
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 0.f;
};

// One anchor per face box when presence is above 0.01, in the boxes' order.
std::vector<StickerAnchor> FaceAnchors(std::span<const FaceBox> faces, float presence, int width, int height);
StickerAnchor ScreenAnchor(int width, int height);

// fract(sin(12.9898 i + 78.233 k) x 43758.547)
float StickerHash(float i, float k);

std::vector<StickerParticle> AnimateSticker(const StickerEntry &entry, float seconds);

// Bilinear and premultiplied; texels outside the sprite are transparent.
SpriteSample SampleSprite(const Core::Sprite &sprite, float sx, float sy);

void DrawSprite(const I420Planes &planes, const Core::Sprite &sprite, float centerX, float centerY, float halfWidth,
                float halfHeight, float rotation, float opacity);

// One sprite copy placed on the frame: centre, half sizes in pixels, rotation and opacity.
struct PlacedSprite
{
    const Core::Sprite *sprite;
    float cx, cy, hw, hh, rotation, opacity;
};

// The copies of one frame's stickers in drawing order; holds the images so that a sprite replaced
// meanwhile stays whole until the frame is drawn.
struct StickerDraws
{
    std::vector<std::shared_ptr<const Core::Sprite>> held;
    std::vector<PlacedSprite> draws;
};

StickerDraws PlaceStickers(SpriteStore &store, int width, int height, const Settings &settings,
                           std::span<const FaceBox> faces, float presence, float seconds);
// Draws the copies over the chroma rows chromaFirst .. chromaEnd - 1 and their luma rows.
void DrawStickerRows(const I420Planes &planes, const StickerDraws &draws, int chromaFirst, int chromaEnd);

void DrawStickers(SpriteStore &store, uint8_t *y, int yStride, uint8_t *u, int uStride, uint8_t *v, int vStride,
                  int width, int height, const Settings &settings, std::span<const FaceBox> faces, float presence,
                  float seconds);

} // namespace fx
