#pragma once
// The look the effects benchmarks draw, and the sprites it names.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "Settings.h"
#include "SpriteStore.h"

namespace benchfx {

// CPU time of every thread of the process: the work a frame costs whatever else the machine runs.
inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void addSprite(fx::SpriteStore &store, const char *id, int size)
{
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - size / 2.f, y + 0.5f - size / 2.f) / (size / 2.f);
            uint8_t *p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = 250, p[1] = uint8_t(180 + x % 60), p[2] = 40, p[3] = uint8_t(d < 1.f ? 255 * (1.f - d * d) : 0);
        }
    store.PutSprite(id, size, size, rgba.data(), rgba.size());
}

// Smoothing, whitening, sharpening, a sepia matrix and two animated screen stickers ("heart", "star").
inline fx::Settings benchSettings()
{
    fx::Settings s;
    s.smooth = 0.8f;
    s.whiten = 0.5f;
    s.sharpen = 0.4f;
    s.hasFilter = true;
    s.matrix = {0.393f, 0.769f, 0.189f, 0, 10, 0.349f, 0.686f, 0.168f, 0, 5, 0.272f, 0.534f, 0.131f, 0, 0, 0, 0, 0, 1, 0};
    fx::StickerEntry hearts;
    hearts.img = "heart";
    hearts.anim = "rise";
    hearts.screen = true;
    hearts.n = 14;
    hearts.s = 0.06f;
    hearts.w = 0.8f;
    hearts.h = 0.8f;
    fx::StickerEntry stars = hearts;
    stars.img = "star";
    stars.anim = "orbit";
    stars.n = 8;
    stars.s = 0.08f;
    s.stickers = {hearts, stars};
    return s;
}

} // namespace benchfx
