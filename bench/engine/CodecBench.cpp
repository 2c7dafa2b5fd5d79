// The standard codec on the messages the channels carry most: a settings map and a sprite's pixels.
#include <engine/StandardCodec.h>

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

EncodableValue settings()
{
    EncodableMap m;
    // Odd keys carry doubles and even ones 32-bit integers, so both number encodings are
    // exercised: key3 holds 1.5, key4 holds 4. With the matrix and the name the map has 42
    // entries.
    for (int i = 0; i < 40; ++i)
        m[EncodableValue("key" + std::to_string(i))] = i % 2 ? EncodableValue(0.5 * i) : EncodableValue(int32_t(i));
    m[EncodableValue("matrix")] = std::vector<double>(20, 0.25);
    m[EncodableValue("name")] = "natural";
    return m;
}

EncodableValue sprite()
{
    // The pixels are one byte vector of 256 * 256 * 4 = 262,144 bytes, which dwarfs the rest of
    // the message.
    return EncodableMap{{"id", "hearts"}, {"w", int32_t(256)}, {"h", int32_t(256)},
                        {"rgba", std::vector<uint8_t>(256 * 256 * 4, 7)}};
}

void encode(benchmark::State &state, EncodableValue value)
{
    const auto &codec = StandardMethodCodec::instance();
    for (auto _ : state) {
        auto bytes = codec.encodeMethodCall({"set", value});
        benchmark::DoNotOptimize(bytes.data());
    }
}

void decode(benchmark::State &state, EncodableValue value)
{
    const auto &codec = StandardMethodCodec::instance();
    // Encoded once before the loop, so only decoding is timed.
    const auto bytes = codec.encodeMethodCall({"set", value});
    for (auto _ : state) {
        auto call = codec.decodeMethodCall(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(call);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

// The captured argument is evaluated when the benchmark function is called, before its loop, so
// building the value is not timed.
BENCHMARK_CAPTURE(encode, settings, settings());
BENCHMARK_CAPTURE(decode, settings, settings());
BENCHMARK_CAPTURE(encode, sprite, sprite());
BENCHMARK_CAPTURE(decode, sprite, sprite());
BENCHMARK_MAIN();
