/*
 * Converts received RGBA bytes into the forms the render passes read and hands them out as shared
 * references to constant images. Conversion runs before the lock is taken, so a reader waits for a
 * pointer swap at most, not for a whole image. Scratch buffers have a pool and a mutex of their
 * own; a lease keeps a plain pointer to the store, so the store must outlive it.
 */
#include "SpriteStore.h"

#include <algorithm>

#include <utility>

namespace fx {

bool RgbaFits(int64_t width, int64_t height, size_t size)
{
    if (width <= 0 || height <= 0)
        return false;
    const uint64_t pixels = size / 4;
    // Dividing avoids the overflow of width x height x 4. With 64 bytes there are 16 pixels; at
    // width 5, 16 / 5 gives 3, so height 3 fits and height 4 is refused.
    return static_cast<uint64_t>(width) <= pixels && static_cast<uint64_t>(height) <= pixels / static_cast<uint64_t>(width);
}

void SpriteStore::SetMakeup(int32_t width, int32_t height, const uint8_t *rgba, size_t size)
{
    // A refused upload leaves the previous texture in place.
    if (width <= 3 || height <= 3 || !rgba || !RgbaFits(width, height, size))
        return;
    auto atlas = std::make_shared<Core::Atlas>();
    atlas->width = width;
    atlas->height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    atlas->rgb.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        atlas->rgb[i * 3] = rgba[i * 4];
        atlas->rgb[i * 3 + 1] = rgba[i * 4 + 1];
        atlas->rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    // Most of the texture is empty: the face shader skips a read whose four texels are all zero.
    atlas->inked.assign(count, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t any = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const size_t at = (static_cast<size_t>(std::min(y + dy, height - 1)) * width + std::min(x + dx, width - 1)) * 3;
                    any |= atlas->rgb[at] | atlas->rgb[at + 1] | atlas->rgb[at + 2];
                }
            atlas->inked[static_cast<size_t>(y) * width + x] = any != 0;
        }
    std::shared_ptr<const Core::Atlas> built = std::move(atlas);
    std::lock_guard lock(mutex_);
    // built now holds the old texture. It was declared before the lock, so it is released after
    // the mutex is free.
    makeup_.swap(built);
}

void SpriteStore::PutSprite(const std::string &id, int32_t width, int32_t height, const uint8_t *rgba, size_t size)
{
    if (!rgba || !RgbaFits(width, height, size))
        return;
    auto sprite = std::make_shared<Core::Sprite>();
    sprite->width = width;
    sprite->height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    sprite->pixels.resize(count * 4);
    float *out = sprite->pixels.data();
    for (size_t i = 0; i < count; ++i) {
        const float a = rgba[i * 4 + 3] / 255.f;
        // Colour is scaled by alpha here so that a bilinear sum weighs each texel by its coverage,
        // and the colour of transparent texels does not bleed into the edges.
        out[i * 4] = rgba[i * 4] / 255.f * a;
        out[i * 4 + 1] = rgba[i * 4 + 1] / 255.f * a;
        out[i * 4 + 2] = rgba[i * 4 + 2] / 255.f * a;
        out[i * 4 + 3] = a;
    }
    std::shared_ptr<const Core::Sprite> built = std::move(sprite);
    std::lock_guard lock(mutex_);
    // A new id gets an empty slot first; a known id has its image replaced.
    auto &slot = sprites_[id];
    slot.swap(built);
    // The old image (now in built) is released after the lock.
}

bool SpriteStore::HasMakeup() const
{
    std::lock_guard lock(mutex_);
    return makeup_ != nullptr;
}

std::shared_ptr<const Core::Atlas> SpriteStore::Makeup() const
{
    std::lock_guard lock(mutex_);
    return makeup_;
}

std::shared_ptr<const Core::Sprite> SpriteStore::FindSprite(std::string_view id) const
{
    std::lock_guard lock(mutex_);
    auto it = sprites_.find(id);
    return it == sprites_.end() ? nullptr : it->second;
}

SpriteStore::ScratchLease::ScratchLease(SpriteStore &store, std::unique_ptr<RenderScratch> scratch)
    : store_(&store)
    , scratch_(std::move(scratch))
{
}

SpriteStore::ScratchLease::~ScratchLease()
{
    // A lease that was moved from has no buffers left to return.
    if (!scratch_)
        return;
    // An exception leaving a destructor would end the program, and push_back may have to allocate.
    try {
        std::lock_guard lock(store_->scratchMutex_);
        store_->scratch_.push_back(std::move(scratch_));
    } catch (...) {
        // Out of memory: the buffers are simply freed.
    }
}

SpriteStore::ScratchLease SpriteStore::LeaseScratch()
{
    std::unique_ptr<RenderScratch> scratch;
    {
        std::lock_guard lock(scratchMutex_);
        if (!scratch_.empty()) {
            // The buffers returned last go out first, with the contents of their last frame still
            // in them.
            scratch = std::move(scratch_.back());
            scratch_.pop_back();
        }
    }
    // Allocated outside the lock, when the pool had nothing to give.
    if (!scratch)
        scratch = std::make_unique<RenderScratch>();
    return ScratchLease(*this, std::move(scratch));
}

} // namespace fx
