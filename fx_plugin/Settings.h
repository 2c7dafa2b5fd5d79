#pragma once
// The look of one "set" call, as every render pass reads it. Built whole by ParseSettings, never changed
// afterwards, shared by reference between the channel handler and the frame processors.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChannelValue.h"

namespace fx {

struct MakeupPart
{
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float amount = 0.f;
};

// Positions of the parts in Settings::parts; the make-up pass addresses them by these.
enum MakeupPartIndex : int {
    kLip,
    kBlush,
    kShadow,
    kLiner,
    kBrow,
    kContour,
    kHighlight,
    kLash,
    kFlush,
    kFreckles,
    kIris,
    kMakeupPartCount
};

// Wire keys of the parts, in part order.
extern const std::array<const char *, kMakeupPartCount> kMakeupPartKeys;

// One placement row of the chosen sticker.
struct StickerEntry
{
    std::string img;
    float x = 0.5f;
    float y = 0.5f;
    float s = 0.5f;
    float a = 1.f;
    bool screen = false;
    std::string anim;
    int32_t n = 1;
    float w = 1.f;
    float h = 1.f;
    float p = 3.f;
};

struct Settings
{
    float smooth = 0.f;
    float whiten = 0.f;
    float sharpen = 0.f;
    bool hasFilter = false;
    std::array<float, 20> matrix{};
    std::array<MakeupPart, kMakeupPartCount> parts{};
    int32_t browShape = 0;
    float gloss = 0.f;
    std::vector<StickerEntry> stickers;
    float budget = 22.f;

    bool AnyMakeup() const;
    bool NeedsFace() const;
    bool IsActive() const;
};

// The look map of "set". Unknown keys are ignored, malformed values take their defaults.
Settings ParseSettings(const engine::EncodableMap &look);

// The argument of "set": none when it is not a map (the current settings then stay).
std::optional<Settings> ParseSettings(const engine::EncodableValue &argument);

} // namespace fx
