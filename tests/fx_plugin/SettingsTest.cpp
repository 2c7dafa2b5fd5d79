// The "zomly/fx" channel values: the look of "set", the sprite, compare and track arguments, and a fuzz
// run of the decoder over random values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "ChannelArgs.h"
#include "RenderFrame.h"
#include "Settings.h"
#include "SpriteStore.h"

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace fx;

namespace {

// Goes through std::string so that the stored kind is text, as the decoder's keys are, whatever a
// raw char pointer would convert to.
EncodableValue S(const char *s)
{
    return EncodableValue(std::string(s));
}

// Takes a map, so the ParseSettings form that gives plain Settings is used. The form that takes
// any value gives an optional instead, and is exercised in ArgumentsThatAreNotMaps.
Settings parse(EncodableMap look)
{
    return ParseSettings(look);
}

// Makes a list of separately typed values, as opposed to a typed vector such as
// std::vector<double>. The decoder treats the two kinds by different rules, which FilterMatrix
// relies on.
EncodableList numbers(int count, double value)
{
    return EncodableList(count, EncodableValue(value));
}

} // namespace

// Each row sends one value through a one-key map. Numbers are clamped to 0..1, while anything that
// is not a finite number falls back to 0, the value of an absent key.
TEST(Settings, ClampedAndPlainNumbers)
{
    struct Case
    {
        EncodableValue value;
        float smooth;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity must give 0 and not 1: it is dropped as not finite before any clamping, unlike 1.7,
    // which clamps to 1. The text "0.5" is not parsed and true does not count as 1.
    const Case cases[] = {{1.7, 1.f},
                          {-0.2, 0.f},
                          {S("0.5"), 0.f},
                          {int32_t(1), 1.f},
                          {int64_t(-3), 0.f},
                          {0.25, 0.25f},
                          {true, 0.f},
                          {std::numeric_limits<double>::quiet_NaN(), 0.f},
                          {inf, 0.f}};
    for (const auto &c : cases)
        EXPECT_EQ(parse({{S("smooth"), c.value}}).smooth, c.smooth);

    // 22 is the value of an absent budget, and the -inf case below must come back to it as well.
    EXPECT_EQ(parse({}).budget, 22.f);
    EXPECT_EQ(parse({{S("budget"), int32_t(5)}}).budget, 5.f);
    EXPECT_EQ(parse({{S("budget"), -inf}}).budget, 22.f);
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2; rounding down would give
    // -3.
    EXPECT_EQ(parse({{S("browShape"), 2.9}}).browShape, 2);
    EXPECT_EQ(parse({{S("browShape"), int32_t(7)}}).browShape, 7);
    EXPECT_EQ(parse({{S("browShape"), -2.9}}).browShape, -2);
    // Out of range or not finite: saturated or absent, never an undefined cast.
    EXPECT_EQ(parse({{S("browShape"), 1e300}}).browShape, INT32_MAX);
    // The low 32 bits of 2^40 are all zero, so a plain narrowing cast would give 0 here.
    // Saturation gives INT32_MAX.
    EXPECT_EQ(parse({{S("browShape"), int64_t(1) << 40}}).browShape, INT32_MAX);
    // NaN has no nearest integer to saturate to, so it counts as absent.
    EXPECT_EQ(parse({{S("browShape"), std::numeric_limits<double>::quiet_NaN()}}).browShape, 0);
    EXPECT_EQ(parse({{S("gloss"), 3.0}}).gloss, 1.f);
    // The budget has no upper limit of 1, but it must stay finite: 1e300 becomes the largest float
    // and not infinity. The fuzz run checks the same rule.
    EXPECT_EQ(parse({{S("budget"), 1e300}}).budget, std::numeric_limits<float>::max());
}

// A filter is taken only as exactly 20 entries, either in a list of values or in a vector of
// doubles. A bad entry inside an accepted filter becomes 0 and does not reject the rest.
TEST(Settings, FilterMatrix)
{
    // One entry short and one too many are both refused; nothing is padded or cut to 20.
    EXPECT_FALSE(parse({{S("filter"), numbers(19, 1.0)}}).hasFilter);
    EXPECT_FALSE(parse({{S("filter"), numbers(21, 1.0)}}).hasFilter);
    // The length is right here, so the refusal comes from the element type alone. The int32 vector
    // below is refused for the same reason.
    EXPECT_FALSE(parse({{S("filter"), std::vector<float>(20, 1.f)}}).hasFilter);
    EXPECT_FALSE(parse({{S("filter"), EncodableValue()}}).hasFilter);
    EXPECT_FALSE(parse({{S("filter"), std::vector<int32_t>(20, 1)}}).hasFilter);

    // Mixes kinds in one list: the text in slot 3 reads as 0, the integer in slot 7 converts to 2,
    // and the untouched slots keep 0.5.
    EncodableList list = numbers(20, 0.5);
    list[3] = S("x");
    list[7] = int32_t(2);
    const Settings s = parse({{S("filter"), list}});
    ASSERT_TRUE(s.hasFilter);
    EXPECT_EQ(s.matrix[3], 0.f);
    EXPECT_EQ(s.matrix[7], 2.f);
    EXPECT_EQ(s.matrix[19], 0.5f);

    // Each slot holds its own index, so an entry that landed one place off would show up as a
    // wrong number.
    std::vector<double> floats(20);
    for (int i = 0; i < 20; ++i)
        floats[i] = i;
    // The NaN replaces the 5 in slot 5 and must read as 0, while its neighbour 4 and the last slot
    // 19 stay intact.
    floats[5] = std::numeric_limits<double>::quiet_NaN();
    const Settings f = parse({{S("filter"), floats}});
    ASSERT_TRUE(f.hasFilter);
    EXPECT_EQ(f.matrix[4], 4.f);
    EXPECT_EQ(f.matrix[5], 0.f);
    EXPECT_EQ(f.matrix[19], 19.f);
}

// A part is read as red, green, blue, amount. The amount decides whether it counts: a colour
// without one leaves the look inactive.
TEST(Settings, MakeupPartsAndPredicates)
{
    // With three numbers the fourth is missing, so the colour is kept (r is 0.8) but the amount
    // stays 0 and both predicates are false.
    const Settings lipNoAmount = parse({{S("lip"), EncodableList{0.8, 0.2, 0.3}}});
    EXPECT_EQ(lipNoAmount.parts[kLip].r, 0.8f);
    EXPECT_EQ(lipNoAmount.parts[kLip].amount, 0.f);
    EXPECT_FALSE(lipNoAmount.AnyMakeup());
    EXPECT_FALSE(lipNoAmount.IsActive());

    const Settings zeros = parse({{S("lip"), EncodableList{int32_t(0), int32_t(0), int32_t(0), int32_t(0)}}});
    EXPECT_EQ(zeros.parts[kLip].amount, 0.f);

    // Each key lands in its own position; float64 lists count, other typed lists do not.
    const Settings iris = parse({{S("iris"), std::vector<double>{0.1, 0.2, 0.3, 0.9, 5.0}},
                                 {S("brow"), std::vector<float>{1, 1, 1, 1}},
                                 {S("freckles"), EncodableList{0.5, S("a"), 0.5, 2.0}}});
    // The amount is the fourth entry, 0.9; the extra fifth entry, 5.0, is ignored.
    EXPECT_EQ(iris.parts[kIris].amount, 0.9f);
    // The brow came as a float vector, which is not read at all, so its amount stays at 0 although
    // the list held 1.
    EXPECT_EQ(iris.parts[kBrow].amount, 0.f);
    // Text in the green slot becomes 0 without spoiling the rest of the list.
    EXPECT_EQ(iris.parts[kFreckles].g, 0.f);
    // Amounts are not clamped to 1 when decoded, so code that uses them has to cope with 2.
    EXPECT_EQ(iris.parts[kFreckles].amount, 2.f);
    EXPECT_TRUE(iris.AnyMakeup());
    EXPECT_TRUE(iris.NeedsFace());
    EXPECT_TRUE(iris.IsActive());

    // Gloss is a plain number and not a part, yet it counts as makeup.
    EXPECT_TRUE(parse({{S("gloss"), 0.1}}).AnyMakeup());
    EXPECT_TRUE(parse({{S("sharpen"), 0.1}}).IsActive());
    // Sharpen makes the look active but works without a face, so the two predicates must not be
    // merged.
    EXPECT_FALSE(parse({{S("sharpen"), 0.1}}).NeedsFace());
    // Keys the decoder does not act on must not switch the effect on.
    EXPECT_FALSE(parse({{S("slim"), 0.5}, {S("bg"), int32_t(3)}}).IsActive());
}

// A row survives only if it is a map whose "img" is non-empty text. The survivors keep their order
// and close up, so six rows become three: crown, star and heart at 0, 1 and 2.
TEST(Settings, StickerRows)
{
    const Settings s = parse({{S("stickers"),
                               EncodableList{EncodableMap{{S("img"), S("crown")}},
                                             int32_t(4),
                                             EncodableMap{{S("img"), S("")}},
                                             EncodableMap{{S("img"), int32_t(3)}},
                                             EncodableMap{{S("img"), S("star")},
                                                          {S("n"), int32_t(0)},
                                                          {S("a"), 0.01},
                                                          {S("p"), 0.1},
                                                          {S("anchor"), S("Screen")},
                                                          {S("anim"), S("Rise")}},
                                             EncodableMap{{S("img"), S("heart")},
                                                          {S("n"), 100.7},
                                                          {S("anchor"), S("screen")},
                                                          {S("x"), int64_t(2)}}}}});
    // Stops the test here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(s.stickers.size(), 3u);
    const StickerEntry &crown = s.stickers[0];
    EXPECT_EQ(crown.img, "crown");
    // The crown row gave only "img", so these are the defaults of every other field.
    EXPECT_EQ(crown.x, 0.5f);
    EXPECT_EQ(crown.y, 0.5f);
    EXPECT_EQ(crown.s, 0.5f);
    EXPECT_EQ(crown.a, 1.f);
    EXPECT_EQ(crown.n, 1);
    EXPECT_EQ(crown.w, 1.f);
    EXPECT_EQ(crown.h, 1.f);
    EXPECT_EQ(crown.p, 3.f);
    EXPECT_FALSE(crown.screen);
    EXPECT_EQ(crown.anim, "");

    const StickerEntry &star = s.stickers[1];
    // Low values are raised to a floor: n from 0 to 1, a from 0.01 to 0.05 and p from 0.1 to 0.2.
    EXPECT_EQ(star.n, 1);
    EXPECT_EQ(star.a, 0.05f);
    EXPECT_EQ(star.p, 0.2f);
    // The anchor is compared with case, so "Screen" is not "screen" and the sticker stays on the
    // face.
    EXPECT_FALSE(star.screen);
    // The animation name is stored as it came; decoding does not check it against the known
    // motions.
    EXPECT_EQ(star.anim, "Rise");

    const StickerEntry &heart = s.stickers[2];
    // 100.7 is capped at 40, the highest particle count the decoder lets through.
    EXPECT_EQ(heart.n, 40);
    EXPECT_TRUE(heart.screen);
    // Positions are not limited to 0..1, so a sticker may lie outside its anchor.
    EXPECT_EQ(heart.x, 2.f);
    // Heart is on the screen, but crown and star hang on a face, and that is enough to need one.
    EXPECT_TRUE(s.NeedsFace());

    // When every row is dropped the look is as inactive as one without stickers.
    const Settings empty = parse({{S("stickers"), EncodableList{EncodableMap{{S("img"), S("")}}}}});
    EXPECT_TRUE(empty.stickers.empty());
    EXPECT_FALSE(empty.IsActive());
    EXPECT_TRUE(parse({{S("stickers"), EncodableMap{{S("img"), S("x")}}}}).stickers.empty());
}

// An empty map is a valid look, while null or a list is none, so callers can tell "all defaults"
// from "bad argument". The compare and track parsers have no such third state and fall back to
// false and empty text.
TEST(Settings, ArgumentsThatAreNotMaps)
{
    EXPECT_FALSE(ParseSettings(EncodableValue()).has_value());
    EXPECT_FALSE(ParseSettings(EncodableValue(EncodableList{})).has_value());
    EXPECT_TRUE(ParseSettings(EncodableValue(EncodableMap{})).has_value());
    EXPECT_FALSE(ParseSpriteRequest(EncodableValue(EncodableList{})).has_value());
    EXPECT_FALSE(ParseCompareOn(EncodableValue(true)));
    EXPECT_EQ(ParseTrackId(EncodableValue()), "");
}

TEST(ChannelArgs, CompareAndTrackId)
{
    EXPECT_TRUE(ParseCompareOn(EncodableMap{{S("on"), true}}));
    EXPECT_FALSE(ParseCompareOn(EncodableMap{{S("on"), false}}));
    // Only a real bool turns compare on; the integer 1 does not stand in for true.
    EXPECT_FALSE(ParseCompareOn(EncodableMap{{S("on"), int32_t(1)}}));
    EXPECT_FALSE(ParseCompareOn(EncodableMap{}));
    EXPECT_EQ(ParseTrackId(EncodableMap{{S("trackId"), S("cam-1")}}), "cam-1");
    // A number is not turned into text, so the id comes back empty and not as "5".
    EXPECT_EQ(ParseTrackId(EncodableMap{{S("trackId"), int32_t(5)}}), "");
}

TEST(ChannelArgs, SpriteRequests)
{
    // The request points into its argument, so the arguments stay alive for the whole test.
    std::vector<std::unique_ptr<EncodableValue>> arguments;
    // The byte count is passed apart from w and h so that sizes and data can disagree on purpose.
    auto sprite = [&](EncodableValue w, EncodableValue h, size_t bytes, EncodableValue id = S("star")) {
        arguments.push_back(std::make_unique<EncodableValue>(EncodableMap{
            {S("id"), id}, {S("w"), w}, {S("h"), h}, {S("rgba"), std::vector<uint8_t>(bytes, 7)}}));
        return ParseSpriteRequest(*arguments.back());
    };
    // The width 2.9 is cut to 2 before the size check, so 2 * 3 * 4 = 24 bytes are enough.
    const auto ok = sprite(2.9, int32_t(3), 2 * 3 * 4);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->width, 2);
    EXPECT_EQ(ok->height, 3);
    EXPECT_EQ(ok->id, "star");
    EXPECT_EQ(ok->rgba->size(), 24u);

    EXPECT_TRUE(sprite(int32_t(2), int32_t(3), 25).has_value()); // extra bytes are ignored
    // One byte less than the 24 needed.
    EXPECT_FALSE(sprite(int32_t(2), int32_t(3), 23).has_value());
    EXPECT_FALSE(sprite(int32_t(0), int32_t(3), 24).has_value());
    // 0.9 is cut to 0, so it is refused like the zero width above, although the raw number is
    // positive.
    EXPECT_FALSE(sprite(0.9, int32_t(3), 24).has_value());
    EXPECT_FALSE(sprite(S("2"), int32_t(3), 24).has_value());
    EXPECT_FALSE(sprite(std::numeric_limits<double>::quiet_NaN(), int32_t(3), 24).has_value());
    // Sizes whose byte count overflows any integer width are refused, never wrapped into a small one.
    EXPECT_FALSE(sprite(int64_t(1) << 31, int64_t(1) << 31, 16).has_value());
    // Worked in 32 bits, (2^31 - 1)^2 * 4 wraps to 4, which 64 bytes would seem to satisfy.
    EXPECT_FALSE(sprite(int32_t(INT32_MAX), int32_t(INT32_MAX), 64).has_value());
    EXPECT_FALSE(sprite(1e300, 1e300, 64).has_value());

    // An id that is not text does not refuse the sprite; it only leaves the id empty.
    const auto noId = sprite(int32_t(1), int32_t(1), 4, int32_t(9));
    ASSERT_TRUE(noId.has_value());
    EXPECT_EQ(noId->id, "");

    // The pixels must come as a byte vector. Four integers in a list have the right count for 1 x
    // 1 but the wrong type.
    EXPECT_FALSE(ParseSpriteRequest(EncodableMap{
                     {S("w"), int32_t(1)}, {S("h"), int32_t(1)}, {S("rgba"), EncodableList(4, EncodableValue(int32_t(1)))}})
                     .has_value());
}

TEST(ChannelArgs, SpriteCallsFillTheStore)
{
    SpriteStore store;
    auto call = [&](const char *id, EncodableValue w, EncodableValue h, size_t bytes) {
        return ApplySpriteCall(store, EncodableMap{{S("id"), S(id)}, {S("w"), w}, {S("h"), h},
                                                   {S("rgba"), std::vector<uint8_t>(bytes, 200)}});
    };
    // The 1200 bytes match 3 x 100, so it is the size itself that is refused for the "makeup" id.
    // The store must stay without makeup after the failed call.
    EXPECT_FALSE(call("makeup", int32_t(3), int32_t(100), 3 * 100 * 4));
    EXPECT_FALSE(store.HasMakeup());
    EXPECT_TRUE(call("makeup", int32_t(4), int32_t(4), 64));
    EXPECT_TRUE(store.HasMakeup());

    // The size is cut to 2 x 2, so 16 bytes suffice, and the stored width must be the cut one.
    EXPECT_TRUE(call("star", 2.9, int32_t(2), 16));
    ASSERT_NE(store.FindSprite("star"), nullptr);
    EXPECT_EQ(store.FindSprite("star")->width, 2);
    // A call that fails on its data, here one byte short, must not leave an entry behind.
    EXPECT_FALSE(call("moon", int32_t(2), int32_t(2), 15));
    EXPECT_EQ(store.FindSprite("moon"), nullptr);
    // Empty text is an id like others: the sprite can be stored and found under it.
    EXPECT_TRUE(call("", int32_t(1), int32_t(1), 4));
    EXPECT_NE(store.FindSprite(""), nullptr);
    EXPECT_FALSE(ApplySpriteCall(store, EncodableValue()));
}

namespace {

// Random channel values of every kind, nested a few levels, with the decoder's keys among the strings.
class ValueFuzzer
{
public:
    // A fixed seed repeats the same draws, so a failing round can be run again.
    explicit ValueFuzzer(uint32_t seed)
        : rng_(seed)
    {
    }

    // Depth bounds the recursion: at 0 only the ten kinds without children can be picked, and each
    // nested list or map passes on a smaller depth.
    EncodableValue value(int depth)
    {
        switch (pick(depth > 0 ? 13 : 10)) {
        case 0: return EncodableValue();
        case 1: return EncodableValue(pick(2) == 1);
        case 2: return EncodableValue(static_cast<int32_t>(rng_()));
        case 3: return EncodableValue(static_cast<int64_t>((uint64_t(rng_()) << 32) | rng_()));
        case 4: return EncodableValue(number());
        case 5: return EncodableValue(key());
        case 6: return EncodableValue(std::vector<uint8_t>(pick(40), uint8_t(rng_())));
        // Lengths run from 0 to 24, so the 20 entries a filter needs come up along with near
        // misses. One number fills the whole vector.
        case 7: return EncodableValue(std::vector<double>(pick(25), number()));
        case 8: return EncodableValue(std::vector<float>(pick(25), static_cast<float>(number())));
        case 9: return EncodableValue(std::vector<int32_t>(pick(25), static_cast<int32_t>(rng_())));
        case 10:
        case 11: {
            EncodableList list;
            for (int i = pick(22); i > 0; --i)
                list.push_back(value(depth - 1));
            return list;
        }
        default: return map(depth - 1);
        }
    }

    EncodableMap map(int depth)
    {
        EncodableMap m;
        // About one key in eight is an arbitrary value of depth 0, so maps also hold keys that are
        // not text. A repeated key overwrites its earlier entry, so the map can end up with fewer
        // entries than rounds.
        for (int i = pick(16); i > 0; --i)
            m[pick(8) == 0 ? value(0) : EncodableValue(key())] = value(depth);
        return m;
    }

private:
    // Gives 0 to n - 1. n must be positive, since a zero would divide by zero.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

    double number()
    {
        // Values at which conversions go wrong: 2147483648 is one above the int32 range and
        // -2147483649 one below it, next to infinities, NaN and a denormal.
        static const double special[] = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         0.5,
                                         1e300,
                                         -1e300,
                                         1e-300,
                                         2147483648.0,
                                         -2147483649.0,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::denorm_min()};
        if (pick(3) == 0)
            return special[pick(static_cast<int>(std::size(special)))];
        return std::uniform_real_distribution<double>(-100.0, 100.0)(rng_);
    }

    std::string key()
    {
        // Besides map keys the table holds words that serve as values, such as "screen" and
        // "rise", so that random text sometimes selects a real option.
        static const char *keys[] = {"smooth", "whiten",   "sharpen", "filter", "lip",    "blush",  "shadow", "liner",
                                     "brow",   "contour",  "highlight", "lash", "flush",  "freckles", "iris", "browShape",
                                     "gloss",  "stickers", "budget",  "img",    "x",      "y",      "s",      "a",
                                     "anchor", "anim",     "n",       "w",      "h",      "p",      "screen", "rise",
                                     "id",     "rgba",     "on",      "trackId", "makeup", ""};
        return keys[pick(static_cast<int>(std::size(keys)))];
    }

    // All draws share this one stream, so an added or removed draw changes every value after it.
    std::mt19937 rng_;
};

bool finite(float f)
{
    return std::isfinite(f);
}

} // namespace

// Feeds the same random argument to all the decoders, checks the limits that decoded settings must
// keep, and draws some of them. The other decoders and the drawing have no result checked here;
// they only have to return.
TEST(SettingsFuzz, RandomValuesDecodeToSaneSettings)
{
    ValueFuzzer fuzz(20261215);
    // Decoded looks are also drawn, with sprites under ids the fuzzer uses.
    SpriteStore store;
    const std::vector<uint8_t> rgba(5 * 3 * 4, 200);
    for (const char *id : {"x", "img", "rise", "", "star"})
        store.PutSprite(id, 5, 3, rgba.data(), rgba.size());
    // The second box lies far outside the picture and has a negative height, to drive the drawing
    // code with extreme coordinates.
    const FaceBox faces[] = {{0.2f, 0.2f, 0.5f, 0.5f}, {-3.f, 1e30f, 1e30f, -1.f}};
    std::vector<uint8_t> y(70 * 20), u(35 * 10), v(35 * 10);
    for (int round = 0; round < 3000; ++round) {
        // Every tenth argument may be of any kind. The others are maps at the top, without which
        // most rounds would end at the missing settings below.
        const EncodableValue argument = round % 10 == 0 ? fuzz.value(3) : EncodableValue(fuzz.map(3));
        std::optional<Settings> s = ParseSettings(argument);
        ApplySpriteCall(store, argument);
        ParseCompareOn(argument);
        ParseTrackId(argument);
        if (!s)
            continue;
        // Written as two comparisons that must hold, so a NaN fails as well.
        for (float f : {s->smooth, s->whiten, s->sharpen, s->gloss}) {
            ASSERT_TRUE(f >= 0.f && f <= 1.f);
        }
        ASSERT_TRUE(finite(s->budget));
        for (float m : s->matrix)
            ASSERT_TRUE(finite(m));
        // Parts are checked for finiteness only, since amounts above 1 are allowed.
        for (const MakeupPart &p : s->parts)
            ASSERT_TRUE(finite(p.r) && finite(p.g) && finite(p.b) && finite(p.amount));
        for (const StickerEntry &e : s->stickers) {
            ASSERT_FALSE(e.img.empty());
            ASSERT_TRUE(e.n >= 1 && e.n <= 40);
            ASSERT_TRUE(e.a >= 0.05f && e.p >= 0.2f);
            ASSERT_TRUE(finite(e.x) && finite(e.y) && finite(e.s) && finite(e.w) && finite(e.h));
        }
        if (round % 4 == 0) {
            // Random image names would rarely match a stored sprite. Renaming them to ids put in
            // the store above lets the stickers reach the drawing code.
            for (auto &e : s->stickers)
                e.img = round % 8 == 0 ? "x" : "star";
            // The planes are tightly packed, with 70 bytes a luma row and 35 a chroma row, and
            // they are not reset, so each drawing goes over the last one.
            RenderFrame(store, y.data(), 70, u.data(), 35, v.data(), 35, 70, 20, *s, faces, 1.f, float(round) * 0.37f,
                        round % 3 == 0, false, {}, 0.f);
        }
    }
}
