/*
 * Reads the channel map of one look into a Settings value and answers which work that look calls
 * for. The overload taking a value checks that it is a map and hands it to the map overload, which
 * reads each key through the small helpers above it. A missing or unusable field gets a default
 * instead of failing the look, so the three queries can rely on a complete Settings.
 */
#include "Settings.h"

#include <algorithm>

#include "ChannelArgs.h"

namespace fx {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The order must match MakeupPartIndex: ParseSettings stores the value of key i in parts[i], so
// moving a key here alone would give one part the colour of another.
const std::array<const char *, kMakeupPartCount> kMakeupPartKeys = {
    "lip", "blush", "shadow", "liner", "brow", "contour", "highlight", "lash", "flush", "freckles", "iris"};

namespace {

float clamped01(const EncodableValue *value)
{
    const auto f = ReadFloat(value);
    // 1.7 becomes 1, -0.2 becomes 0, and a missing value is 0, which leaves the effect off.
    return f ? std::clamp(*f, 0.f, 1.f) : 0.f;
}

float numberOr(const EncodableValue *value, float fallback)
{
    return ReadFloat(value).value_or(fallback);
}

// Generic lists take a number or 0 per element; float64 lists their values as they are.
template<size_t N>
bool readFloats(const EncodableValue *value, std::array<float, N> &out, bool exactLength)
{
    if (!value)
        return false;
    if (const auto *list = value->getIf<EncodableList>()) {
        if (exactLength && list->size() != N)
            return false;
        // Without exactLength a short list leaves the rest of out as it was, and extra elements
        // are ignored.
        for (size_t i = 0; i < N && i < list->size(); ++i)
            out[i] = ReadFloat(&(*list)[i]).value_or(0.f);
        return true;
    }
    if (const auto *floats = value->getIf<std::vector<double>>()) {
        if (exactLength && floats->size() != N)
            return false;
        for (size_t i = 0; i < N && i < floats->size(); ++i) {
            // Wrapped again so that both list kinds go through the same ReadFloat.
            const EncodableValue element((*floats)[i]);
            out[i] = ReadFloat(&element).value_or(0.f);
        }
        return true;
    }
    return false;
}

// Starts from zeros, so a list of three numbers gives a colour with amount 0, which AnyMakeup does
// not count.
MakeupPart readPart(const EncodableValue *value)
{
    std::array<float, 4> v{};
    readFloats(value, v, false);
    return {v[0], v[1], v[2], v[3]};
}

StickerEntry readSticker(const EncodableMap &row)
{
    StickerEntry e;
    e.img = ReadString(FindKey(row, "img"));
    e.x = numberOr(FindKey(row, "x"), 0.5f);
    e.y = numberOr(FindKey(row, "y"), 0.5f);
    e.s = numberOr(FindKey(row, "s"), 0.5f);
    // PlaceStickers divides by this to get the height, so it must stay above zero.
    e.a = std::max(numberOr(FindKey(row, "a"), 1.f), 0.05f);
    const auto *anchor = FindKey(row, "anchor");
    // A missing or different anchor means the sticker follows a face, and NeedsFace then returns
    // true.
    e.screen = anchor && ReadString(anchor) == "screen";
    e.anim = ReadString(FindKey(row, "anim"));
    e.n = std::clamp(ReadInt(FindKey(row, "n")).value_or(1), 1, 40);
    e.w = numberOr(FindKey(row, "w"), 1.f);
    e.h = numberOr(FindKey(row, "h"), 1.f);
    // AnimateSticker divides the time by this, hence the lower bound.
    e.p = std::max(numberOr(FindKey(row, "p"), 3.f), 0.2f);
    return e;
}

} // namespace

bool Settings::AnyMakeup() const
{
    return gloss > 0.f || std::any_of(parts.begin(), parts.end(), [](const MakeupPart &p) { return p.amount > 0.f; });
}

bool Settings::NeedsFace() const
{
    return AnyMakeup() || std::any_of(stickers.begin(), stickers.end(), [](const StickerEntry &e) { return !e.screen; });
}

bool Settings::IsActive() const
{
    return smooth > 0.f || whiten > 0.f || sharpen > 0.f || hasFilter || !stickers.empty() || AnyMakeup();
}

Settings ParseSettings(const EncodableMap &look)
{
    Settings s;
    s.smooth = clamped01(FindKey(look, "smooth"));
    s.whiten = clamped01(FindKey(look, "whiten"));
    s.sharpen = clamped01(FindKey(look, "sharpen"));
    // A filter needs exactly 20 numbers; any other length leaves hasFilter false.
    s.hasFilter = readFloats(FindKey(look, "filter"), s.matrix, true);
    if (!s.hasFilter)
        s.matrix.fill(0.f);
    for (int i = 0; i < kMakeupPartCount; ++i)
        s.parts[i] = readPart(FindKey(look, kMakeupPartKeys[i]));
    s.browShape = ReadInt(FindKey(look, "browShape")).value_or(0);
    s.gloss = clamped01(FindKey(look, "gloss"));
    if (const auto *stickers = FindKey(look, "stickers"))
        if (const auto *list = stickers->getIf<EncodableList>())
            for (const auto &element : *list)
                if (const auto *row = element.getIf<EncodableMap>()) {
                    StickerEntry entry = readSticker(*row);
                    // Entries without an image name are dropped. The rest keep their list order,
                    // which becomes the drawing order.
                    if (!entry.img.empty())
                        s.stickers.push_back(std::move(entry));
                }
    s.budget = numberOr(FindKey(look, "budget"), 22.f);
    return s;
}

std::optional<Settings> ParseSettings(const EncodableValue &argument)
{
    const auto *map = argument.getIf<EncodableMap>();
    if (!map)
        return std::nullopt;
    return ParseSettings(*map);
}

} // namespace fx
