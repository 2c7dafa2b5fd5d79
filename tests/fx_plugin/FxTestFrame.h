/*
 * Holds one picture as separate Y, U and V planes without row padding, so the luma stride is w and
 * the chroma stride is cw(), and lends them to the effects code as raw pointers through planes().
 * RandomFrame fills such a picture with noise that a given seed repeats.
 */
#pragma once
// A tight I420 frame for the effects tests.
#include <cstdint>
#include <random>
#include <vector>

#include "Color.h"

namespace fxtest {

struct Frame
{
    int w = 0, h = 0;
    // u must stay declared before v, because the constructor sizes v from u.size().
    std::vector<uint8_t> y, u, v;

    Frame(int width, int height, uint8_t Y, uint8_t U, uint8_t V)
        : w(width)
        , h(height)
        , y(size_t(width) * height, Y)
        , u(size_t((width + 1) / 2) * ((height + 1) / 2), U)
        , v(u.size(), V)
    {
    }
    // Rounds up: a width of 5 has 3 chroma columns.
    int cw() const { return (w + 1) / 2; }
    int ch() const { return (h + 1) / 2; }
    uint8_t &yAt(int x, int yy) { return y[size_t(yy) * w + x]; }
    uint8_t yAt(int x, int yy) const { return y[size_t(yy) * w + x]; }
    uint8_t &uAt(int x, int yy) { return u[size_t(yy) * cw() + x]; }
    uint8_t uAt(int x, int yy) const { return u[size_t(yy) * cw() + x]; }
    uint8_t &vAt(int x, int yy) { return v[size_t(yy) * cw() + x]; }
    uint8_t vAt(int x, int yy) const { return v[size_t(yy) * cw() + x]; }
    // The pointers borrow from this Frame and hold only while it lives and its vectors are not
    // resized.
    fx::I420Planes planes() { return {y.data(), w, u.data(), cw(), v.data(), cw(), w, h}; }
};

// Noisy luma over the whole range; chroma skin-toned on about half the blocks, anything elsewhere.
inline Frame RandomFrame(int w, int h, uint32_t seed)
{
    Frame f(w, h, 0, 0, 0);
    std::mt19937 rng(seed);
    for (auto &p : f.y)
        p = uint8_t(rng() % 256);
    for (size_t i = 0; i < f.u.size(); ++i) {
        if (rng() % 2) {
            f.u[i] = uint8_t(95 + rng() % 30);
            f.v[i] = uint8_t(135 + rng() % 30);
        } else {
            f.u[i] = uint8_t(rng() % 256);
            f.v[i] = uint8_t(rng() % 256);
        }
    }
    return f;
}

} // namespace fxtest
