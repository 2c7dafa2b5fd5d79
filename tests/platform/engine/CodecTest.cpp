/*
 * Checks the byte format of the engine's message and method codecs on plain byte vectors, with no
 * engine running. Values are encoded, decoded and compared by kind and content, while other tests
 * compare exact bytes or feed in broken ones. The method codec builds on the message codec: a call
 * is a text value for the name followed by a value for the arguments, and a non-empty reply starts
 * with a byte telling success from error. Decoders report bad input by returning an empty
 * optional.
 */
#include <engine/StandardCodec.h>

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace engine;

namespace {

const StandardMessageCodec &codec = StandardMessageCodec::instance();
const StandardMethodCodec &methods = StandardMethodCodec::instance();

// Encodes and decodes in one step. A failed decode is recorded without stopping the test, and a
// marker text is returned so that the caller's comparison never reads an empty optional.
EncodableValue roundTrip(const EncodableValue &v)
{
    auto bytes = codec.encodeMessage(v);
    auto back = codec.decodeMessage(bytes);
    EXPECT_TRUE(back.has_value());
    return back ? *back : EncodableValue("<undecodable>");
}

// Mixes what recursion has to handle: a map inside a list, keys of different kinds in one map, a
// null element, a typed float list and an empty list at the end.
EncodableValue nested()
{
    EncodableMap inner{{"a", int32_t(1)}, {int64_t(7), EncodableList{true, false, EncodableValue()}}};
    return EncodableList{EncodableValue("x"), inner, std::vector<float>{1.5f}, EncodableList{}};
}

} // namespace

TEST(StandardMessageCodec, EveryKindRoundTripsWithItsKind)
{
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        false,
        int32_t(-5),
        std::numeric_limits<int32_t>::max(),
        int64_t(1) << 40,
        std::numeric_limits<int64_t>::min(),
        3.25,
        -0.0,
        std::string(),
        "olá, mundo",
        std::string(254, 'a'),     // two-byte size
        std::string(70000, 'b'),   // four-byte size
        std::vector<uint8_t>{0, 1, 255},
        std::vector<int32_t>{-1, 2},
        std::vector<int64_t>{int64_t(1) << 50},
        std::vector<double>{0.5, -2},
        std::vector<float>{0.25f, -8},
        std::vector<float>{},
        EncodableList{},
        EncodableMap{},
        nested(),
        EncodableMap{{"k", nested()}, {EncodableList{int32_t(1)}, "list key"}},
    };
    for (const auto &v : values) {
        EncodableValue back = roundTrip(v);
        // The index tells which alternative came back, so a value that returns in another kind is
        // reported apart from one whose content changed.
        EXPECT_EQ(back.index(), v.index());
        EXPECT_TRUE(back == v) << "kind " << v.index();
    }
}

TEST(StandardMessageCodec, NumberWidthsAndListKindsStayApart)
{
    // The number 1 fits both widths, so the kind must come from the encoded type and not from the
    // size of the value.
    EXPECT_TRUE(std::holds_alternative<int32_t>(roundTrip(int32_t(1))));
    EXPECT_TRUE(std::holds_alternative<int64_t>(roundTrip(int64_t(1))));
    EncodableValue f32 = roundTrip(std::vector<float>{1.0f, 2.0f});
    EXPECT_TRUE(std::holds_alternative<std::vector<float>>(f32));
    EXPECT_FALSE(std::holds_alternative<std::vector<double>>(f32));
    EncodableValue f64 = roundTrip(std::vector<double>{1.0, 2.0});
    EXPECT_TRUE(std::holds_alternative<std::vector<double>>(f64));
}

TEST(StandardMessageCodec, ByteFormat)
{
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(codec.encodeMessage(EncodableValue()), (Bytes{0}));
    EXPECT_EQ(codec.encodeMessage(true), (Bytes{1}));
    // Kind 3 is followed by the four bytes with the lowest first, so 0x01020304 is written 4, 3,
    // 2, 1.
    EXPECT_EQ(codec.encodeMessage(int32_t(0x01020304)), (Bytes{3, 4, 3, 2, 1}));
    EXPECT_EQ(codec.encodeMessage("hi"), (Bytes{7, 2, 'h', 'i'}));
    // A double starts on a multiple of 8 from the start of the message.
    Bytes d = codec.encodeMessage(1.0);
    // One kind byte, seven bytes of padding up to offset 8, then the eight bytes of the number: 16
    // in all. The last byte is the highest one, 0x3f for 1.0.
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[0], 6);
    EXPECT_EQ(d[15], 0x3f);
    // Kind and count take two bytes, so two bytes of padding bring the four-byte float to offset
    // 4.
    EXPECT_EQ(codec.encodeMessage(std::vector<float>{0}), (Bytes{14, 1, 0, 0, 0, 0, 0, 0}));
    // A length of 300 does not fit the one-byte form, so the size takes three bytes: a marker and
    // a 16-bit number.
    EXPECT_EQ(codec.encodeMessage(std::string(300, 'x')).size(), 1u + 3u + 300u);
    // Kind 13 with one entry, then the key as a text of one letter, then the null value. Keys are
    // encoded like any other value.
    EXPECT_EQ(codec.encodeMessage(EncodableMap{{"a", EncodableValue()}}), (Bytes{13, 1, 7, 1, 'a', 0}));
}

TEST(StandardMessageCodec, MalformedBytesAreRefused)
{
    // Every cut of a well-formed message is malformed, and nothing reads past the end.
    auto whole = codec.encodeMessage(EncodableMap{{"list", nested()}, {"d", 2.5}, {"i64", std::vector<int64_t>{9}}});
    // The bytes after the cut are still in memory, so the decoder has to go by the length it is
    // given and not by what it finds there.
    for (size_t n = 1; n < whole.size(); ++n)
        EXPECT_FALSE(codec.decodeMessage(whole.data(), n).has_value()) << "cut at " << n;

    // A size starting with 255 has four more bytes: the text claims 2147483647 bytes and the list
    // 4294967295 elements. Such counts must be checked against the bytes left before memory is set
    // aside for them. The float64 list would need its data at offset 8, but the message ends at 4.
    const std::vector<std::vector<uint8_t>> bad = {
        {99},                           // unknown kind
        {5, 1, 'x'},                    // kind not spoken
        {7, 255, 0xff, 0xff, 0xff, 0x7f, 'a'}, // string longer than the message
        {12, 255, 0xff, 0xff, 0xff, 0xff}, // list of four billion elements
        {13, 3, 0, 0},                  // map shorter than it says
        {11, 1, 0, 0},                  // float64 list without its padding
        {0, 0},                         // trailing bytes
    };
    for (const auto &b : bad)
        EXPECT_FALSE(codec.decodeMessage(b).has_value()) << "first byte " << int(b[0]);

    // Deeply nested lists end in an error, not in a stack overflow.
    std::vector<uint8_t> deep;
    // Each round opens a list of one element whose element is the next list. The null after the
    // loop completes the innermost one, so the message is well formed and its depth alone is the
    // reason to refuse it.
    for (int i = 0; i < 100000; ++i) {
        deep.push_back(12);
        deep.push_back(1);
    }
    deep.push_back(0);
    EXPECT_FALSE(codec.decodeMessage(deep).has_value());
}

TEST(StandardMethodCodec, CallsAndEnvelopes)
{
    auto call = methods.encodeMethodCall({"labels", EncodableMap{{"help", "Ajuda"}}});
    auto decoded = methods.decodeMethodCall(call.data(), call.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method, "labels");
    EXPECT_TRUE(decoded->arguments == (EncodableMap{{"help", "Ajuda"}}));

    auto noArgs = methods.encodeMethodCall({"about", {}});
    ASSERT_TRUE(methods.decodeMethodCall(noArgs.data(), noArgs.size()));
    // A call without arguments still carries an encoded null; the next test shows that a name with
    // nothing after it is refused.
    EXPECT_TRUE(methods.decodeMethodCall(noArgs.data(), noArgs.size())->arguments.isNull());

    auto ok = methods.encodeSuccessEnvelope(int32_t(3));
    auto r = methods.decodeResponseEnvelope(ok.data(), ok.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(r->value == EncodableValue(int32_t(3)));

    auto err = methods.encodeErrorEnvelope("bad", "Deu ruim", EncodableList{int32_t(1)});
    r = methods.decodeResponseEnvelope(err.data(), err.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::Error);
    EXPECT_EQ(r->errorCode, "bad");
    EXPECT_EQ(r->errorMessage, "Deu ruim");
    EXPECT_TRUE(r->value == (EncodableList{int32_t(1)}));

    // An empty reply is a valid answer meaning that nobody handled the call, so it decodes to a
    // response instead of to nothing.
    r = methods.decodeResponseEnvelope(nullptr, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, MethodResponse::Kind::NotImplemented);
}

TEST(StandardMethodCodec, MalformedCallsAndEnvelopesAreRefused)
{
    // Joined by hand from two well-formed values, so the one thing wrong is that the name is a
    // number.
    auto numberName = codec.encodeMessage(int32_t(1));
    auto nullArgs = codec.encodeMessage(EncodableValue());
    numberName.insert(numberName.end(), nullArgs.begin(), nullArgs.end());
    EXPECT_FALSE(methods.decodeMethodCall(numberName.data(), numberName.size()));
    auto nameOnly = codec.encodeMessage("about");
    EXPECT_FALSE(methods.decodeMethodCall(nameOnly.data(), nameOnly.size()));

    // An error envelope needs a code, a message and details after its first byte. In the last row
    // 7, 1, 'x' is the code and 0 a null message, and then the bytes run out.
    const std::vector<std::vector<uint8_t>> bad = {
        {2, 0},             // unknown envelope
        {0},                // success without a value
        {1, 3, 1, 0, 0, 0}, // error whose code is not text
        {1, 7, 1, 'x', 0},  // error without details
    };
    for (const auto &b : bad)
        EXPECT_FALSE(methods.decodeResponseEnvelope(b.data(), b.size())) << int(b[0]);
}
