// The wide per-block kernels: each maps the first frames of a block, 16 at a
// time, and returns how many frames it mapped (a multiple of 16); the exact
// scalar path in SampleMapping.cpp maps the rest. CMake builds one
// implementation: SSE2 (with an AVX2 and FMA float kernel beside it) where the
// compiler targets it, none elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorn::kernels {

// Which wide kernels map the blocks: the AVX2 and FMA float kernel (with the SSE2
// 16-bit one), the SSE2 kernels, or none, so that the exact scalar path maps
// every frame.
enum class Kernel { Avx2, Sse2, Exact };

// The kernels this build holds, best first; Exact is always among them.
std::span<const Kernel> BuiltKernels();
// Whether this CPU can run `kernel` (asked of the CPU once), whether or not
// this build holds it.
bool CpuRuns(Kernel kernel);
// The kernels this build holds and this CPU can run, the one the run uses
// first. Every one gives the same bytes; the tests run them all.
std::span<const Kernel> AvailableKernels();
// Makes this thread's blocks go through `kernel`, which must be available.
void UseKernel(Kernel kernel);
const char* KernelName(Kernel kernel);

// 16-bit samples, the first of every `step` bytes (2 or 4): sample / 256
// truncated toward zero, plus 128.
std::size_t MapInt16Frames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out);

// Float samples, the first of every `step` bytes (4 or 8), mapped with
// double arithmetic: f * 127 + 128 is exact in a double for every float whose
// sum lies within the signed 32-bit range, except that double precision
// rounds a sum just below 128 up to 128, for negative floats of a magnitude
// below about 1e-16, where the exact mapping gives 127 from about 2.7e-20 on.
// Returns 0 (and leaves `out` unspecified) when any sample of the block's
// 16-frame groups is such a small negative float (below 2^-22, -0 apart), or
// its sum falls outside the 32-bit range, or it is NaN or infinite: the
// caller then maps the whole block exactly. `beyond` gets how many of the
// mapped samples lie beyond full scale (a magnitude above 1), which the
// mapping wraps around.
std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out,
                                std::size_t& beyond);

// Bit patterns, as signed 32-bit integers: -0.0, the conversion's
// out-of-range value; and -2^-22, below which (as integers, down to -0)
// lie the negative floats of a smaller magnitude.
inline constexpr std::int32_t kMinusZeroBits = INT32_MIN;
inline constexpr std::int32_t kTinyNegativeEndBits = static_cast<std::int32_t>(0xB4800000u);
// The bits of 1.0f: magnitudes above it, as integers, lie beyond full scale.
inline constexpr std::int32_t kOneBits = 0x3F800000;

}  // namespace vorn::kernels
