// Sample formats and the pure per-block conversion: input bytes in, unsigned
// 8-bit samples out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Messages.h"

namespace vorn {

// The float mapping: f * 127 + 128 rounded once to a 64-bit significand,
// truncated toward zero to a signed 64-bit integer, low eight bits. Nothing
// for NaN, infinities and sums outside the signed 64-bit range.
std::optional<std::uint8_t> MapFloatSample(float sample);

// The 16-bit mapping: sample / 256 truncated toward zero, plus 128.
constexpr std::uint8_t MapInt16Sample(std::int16_t sample) {
    return static_cast<std::uint8_t>(sample / 256 + 128);
}

enum class SampleFormat { Unsigned8, Int16, Float32 };

struct BlockFormat {
    SampleFormat Format;
    std::uint32_t FrameSize;  // input bytes per frame; the first sample is used
};

// The format the run uses for an input, or nothing if it has no conversion.
// This table alone decides what can be converted; inspection, the header and
// the run all ask it.
std::optional<BlockFormat> BlockFormatFor(std::uint16_t bitsPerSample, std::uint16_t channels);

// Why an input has no block format: the notice that refuses it, checked in
// this order: the sample width, an input that is already in the output
// format, the channel count. Nothing when it has a block format.
std::optional<Notice> FormatRefusal(std::uint16_t bitsPerSample, std::uint16_t channels);

// Converts the whole frames of `input` into `output` (one byte per frame,
// output.size() >= input.size() / FrameSize). Returns the number of bytes
// produced, or nothing if a float sample cannot be mapped; `output` is then
// partly written and must not be used. `beyondFullScale`, where given, gains
// the number of float samples outside -1...1, which the mapping wraps around.
std::optional<std::size_t> ConvertBlock(const BlockFormat& format, std::span<const std::uint8_t> input,
                                        std::span<std::uint8_t> output, std::size_t* beyondFullScale = nullptr);

}  // namespace vorn
