#pragma once
// Reading the values of the "zomly/fx" channel. A number arrives as an int32, an int64 or a double; any
// other kind counts as missing, and so does a double that is not finite. Conversions to integers saturate,
// so no value ever reaches an out-of-range cast.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChannelValue.h"

namespace fx {

// The map itself when the argument is one, else an empty map.
const engine::EncodableMap &ArgumentMap(const engine::EncodableValue &argument);

// The value of a string key, or null when absent.
const engine::EncodableValue *FindKey(const engine::EncodableMap &map, const char *key);

std::optional<double> ReadNumber(const engine::EncodableValue *value);
// The number as a float, saturated to the float range.
std::optional<float> ReadFloat(const engine::EncodableValue *value);
// The number truncated toward zero, saturated to the int32 range.
std::optional<int32_t> ReadInt(const engine::EncodableValue *value);
// The string, or "" for any other kind.
std::string ReadString(const engine::EncodableValue *value);

// A "sprite" call that may be taken: the byte list holds at least width x height x 4 bytes.
struct SpriteRequest
{
    std::string id;
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> *rgba = nullptr;
};

// None when the argument is not a map, "rgba" is not a byte list, a side is not above 0, or the bytes
// are fewer than the stated size asks (including sizes whose byte count overflows).
std::optional<SpriteRequest> ParseSpriteRequest(const engine::EncodableValue &argument);

class SpriteStore;

// The whole effect of a "sprite" call: the id "makeup" sets the make-up texture (4 x 4 at least), any
// other id (also "") stores a sticker sprite. Returns whether the image was taken; the reply is success
// either way.
bool ApplySpriteCall(SpriteStore &store, const engine::EncodableValue &argument);

// "compare": on only for "on" being exactly the boolean true.
bool ParseCompareOn(const engine::EncodableValue &argument);

// "attach" and "detach": the track id, "" when missing or not a string.
std::string ParseTrackId(const engine::EncodableValue &argument);

} // namespace fx
