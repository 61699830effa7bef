// Compares the exact float mapping with the x87 80-bit computation it stands
// for, over every one of the 2^32 float bit patterns. Needs a long double with
// a 64-bit significand (x86 Linux); takes minutes, so it runs only on request.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "SampleMapping.h"

static_assert(LDBL_MANT_DIG == 64, "the reference needs the 80-bit extended format");

namespace {

std::optional<std::uint8_t> Reference(float sample) {
    if (std::isnan(sample) || std::isinf(sample)) return std::nullopt;
    // The product is exact in 64 bits; the sum is rounded once.
    const long double sum = static_cast<long double>(sample) * 127.0L + 128.0L;
    const long double truncated = std::trunc(sum);
    if (truncated < -9223372036854775808.0L || truncated >= 9223372036854775808.0L) return std::nullopt;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(truncated)));
}

struct Tally {
    std::uint64_t Mismatches = 0;
    std::uint64_t Errors = 0;
    std::uint32_t FirstMismatch = 0;
};

void Check(std::uint64_t begin, std::uint64_t end, Tally& tally) {
    for (std::uint64_t i = begin; i < end; ++i) {
        const auto bits = static_cast<std::uint32_t>(i);
        float sample;
        std::memcpy(&sample, &bits, sizeof sample);
        const auto expected = Reference(sample);
        const auto actual = vorn::MapFloatSample(sample);
        if (!expected) ++tally.Errors;
        if (expected != actual && tally.Mismatches++ == 0) tally.FirstMismatch = bits;
    }
}

}  // namespace

int main() {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back(Check, kAll * t / threads, kAll * (t + 1) / threads, std::ref(tallies[t]));
    }
    Tally total;
    for (unsigned t = 0; t < threads; ++t) {
        workers[t].join();
        if (tallies[t].Mismatches > 0 && total.Mismatches == 0) total.FirstMismatch = tallies[t].FirstMismatch;
        total.Mismatches += tallies[t].Mismatches;
        total.Errors += tallies[t].Errors;
    }
    std::printf("checked %" PRIu64 " float bit patterns: %" PRIu64 " mismatches, %" PRIu64
                " raise the floating-point error\n",
                kAll, total.Mismatches, total.Errors);
    if (total.Mismatches > 0) std::printf("first mismatch: 0x%08" PRIx32 "\n", total.FirstMismatch);
    return total.Mismatches == 0 ? 0 : 1;
}
