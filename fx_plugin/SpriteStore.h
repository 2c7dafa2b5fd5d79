#pragma once
// The images the application sends (sticker sprites and the make-up texture) and the render scratch
// buffers. Images are immutable once built: a newer image replaces the reference, and a pass that still
// holds the older one finishes with it. The mutex guards only the swap and the copy of a reference.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

namespace Core {

// Premultiplied RGBA floats, row by row from the top: (R x A, G x A, B x A, A), all 0..1.
struct Sprite
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> pixels;
};

// The make-up texture: RGB bytes, at least 4 x 4.
struct Atlas
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    // width x height: 1 where a bilinear read with top-left texel (x, y) meets a non-zero byte, that is
    // somewhere in texels x..x+1, y..y+1 (clamped to the texture). Empty when not built.
    std::vector<uint8_t> inked;
};

} // namespace Core

// Per-frame working memory of RenderFrame. Overwritten by every frame; only the allocations carry over.
struct RenderScratch
{
    std::vector<uint8_t> lumaCopy;        // W x H, the luma as RenderFrame found it
    std::vector<uint8_t> skinMask;        // W x H, skin likelihood 0..255
    std::vector<float> uvMap;             // 2 per face-box pixel, for the make-up pass
};

class SpriteStore
{
public:
    // Straight RGBA bytes, width x height x 4 of them; refused when fewer than that are given or when
    // a side is 3 or less. Keeps red, green and blue.
    void SetMakeup(int32_t width, int32_t height, const uint8_t *rgba, size_t size);
    // Straight RGBA bytes; refused when a side is 0 or less or fewer bytes than the size asks are given.
    void PutSprite(const std::string &id, int32_t width, int32_t height, const uint8_t *rgba, size_t size);

    bool HasMakeup() const;
    std::shared_ptr<const Core::Atlas> Makeup() const;
    std::shared_ptr<const Core::Sprite> FindSprite(std::string_view id) const;

    // Scratch buffers for one RenderFrame. Two tracks rendering at the same moment get different
    // buffers; a lease returns its buffers to the store when it ends.
    class ScratchLease
    {
    public:
        ScratchLease(SpriteStore &store, std::unique_ptr<RenderScratch> scratch);
        ScratchLease(ScratchLease &&) = default;
        ScratchLease &operator=(ScratchLease &&) = delete;
        ~ScratchLease();
        RenderScratch &operator*() const { return *scratch_; }
        RenderScratch *operator->() const { return scratch_.get(); }

    private:
        SpriteStore *store_;
        std::unique_ptr<RenderScratch> scratch_;
    };
    ScratchLease LeaseScratch();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Core::Sprite>, std::less<>> sprites_;
    std::shared_ptr<const Core::Atlas> makeup_;

    std::mutex scratchMutex_;
    std::vector<std::unique_ptr<RenderScratch>> scratch_;
};

// Whether width x height x 4 bytes fit in size, without overflow.
bool RgbaFits(int64_t width, int64_t height, size_t size);

} // namespace fx
