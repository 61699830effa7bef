// The four per-block kernels of the run, one 1024-byte block at a time, as the
// run calls them. Bytes per second are input bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "SampleMapping.h"

namespace {

// Times vorn::ConvertBlock on 16-bit integer and 32-bit float samples, mono and stereo. Kernel
// makes its input once, before the timed loop, so the cost of drawing random numbers stays out of
// the figures. The loop then steps through that buffer block by block and starts again at the
// front, overwriting one output array each time.
constexpr std::size_t kBlock = 1024;
constexpr std::size_t kBlocks = 256;  // 256 KiB of input, cycled: stays in cache

// The fixed seed repeats the same samples from run to run. Any width other than 16 yields floats.
std::vector<std::uint8_t> Input(std::uint16_t bits) {
    std::vector<std::uint8_t> bytes(kBlock * kBlocks);
    std::mt19937 random(42);
    if (bits == 16) {
        std::uniform_int_distribution<int> sample(-32768, 32767);
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            const auto s = static_cast<std::int16_t>(sample(random));
            std::memcpy(&bytes[i], &s, 2);
        }
    } else {
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const float s = sample(random);
            std::memcpy(&bytes[i], &s, 4);
        }
    }
    return bytes;
}

void Kernel(benchmark::State& state, std::uint16_t bits, std::uint16_t channels) {
    const auto format = vorn::BlockFormatFor(bits, channels);
    const auto input = Input(bits);
    std::array<std::uint8_t, kBlock> output{};
    std::size_t block = 0;
    for (auto _ : state) {
        const auto produced = vorn::ConvertBlock(
            *format, std::span<const std::uint8_t>(input.data() + block * kBlock, kBlock), output);
        // Marks the results as used and memory as read; without this the compiler could drop a
        // conversion whose output nobody looks at.
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        block = (block + 1) % kBlocks;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}

BENCHMARK_CAPTURE(Kernel, Int16Mono, 16, 1);
BENCHMARK_CAPTURE(Kernel, Int16Stereo, 16, 2);
BENCHMARK_CAPTURE(Kernel, FloatMono, 32, 1);
BENCHMARK_CAPTURE(Kernel, FloatStereo, 32, 2);

}  // namespace

BENCHMARK_MAIN();
