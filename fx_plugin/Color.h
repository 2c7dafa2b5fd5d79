#pragma once
// The frame layout and colour conventions every pass of the plug-in shares: 8-bit I420 in limited range,
// each plane with its own stride, all arithmetic in 32-bit floats.
#include <cstddef>
#include <cstdint>

// Wider vectors where the processor has them. Multiply-adds are never fused (the plug-in builds with
// -ffp-contract=off), so every version gives the same bits.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define FX_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define FX_VECTOR_CLONES
#endif

namespace fx {

// One frame's three planes. Chroma is ceil(W/2) x ceil(H/2); sample (cx, cy) belongs to the 2 x 2 luma
// block whose top-left pixel is (2cx, 2cy).
struct I420Planes
{
    uint8_t *y = nullptr;
    int yStride = 0;
    uint8_t *u = nullptr;
    int uStride = 0;
    uint8_t *v = nullptr;
    int vStride = 0;
    int width = 0;
    int height = 0;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    uint8_t *yRow(int row) const { return y + static_cast<ptrdiff_t>(row) * yStride; }
    uint8_t *uRow(int row) const { return u + static_cast<ptrdiff_t>(row) * uStride; }
    uint8_t *vRow(int row) const { return v + static_cast<ptrdiff_t>(row) * vStride; }
};

struct Rgb
{
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
};

inline float clamp01(float x)
{
    x = x < 0.f ? 0.f : x;
    return x > 1.f ? 1.f : x;
}

// t * t * (3 - 2t) of a value already in 0..1.
inline float smoothstep01(float t)
{
    return t * t * (3.f - 2.f * t);
}

inline float smoothstep(float e0, float e1, float x)
{
    return smoothstep01(clamp01((x - e0) / (e1 - e0)));
}

inline float Luma(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Normalised chroma of a sample, as the I420 -> RGB formulas use it.
inline float ChromaToUnit(float c)
{
    return (c - 128.f) / 224.f;
}

inline float LumaToUnit(float y)
{
    return (y - 16.f) / 219.f;
}

// RGB from a luma value and normalised chroma (u, v from ChromaToUnit); not clamped.
inline Rgb UnitYuvToRgb(float y, float u, float v)
{
    return {y + 1.402f * v, y - 0.344136f * u - 0.714136f * v, y + 1.772f * u};
}

inline Rgb YuvToRgb(float Y, float U, float V)
{
    return UnitYuvToRgb(LumaToUnit(Y), ChromaToUnit(U), ChromaToUnit(V));
}

inline float RgbToY(float r, float g, float b)
{
    return (0.299f * r + 0.587f * g + 0.114f * b) * 219.f + 16.f;
}

inline float RgbToU(float r, float g, float b)
{
    return (-0.168736f * r - 0.331264f * g + 0.5f * b) * 224.f + 128.f;
}

inline float RgbToV(float r, float g, float b)
{
    return (0.5f * r - 0.418688f * g - 0.081312f * b) * 224.f + 128.f;
}

// Adds 0.5, truncates toward zero, clamps to 0..255. The clamp comes before the conversion so that a NaN
// (which max() turns into 0) or a huge value never reaches a float-to-int cast; branch-free so that
// loops over it vectorise.
inline uint8_t WriteSample(float value)
{
    float t = value + 0.5f;
    t = 0.f < t ? t : 0.f;
    t = t < 255.f ? t : 255.f;
    return static_cast<uint8_t>(static_cast<int>(t));
}

} // namespace fx
