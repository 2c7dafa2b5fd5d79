/*
 * Encodes values to tagged bytes and decodes them again, alone or wrapped as method calls and
 * answers. Writer appends to one growing buffer and Reader walks a borrowed one with a single
 * position; each method of one mirrors a method of the other, so a change to sizes, padding or
 * type bytes has to be made in both. Padding depends on the position in the whole message, so a
 * call or envelope is written by one Writer from its first byte. Decoding fails as a whole: a bad
 * byte anywhere, or bytes left over, gives no value.
 */
#include "StandardCodec.h"

#include <cstring>
#include <type_traits>

namespace engine {

namespace {

// These numbers are the type bytes in the messages, so both ends of a channel must agree on them.
// 5 has no entry, and Reader rejects a value that starts with it.
enum Type : uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
    Float32List = 14,
};

// Deep enough for any real message; stops a hostile one from exhausting the stack.
constexpr int maxDepth = 256;

class Writer
{
public:
    std::vector<uint8_t> bytes;

    void byte(uint8_t b) { bytes.push_back(b); }
    void raw(const void *p, size_t n)
    {
        // An empty string or vector may come with a null pointer, which memcpy must not get even
        // for zero bytes.
        if (!n)
            return;
        size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, p, n);
    }
    // Copies the value as it lies in memory, which matches the format on a little-endian machine.
    template<class T>
    void scalar(T v) { raw(&v, sizeof v); }
    // 253 takes one byte; 254 takes three, the marker 254 and then a two-byte 254; 65536 takes
    // five, the marker 255 and four bytes. A first byte of 254 or 255 is therefore never a size
    // itself.
    void size(size_t n)
    {
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(uint16_t(n));
        } else {
            byte(255);
            scalar(uint32_t(n));
        }
    }
    // Pads with zeros up to a multiple of a. A double sent alone has its type byte at 0, seven
    // zeros, and its payload at 8, 16 bytes in all.
    void align(size_t a)
    {
        while (bytes.size() % a)
            byte(0);
    }
    template<class T>
    void list(uint8_t type, const std::vector<T> &v, size_t alignment)
    {
        byte(type);
        size(v.size());
        // The padding is written for an empty list too, because Reader skips it before it looks at
        // the elements.
        if (alignment > 1)
            align(alignment);
        if (!v.empty())
            raw(v.data(), v.size() * sizeof(T));
    }

    void value(const EncodableValue &v)
    {
        // The cast hands std::visit the plain variant beneath EncodableValue. Each alternative
        // then picks its own item overload, and lists and maps come back here for their elements.
        std::visit([this](const auto &x) { this->item(x); }, static_cast<const EncodableVariant &>(v));
    }

    void item(std::monostate) { byte(Null); }
    void item(bool b) { byte(b ? True : False); }
    void item(int32_t i) { byte(Int32); scalar(i); }
    void item(int64_t i) { byte(Int64); scalar(i); }
    void item(double d) { byte(Float64); align(8); scalar(d); }
    void item(const std::string &s) { byte(String); size(s.size()); raw(s.data(), s.size()); }
    void item(const std::vector<uint8_t> &v) { list(Uint8List, v, 1); }
    void item(const std::vector<int32_t> &v) { list(Int32List, v, 4); }
    void item(const std::vector<int64_t> &v) { list(Int64List, v, 8); }
    void item(const std::vector<double> &v) { list(Float64List, v, 8); }
    void item(const std::vector<float> &v) { list(Float32List, v, 4); }
    void item(const EncodableList &l)
    {
        byte(List);
        size(l.size());
        for (const auto &e : l)
            value(e);
    }
    void item(const EncodableMap &m)
    {
        byte(Map);
        size(m.size());
        for (const auto &[k, v] : m) {
            value(k);
            value(v);
        }
    }
};

// Every read checks the bytes left first: malformed input fails, it never reads past the end.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos == m_size; }
    size_t left() const { return m_size - m_pos; }

    bool byte(uint8_t &b)
    {
        if (left() < 1)
            return false;
        b = m_data[m_pos++];
        return true;
    }
    bool raw(void *out, size_t n)
    {
        if (left() < n)
            return false;
        if (n)
            std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    template<class T>
    bool scalar(T &v) { return raw(&v, sizeof v); }
    bool size(size_t &n)
    {
        uint8_t b;
        if (!byte(b))
            return false;
        if (b < 254) {
            n = b;
            return true;
        }
        if (b == 254) {
            uint16_t s;
            if (!scalar(s))
                return false;
            n = s;
            return true;
        }
        uint32_t s;
        if (!scalar(s))
            return false;
        n = s;
        return true;
    }
    bool align(size_t a)
    {
        // The outer remainder turns a full step into none: with a = 8, position 5 gives 3, and
        // position 8 gives 0 instead of 8.
        size_t pad = (a - m_pos % a) % a;
        if (left() < pad)
            return false;
        m_pos += pad;
        return true;
    }
    template<class T>
    bool list(std::vector<T> &out, size_t alignment)
    {
        size_t n;
        if (!size(n) || (alignment > 1 && !align(alignment)))
            return false;
        // Dividing avoids the overflow that n * sizeof(T) could have, and the check comes before
        // resize, so a false count cannot ask for more memory than the message has bytes. With 20
        // bytes left, at most two 8-byte elements pass.
        if (n > left() / sizeof(T))
            return false;
        out.resize(n);
        return raw(out.data(), n * sizeof(T));
    }

    // Reads one value at the current position and assigns out only on success. The outermost value
    // has depth 0, so a number inside 256 nested lists still decodes and one level more fails.
    bool value(EncodableValue &out, int depth = 0)
    {
        if (depth > maxDepth)
            return false;
        uint8_t type;
        if (!byte(type))
            return false;
        switch (type) {
        case Null: out = EncodableValue(); return true;
        case True: out = EncodableValue(true); return true;
        case False: out = EncodableValue(false); return true;
        case Int32: return read<int32_t>(out);
        case Int64: return read<int64_t>(out);
        case Float64: return align(8) && read<double>(out);
        case String: {
            size_t n;
            if (!size(n) || n > left())
                return false;
            std::string s(reinterpret_cast<const char *>(m_data + m_pos), n);
            m_pos += n;
            out = EncodableValue(std::move(s));
            return true;
        }
        case Uint8List: return readList<uint8_t>(out, 1);
        case Int32List: return readList<int32_t>(out, 4);
        case Int64List: return readList<int64_t>(out, 8);
        case Float64List: return readList<double>(out, 8);
        case Float32List: return readList<float>(out, 4);
        case List: {
            size_t n;
            // Every element takes at least one byte.
            if (!size(n) || n > left())
                return false;
            EncodableList l;
            l.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                EncodableValue e;
                if (!value(e, depth + 1))
                    return false;
                l.push_back(std::move(e));
            }
            out = EncodableValue(std::move(l));
            return true;
        }
        case Map: {
            size_t n;
            // A key and a value take at least one byte each, so 5 bytes left allow two entries at
            // most.
            if (!size(n) || n > left() / 2)
                return false;
            EncodableMap m;
            for (size_t i = 0; i < n; ++i) {
                EncodableValue k, v;
                if (!value(k, depth + 1) || !value(v, depth + 1))
                    return false;
                // When a key is repeated, the later value replaces the earlier one.
                m[std::move(k)] = std::move(v);
            }
            out = EncodableValue(std::move(m));
            return true;
        }
        default:
            return false;
        }
    }

private:
    template<class T>
    bool read(EncodableValue &out)
    {
        T v;
        if (!scalar(v))
            return false;
        out = EncodableValue(v);
        return true;
    }
    template<class T>
    bool readList(EncodableValue &out, size_t alignment)
    {
        std::vector<T> v;
        if (!list(v, alignment))
            return false;
        out = EncodableValue(std::move(v));
        return true;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

const StandardMessageCodec &StandardMessageCodec::instance()
{
    static const StandardMessageCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue &value) const
{
    Writer w;
    w.value(value);
    // A member is not moved implicitly on return, so without std::move the whole buffer would be
    // copied.
    return std::move(w.bytes);
}

std::optional<EncodableValue> StandardMessageCodec::decodeMessage(const uint8_t *data, size_t size) const
{
    if (size == 0)
        return EncodableValue();
    Reader r(data, size);
    EncodableValue v;
    if (!r.value(v) || !r.atEnd())
        return std::nullopt;
    return v;
}

const StandardMethodCodec &StandardMethodCodec::instance()
{
    static const StandardMethodCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall &call) const
{
    Writer w;
    // The name goes out as an ordinary string value with its type byte: "go" becomes 7, 2, 'g',
    // 'o'. The arguments follow directly, and a double there has its type byte at 4, three zeros
    // and its payload at 8.
    w.item(call.method);
    w.value(call.arguments);
    return std::move(w.bytes);
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const uint8_t *data, size_t size) const
{
    Reader r(data, size);
    EncodableValue name, args;
    // Empty input fails on the name, unlike in decodeMessage, where it stands for null.
    if (!r.value(name) || !r.value(args) || !r.atEnd())
        return std::nullopt;
    auto method = name.getIf<std::string>();
    if (!method)
        return std::nullopt;
    return MethodCall{*method, std::move(args)};
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value) const
{
    Writer w;
    // The flag counts for the padding: a double after it has its type byte at 1 and six zeros
    // before its payload at 8. A value encoded separately could not simply be appended here.
    w.byte(0);
    w.value(value);
    return std::move(w.bytes);
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string &code, const std::string &message,
                                                              const EncodableValue &details) const
{
    Writer w;
    w.byte(1);
    w.item(code);
    // An empty message travels as null, and the decoder turns null back into an empty string.
    if (message.empty())
        w.item(std::monostate{});
    else
        w.item(message);
    w.value(details);
    return std::move(w.bytes);
}

std::optional<MethodResponse> StandardMethodCodec::decodeResponseEnvelope(const uint8_t *data, size_t size) const
{
    MethodResponse out;
    // The empty reply keeps the default kind, NotImplemented.
    if (size == 0)
        return out;
    Reader r(data, size);
    uint8_t flag;
    // Cannot fail, since size is at least 1 here.
    r.byte(flag);
    if (flag == 0) {
        if (!r.value(out.value) || !r.atEnd())
            return std::nullopt;
        out.kind = MethodResponse::Kind::Success;
        return out;
    }
    if (flag != 1)
        return std::nullopt;
    EncodableValue code, message;
    // For an error, out.value receives the details, the third value after code and message.
    if (!r.value(code) || !r.value(message) || !r.value(out.value) || !r.atEnd())
        return std::nullopt;
    auto c = code.getIf<std::string>();
    // The code must be a string; the message may be a string or null.
    if (!c || !(message.isNull() || message.getIf<std::string>()))
        return std::nullopt;
    out.kind = MethodResponse::Kind::Error;
    out.errorCode = *c;
    if (auto m = message.getIf<std::string>())
        out.errorMessage = *m;
    return out;
}

} // namespace engine
