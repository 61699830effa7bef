// The wide per-block kernels: each maps the first frames of a block, 16 at a
// time, and returns how many frames it mapped (a multiple of 16); the exact
// scalar path in SampleMapping.cpp maps the rest. CMake builds one
// implementation: SSE2 where the compiler targets it, plain C++ elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::kernels {

// 16-bit samples, the first of every `step` bytes (2 or 4): sample / 256
// truncated toward zero, plus 128.
std::size_t MapInt16Frames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out);

// Float samples, the first of every `step` bytes (4 or 8), when every one of
// them is "plain": +-0, or of a magnitude from 2^-22 up to below 2^24. For
// those, double arithmetic gives the exact sum of f * 127 + 128, within the
// signed 32-bit range. Returns 0 (and leaves `out` unspecified) when any
// sample of the block's 16-frame groups is not plain: the caller then maps the
// whole block exactly.
std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out);

// The smallest exponent field of a plain float (2^-22).
inline constexpr std::uint32_t kPlainExponentLow = 105;
// The largest (below 2^24).
inline constexpr std::uint32_t kPlainExponentHigh = 150;

}  // namespace vorn::kernels
