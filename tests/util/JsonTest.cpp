/*
 * Checks the helpers that read fields from a JSON object by expected kind. A missing or wrong-kind
 * field gives the fallback or an empty value, so callers can read untidy data without testing each
 * field first.
 */
#include "util/Json.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Text that does not parse gives an empty object, not an error.
QJsonObject parse(const char *text) { return QJsonDocument::fromJson(text).object(); }
} // namespace

TEST(Json, WrongKindsCountAsAbsent)
{
    const QJsonObject o = parse(R"({"s":"x","n":12.9,"neg":-3.7,"t":true,"one":1,"m":{"a":1},"l":[1,{"b":2},"c"],"z":null})");
    EXPECT_EQ(Json::str(o, u"s"), "x");
    EXPECT_EQ(Json::str(o, u"n", "fb"), "fb");
    // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3.
    EXPECT_EQ(Json::integer(o, u"n"), 12);
    EXPECT_EQ(Json::integer(o, u"neg"), -3);
    EXPECT_EQ(Json::integer(o, u"s", 7), 7);
    EXPECT_TRUE(Json::isTrue(o, u"t"));
    EXPECT_FALSE(Json::isTrue(o, u"one"));
    EXPECT_FALSE(Json::isTrue(o, u"missing"));
    EXPECT_EQ(Json::map(o, u"m").value("a").toInt(), 1);
    EXPECT_TRUE(Json::map(o, u"l").isEmpty());
    EXPECT_EQ(Json::list(o, u"l").size(), 3);
    EXPECT_TRUE(Json::list(o, u"m").isEmpty());
    // Of the three elements only {"b":2} is an object, so the others are dropped.
    EXPECT_EQ(Json::maps(Json::list(o, u"l")).size(), 1);
    EXPECT_FALSE(Json::has(o, u"z"));
    EXPECT_TRUE(Json::has(o, u"s"));
}

TEST(Json, HugeNumbersSaturateAndTextIntegers)
{
    const QJsonObject o = parse(R"({"big":1e300,"small":-1e300,"exact":9007199254740993,"txt":" 42 ","bad":"4x"})");
    // 1e300 does not fit into 64 bits, so the result stops at the limit.
    EXPECT_EQ(Json::integer(o, u"big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Json::integer(o, u"small"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(Json::integerOrText(o.value("txt")), 42);
    EXPECT_EQ(Json::integerOrText(o.value("bad")), std::nullopt);
}
