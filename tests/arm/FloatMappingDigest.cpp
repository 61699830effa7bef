// Prints digests of what the float mapping makes of every float bit pattern
// (or of every STRIDE-th one), and the per-block kernel of every 16th block
// of 256 of them: one line per 2^24 patterns. Two builds whose lines agree
// give the same bytes and the same errors for all of those floats;
// tests/arm/run.sh compares an ARM build, under qemu-user, with this
// machine's, which float_mapping_exhaustive checks against the 80-bit
// computation. (Without SIMD, as on ARM, the block kernel is the scalar
// mapping in a loop: a sample of the blocks checks the loop, and emulating
// it for every float would take four times as long.)
//   float_mapping_digest [STRIDE]
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "SampleMapping.h"

namespace {

constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
constexpr std::uint64_t kRange = std::uint64_t{1} << 24;

// Each step is a bijection of the running value, so one differing word
// always shows; a word a step keeps it cheap under emulation.
struct Digest {
    std::uint64_t Value = 0xcbf29ce484222325u;
    void Add(std::uint64_t word) { Value = std::rotl((Value ^ word) * 0x9e3779b97f4a7c15u, 31); }
    void AddBytes(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t k = 0; k < count; k += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + k, std::min<std::size_t>(8, count - k));
            Add(word);
        }
    }
};

// A mapped sample, or 256 for the floating-point error.
std::uint64_t Code(const std::optional<std::uint8_t>& mapped) { return mapped ? *mapped : 256u; }

// The kernel on the block as mono, then on each half as the first channel of
// stereo frames whose second channel is NaN: whether it refuses the block,
// its bytes, and how many samples it counts beyond full scale.
void AddBlock(const std::vector<float>& samples, Digest& digest) {
    std::uint8_t out[256];
    std::size_t beyond = 0;
    const auto mono = vorn::ConvertBlock(*vorn::BlockFormatFor(32, 1),
                                         {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4},
                                         out, &beyond);
    digest.Add(mono ? *mono : ~std::uint64_t{0});
    if (mono) {
        digest.AddBytes(out, *mono);
        digest.Add(beyond);
    }
    for (std::size_t half = 0; half < samples.size(); half += 128) {
        const std::size_t count = std::min<std::size_t>(128, samples.size() - half);
        std::vector<float> stereo(2 * count, std::numeric_limits<float>::quiet_NaN());
        for (std::size_t k = 0; k < count; ++k) stereo[2 * k] = samples[half + k];
        beyond = 0;
        const auto result = vorn::ConvertBlock(
            *vorn::BlockFormatFor(32, 2), {reinterpret_cast<const std::uint8_t*>(stereo.data()), stereo.size() * 4},
            out, &beyond);
        digest.Add(result ? *result : ~std::uint64_t{0});
        if (result) {
            digest.AddBytes(out, *result);
            digest.Add(beyond);
        }
    }
}

std::uint64_t RangeDigest(std::uint64_t begin, std::uint64_t stride) {
    Digest digest;
    std::vector<float> samples;
    // The first pattern of the range that the stride reaches.
    std::uint64_t bits = (begin + stride - 1) / stride * stride;
    for (std::uint64_t block = 0; bits < begin + kRange; ++block) {
        samples.clear();
        for (; bits < begin + kRange && samples.size() < 256; bits += stride) {
            const auto pattern = static_cast<std::uint32_t>(bits);
            float sample;
            std::memcpy(&sample, &pattern, sizeof sample);
            digest.Add(Code(vorn::MapFloatSample(sample)));
            samples.push_back(sample);
        }
        if (!samples.empty() && block % 16 == 0) AddBlock(samples, digest);
    }
    return digest.Value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t stride = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    if (argc > 2 || stride == 0 || stride >= kAll) {
        std::fprintf(stderr, "usage: float_mapping_digest [STRIDE]\n");
        return 2;
    }
    constexpr std::size_t kRanges = kAll / kRange;
    std::vector<std::uint64_t> digests(kRanges);
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::size_t range = t; range < kRanges; range += threads) {
                digests[range] = RangeDigest(range * kRange, stride);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t range = 0; range < kRanges; ++range) {
        std::printf("%08" PRIx64 " %016" PRIx64 "\n", range * kRange, digests[range]);
    }
    return 0;
}
