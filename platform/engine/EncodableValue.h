#pragma once
// The values that cross a method channel, with their kinds kept apart: an int32 is not an int64, a float32
// list is not a float64 list. Maps are keyed by values, in insertion order as the codec reads them.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

class EncodableValue : public EncodableVariant
{
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    // A C string is text, never bool.
    EncodableValue(const char *s) : EncodableVariant(std::string(s)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    // Integer of either width, for callers that accept both.
    bool isInteger() const { return std::holds_alternative<int32_t>(*this) || std::holds_alternative<int64_t>(*this); }
    int64_t longValue() const
    {
        if (auto p = std::get_if<int32_t>(this))
            return *p;
        return std::get<int64_t>(*this);
    }

    template<class T>
    const T *getIf() const { return std::get_if<T>(this); }

    friend bool operator<(const EncodableValue &a, const EncodableValue &b)
    {
        return static_cast<const EncodableVariant &>(a) < static_cast<const EncodableVariant &>(b);
    }
    friend bool operator==(const EncodableValue &a, const EncodableValue &b)
    {
        return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
    }
};

} // namespace engine
