#pragma once
// The standard message and method codecs: values keep their kinds across the byte format.
//
// A value is a type byte followed by its payload, little-endian. Sizes take one byte below 254, else 254 and
// two bytes, else 255 and four bytes. Doubles and the number lists start on a multiple of their element
// size, counted from the start of the message.
#include "EncodableValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class StandardMessageCodec
{
public:
    static const StandardMessageCodec &instance();

    std::vector<uint8_t> encodeMessage(const EncodableValue &value) const;
    // None when the bytes are not exactly one well-formed value. Empty bytes are null.
    std::optional<EncodableValue> decodeMessage(const uint8_t *data, size_t size) const;
    std::optional<EncodableValue> decodeMessage(const std::vector<uint8_t> &bytes) const
    {
        return decodeMessage(bytes.data(), bytes.size());
    }
};

struct MethodCall
{
    std::string method;
    EncodableValue arguments;
};

// What came back for a method call.
struct MethodResponse
{
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value; // success value, or the error's details
    std::string errorCode;
    std::string errorMessage;
};

class StandardMethodCodec
{
public:
    static const StandardMethodCodec &instance();

    std::vector<uint8_t> encodeMethodCall(const MethodCall &call) const;
    std::optional<MethodCall> decodeMethodCall(const uint8_t *data, size_t size) const;

    std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue &value = {}) const;
    std::vector<uint8_t> encodeErrorEnvelope(const std::string &code, const std::string &message = {},
                                             const EncodableValue &details = {}) const;
    // Not implemented is the empty reply.
    std::vector<uint8_t> encodeNotImplemented() const { return {}; }
    // None when the envelope is malformed.
    std::optional<MethodResponse> decodeResponseEnvelope(const uint8_t *data, size_t size) const;
};

} // namespace engine
