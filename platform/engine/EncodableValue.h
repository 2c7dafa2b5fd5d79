#pragma once
// The values that cross a method channel, with their kinds kept apart: an int32 is not an int64, a float32
// list is not a float64 list. Maps are keyed by values, in insertion order as the codec reads them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {
class EncodableValue;
} // namespace engine

// Maps order their keys with this, not with operator<: in C++20 the variant's three-way comparison of a
// value that holds lists of itself cannot be resolved, so values are ordered by a plain function.
template<>
struct std::less<engine::EncodableValue>
{
    bool operator()(const engine::EncodableValue &a, const engine::EncodableValue &b) const;
};

namespace engine {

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

    // Total order: by kind, then by content (lists and maps element by element).
    static bool less(const EncodableValue &a, const EncodableValue &b)
    {
        if (a.index() != b.index())
            return a.index() < b.index();
        return std::visit(
            [&b](const auto &x) -> bool {
                using T = std::decay_t<decltype(x)>;
                const T &y = std::get<T>(b);
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return false;
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), &EncodableValue::less);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                        [](const auto &p, const auto &q) {
                                                            if (less(p.first, q.first))
                                                                return true;
                                                            if (less(q.first, p.first))
                                                                return false;
                                                            return less(p.second, q.second);
                                                        });
                } else {
                    return x < y;
                }
            },
            static_cast<const EncodableVariant &>(a));
    }
    friend bool operator==(const EncodableValue &a, const EncodableValue &b)
    {
        return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
    }
};

} // namespace engine

inline bool std::less<engine::EncodableValue>::operator()(const engine::EncodableValue &a,
                                                         const engine::EncodableValue &b) const
{
    return engine::EncodableValue::less(a, b);
}
