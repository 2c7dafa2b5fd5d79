#pragma once
// The window messages the host routes, with the numbers the rest of the system knows them by.
#include <cstdint>

namespace host {

constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_FONTCHANGE = 0x001D;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_DPICHANGED = 0x02E0;
constexpr uint32_t WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
constexpr uint32_t WM_APP = 0x8000;

constexpr uint64_t makeWParam(uint16_t low, uint16_t high) { return uint64_t(low) | (uint64_t(high) << 16); }
constexpr uint16_t lowWord(uint64_t v) { return uint16_t(v & 0xffff); }
constexpr uint16_t highWord(uint64_t v) { return uint16_t((v >> 16) & 0xffff); }

// The rectangle a WM_DPICHANGED's lparam points to, in physical pixels.
struct WindowRect
{
    int32_t left, top, right, bottom;
};

} // namespace host
