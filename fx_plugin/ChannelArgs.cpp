/*
 * Turns loosely typed channel values into checked C++ values. FindKey yields null for an absent
 * key and the readers accept null, so a lookup can go straight into a reader without a check in
 * between. ReadFloat builds on ReadNumber, as does ReadInt for doubles. ParseSpriteRequest checks
 * an image's kind, sides and byte count together, and ApplySpriteCall passes it to the store only
 * when that succeeds.
 */
#include "ChannelArgs.h"

#include <cfloat>
#include <cmath>

#include "SpriteStore.h"

namespace fx {

using engine::EncodableMap;
using engine::EncodableValue;

const EncodableMap &ArgumentMap(const EncodableValue &argument)
{
    // The result refers either into the argument or to this map, which is static because a
    // reference to a local one would dangle. Callers must not keep the result longer than the
    // argument.
    static const EncodableMap empty;
    const auto *map = argument.getIf<EncodableMap>();
    return map ? *map : empty;
}

const EncodableValue *FindKey(const EncodableMap &map, const char *key)
{
    auto it = map.find(EncodableValue(std::string(key)));
    return it == map.end() ? nullptr : &it->second;
}

std::optional<double> ReadNumber(const EncodableValue *value)
{
    if (!value)
        return std::nullopt;
    if (const auto *i = value->getIf<int32_t>())
        return static_cast<double>(*i);
    if (const auto *l = value->getIf<int64_t>())
        return static_cast<double>(*l);
    if (const auto *d = value->getIf<double>()) {
        if (!std::isfinite(*d))
            return std::nullopt;
        return *d;
    }
    return std::nullopt;
}

std::optional<float> ReadFloat(const EncodableValue *value)
{
    const auto number = ReadNumber(value);
    if (!number)
        return std::nullopt;
    const double d = *number;
    // Clamped while still a double: 1e300 becomes FLT_MAX, whereas casting a value beyond float's
    // range is undefined.
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

std::optional<int32_t> ReadInt(const EncodableValue *value)
{
    if (value) {
        // Integers are exact as they stand; going through a double would round large int64s.
        if (const auto *i = value->getIf<int32_t>())
            return *i;
        if (const auto *l = value->getIf<int64_t>())
            return *l > INT32_MAX ? INT32_MAX : (*l < INT32_MIN ? INT32_MIN : static_cast<int32_t>(*l));
    }
    const auto number = ReadNumber(value);
    if (!number)
        return std::nullopt;
    const double d = std::trunc(*number);
    // Both limits are exact as doubles, so these comparisons are too: 3e9 gives INT32_MAX, while
    // -2.9, already truncated to -2, goes on to the cast.
    if (d >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (d <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

std::string ReadString(const EncodableValue *value)
{
    if (value)
        if (const auto *s = value->getIf<std::string>())
            return *s;
    return {};
}

std::optional<SpriteRequest> ParseSpriteRequest(const EncodableValue &argument)
{
    const auto *map = argument.getIf<EncodableMap>();
    if (!map)
        return std::nullopt;
    const auto *rgba = FindKey(*map, "rgba");
    const auto *bytes = rgba ? rgba->getIf<std::vector<uint8_t>>() : nullptr;
    const auto width = ReadInt(FindKey(*map, "w"));
    const auto height = ReadInt(FindKey(*map, "h"));
    // RgbaFits stands last because its arguments dereference all three values tested before it.
    if (!bytes || !width || !height || !RgbaFits(*width, *height, bytes->size()))
        return std::nullopt;
    SpriteRequest request;
    request.id = ReadString(FindKey(*map, "id"));
    request.width = *width;
    request.height = *height;
    // Borrowed, not copied: the pointer leads into the argument's own byte list, so the request
    // must be used while the argument is alive and unchanged.
    request.rgba = bytes;
    return request;
}

bool ApplySpriteCall(SpriteStore &store, const EncodableValue &argument)
{
    const auto request = ParseSpriteRequest(argument);
    if (!request)
        return false;
    const auto &bytes = *request->rgba;
    if (request->id == "makeup") {
        if (request->width < 4 || request->height < 4)
            return false;
        store.SetMakeup(request->width, request->height, bytes.data(), bytes.size());
    } else {
        store.PutSprite(request->id, request->width, request->height, bytes.data(), bytes.size());
    }
    return true;
}

bool ParseCompareOn(const EncodableValue &argument)
{
    const auto *on = FindKey(ArgumentMap(argument), "on");
    const auto *flag = on ? on->getIf<bool>() : nullptr;
    return flag && *flag;
}

std::string ParseTrackId(const EncodableValue &argument)
{
    return ReadString(FindKey(ArgumentMap(argument), "trackId"));
}

} // namespace fx
