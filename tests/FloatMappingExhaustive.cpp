// Compares the exact float mapping with the x87 80-bit computation it stands
// for, over every one of the 2^32 float bit patterns. Needs a long double with
// a 64-bit significand (x86 Linux); takes minutes, so it runs only on request.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "SampleMapping.h"
#include "kernels/BlockKernels.h"

// Splits the range of bit patterns evenly among worker threads, each counting into a Tally of its
// own, so the counting needs no lock. A worker takes its range in chunks of up to 256 patterns,
// compares the single-sample mapping with the reference value, then passes the same samples and
// expected results through block conversion once per kernel. The main thread joins the workers in
// range order, adds up their tallies, and turns the result into the exit status.
static_assert(LDBL_MANT_DIG == 64, "the reference needs the 80-bit extended format");

namespace {

// Returns no value where the mapping must report an error: NaN, infinity, or a result that does
// not fit a signed 64-bit integer.
std::optional<std::uint8_t> Reference(float sample) {
    if (std::isnan(sample) || std::isinf(sample)) return std::nullopt;
    // The product is exact in 64 bits; the sum is rounded once.
    const long double sum = static_cast<long double>(sample) * 127.0L + 128.0L;
    const long double truncated = std::trunc(sum);
    // This must come before the cast, which is undefined for values out of range. The lower bound,
    // -2^63, still fits; the upper, 2^63, does not.
    if (truncated < -9223372036854775808.0L || truncated >= 9223372036854775808.0L) return std::nullopt;
    // Keeps the low eight bits, so results outside 0 to 255 wrap: -1.5 gives -62.5, truncated to
    // -62, and -62 + 256 = 194.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(truncated)));
}

// The kernels this build holds that the CPU can run; each maps every block.
const std::span<const vorn::kernels::Kernel> kKernels = vorn::kernels::AvailableKernels();

struct Tally {
    std::uint64_t Mismatches = 0;
    std::uint64_t Errors = 0;
    // Means something only when Mismatches is above zero, since 0 is itself a valid pattern.
    std::uint32_t FirstMismatch = 0;
    // Per kernel, in the order of kKernels.
    std::vector<std::uint64_t> BlockMismatches = std::vector<std::uint64_t>(kKernels.size());
    // The first pattern of the differing block, not the exact sample that differs.
    std::vector<std::uint32_t> FirstBlockMismatch = std::vector<std::uint32_t>(kKernels.size());
};

// The per-block kernels too (they map whole blocks of plain samples another
// way): every float once in a mono block of 256 consecutive bit patterns and
// once as the first channel of a stereo block whose second channel is NaN.
bool BlockMatches(const std::vector<float>& samples, const std::vector<std::optional<std::uint8_t>>& expected) {
    bool anyError = false;
    for (const auto& e : expected) anyError |= !e;
    std::uint8_t out[256];
    const auto mono = vorn::ConvertBlock(*vorn::BlockFormatFor(32, 1),
                                         {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4}, out);
    // One unmappable sample must fail the whole block, and a block without one must succeed. The
    // bytes are compared only on success.
    if (anyError != !mono) return false;
    if (mono) {
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (out[k] != *expected[k]) return false;
        }
    }
    // 128 stereo frames fill the same 1024 bytes as 256 mono samples. Each half has its own error
    // flag, as the unmappable samples may all lie in the other half.
    for (std::size_t half = 0; half < samples.size(); half += 128) {
        const std::size_t count = std::min<std::size_t>(128, samples.size() - half);
        std::vector<float> stereo(2 * count, std::numeric_limits<float>::quiet_NaN());
        bool halfError = false;
        for (std::size_t k = 0; k < count; ++k) {
            stereo[2 * k] = samples[half + k];
            halfError |= !expected[half + k];
        }
        const auto result = vorn::ConvertBlock(*vorn::BlockFormatFor(32, 2),
                                               {reinterpret_cast<const std::uint8_t*>(stereo.data()), stereo.size() * 4}, out);
        if (halfError != !result) return false;
        if (result) {
            for (std::size_t k = 0; k < count; ++k) {
                if (out[k] != *expected[half + k]) return false;
            }
        }
    }
    return true;
}

// Covers begin up to but not including end. The index has 64 bits because end can be 2^32.
void Check(std::uint64_t begin, std::uint64_t end, Tally& tally) {
    std::vector<float> samples;
    std::vector<std::optional<std::uint8_t>> expected;
    for (std::uint64_t chunk = begin; chunk < end; chunk += 256) {
        samples.clear();
        expected.clear();
        // Ranges need not be multiples of 256: with three threads the first ends at 1431655765, so
        // its last block holds 85 patterns.
        for (std::uint64_t i = chunk; i < std::min(end, chunk + 256); ++i) {
            const auto bits = static_cast<std::uint32_t>(i);
            float sample;
            std::memcpy(&sample, &bits, sizeof sample);
            const auto reference = Reference(sample);
            const auto actual = vorn::MapFloatSample(sample);
            if (!reference) ++tally.Errors;
            // Two empty optionals compare equal, so an error expected and reported is a match. The
            // count rises only on a mismatch, and its old value of zero marks the first.
            if (reference != actual && tally.Mismatches++ == 0) tally.FirstMismatch = bits;
            samples.push_back(sample);
            expected.push_back(reference);
        }
        for (std::size_t k = 0; k < kKernels.size(); ++k) {
            vorn::kernels::UseKernel(kKernels[k]);
            if (!BlockMatches(samples, expected) && tally.BlockMismatches[k]++ == 0) {
                tally.FirstBlockMismatch[k] = static_cast<std::uint32_t>(chunk);
            }
        }
    }
}

}  // namespace

int main() {
    // hardware_concurrency may return 0, which would leave no workers and divide nothing.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // Multiplying before dividing makes each range end where the next begins, and the last end
        // at exactly 2^32.
        workers.emplace_back(Check, kAll * t / threads, kAll * (t + 1) / threads, std::ref(tallies[t]));
    }
    Tally total;
    for (unsigned t = 0; t < threads; ++t) {
        workers[t].join();
        // Ranges ascend with t, so the first one found is the lowest. The test must precede the
        // addition below.
        if (tallies[t].Mismatches > 0 && total.Mismatches == 0) total.FirstMismatch = tallies[t].FirstMismatch;
        total.Mismatches += tallies[t].Mismatches;
        total.Errors += tallies[t].Errors;
        for (std::size_t k = 0; k < kKernels.size(); ++k) {
            if (tallies[t].BlockMismatches[k] > 0 && total.BlockMismatches[k] == 0) {
                total.FirstBlockMismatch[k] = tallies[t].FirstBlockMismatch[k];
            }
            total.BlockMismatches[k] += tallies[t].BlockMismatches[k];
        }
    }
    std::printf("checked %" PRIu64 " float bit patterns: %" PRIu64 " mismatches, %" PRIu64
                " raise the floating-point error\n",
                kAll, total.Mismatches, total.Errors);
    if (total.Mismatches > 0) std::printf("first mismatch: 0x%08" PRIx32 "\n", total.FirstMismatch);
    bool blocksMatch = true;
    for (std::size_t k = 0; k < kKernels.size(); ++k) {
        std::printf("%s kernel, mono and stereo blocks of 256 patterns: %" PRIu64 " blocks differ\n",
                    vorn::kernels::KernelName(kKernels[k]), total.BlockMismatches[k]);
        if (total.BlockMismatches[k] > 0) {
            std::printf("first differing block: 0x%08" PRIx32 "\n", total.FirstBlockMismatch[k]);
        }
        blocksMatch = blocksMatch && total.BlockMismatches[k] == 0;
    }
    // Patterns that raise the error are expected and do not affect the exit status.
    return total.Mismatches == 0 && blocksMatch ? 0 : 1;
}
