#include "SampleMapping.h"

#include <bit>
#include <cstring>

#include "kernels/BlockKernels.h"

#include "LibraryShim.h"

namespace vorn {

static_assert(std::endian::native == std::endian::little, "samples are read as little-endian images");

namespace {

constexpr std::uint8_t kCentre = 128;

// The float mapping by exact integer arithmetic, for every float; it must give
// the bytes that one rounding of f * 127 + 128 to a 64-bit significand would
// give, on any compiler and any FPU setting.
//
// f = +-m * 2^e with an integer m < 2^24, so f * 127 = +-p * 2^e with p < 2^31.
std::optional<std::uint8_t> MapFloatExact(bool negative, std::uint64_t m, int e) {
    const std::uint64_t p = 127 * m;
    if (p == 0) return kCentre;  // +0 and -0
    if (e >= 0) {
        // An integer sum needs no rounding below 2^64, and anything that large
        // is outside the signed 64-bit range anyway. p >= 127 * 2^23 for the
        // normal floats that get here, so from e = 34 on |f * 127| > 2^63 + 128.
        if (e >= 34) return std::nullopt;
        const std::uint64_t magnitude = p << e;
        constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
        if (!negative) {
            if (magnitude > kTwoTo63 - 1 - kCentre) return std::nullopt;
            return static_cast<std::uint8_t>(magnitude + kCentre);
        }
        if (magnitude > kTwoTo63 + kCentre) return std::nullopt;
        return static_cast<std::uint8_t>(kCentre - magnitude);  // low 8 bits of 128 - |f * 127|
    }
    // A fraction: integer part ip, and whether anything is left below it.
    const int shift = -e;
    const std::uint64_t ip = shift >= 32 ? 0 : p >> shift;
    const bool hasFraction = shift >= 32 ? true : (p & ((std::uint64_t{1} << shift) - 1)) != 0;
    if (!negative) return static_cast<std::uint8_t>(kCentre + ip);  // truncation drops the fraction
    if (!hasFraction || ip >= kCentre) {
        // An exact integer, or a negative sum whose truncation toward zero
        // drops the fraction: 128 - ip either way.
        return static_cast<std::uint8_t>(kCentre - ip);
    }
    if (ip == 0) {
        // 128 - t for a tiny t > 0. Below 128 the 64-bit significand steps by
        // 2^-57, so t <= 2^-58 rounds up to 128 (the tie goes to the even 128)
        // and truncates to 128; any larger t leaves the sum below 128.
        // That is |f| <= 2^-58 / 127, about 2.73e-20.
        constexpr int kHalfStepExponent = 58;
        if (shift - kHalfStepExponent >= 31) return kCentre;  // p < 2^31
        if (shift - kHalfStepExponent >= 0 && p <= (std::uint64_t{1} << (shift - kHalfStepExponent))) {
            return kCentre;
        }
    }
    // Only a tiny t could round across an integer: a fraction at least 2^e
    // apart from the next integer is far wider than half a step there.
    return static_cast<std::uint8_t>(kCentre - 1 - ip);
}

// Sign, exponent and 24-bit significand of an IEEE single.
struct FloatParts {
    bool Negative;
    std::uint32_t ExponentField;
    std::uint32_t Fraction;
};

FloatParts Split(float sample) {
    const auto bits = BitCast<std::uint32_t>(sample);
    return {(bits >> 31) != 0, (bits >> 23) & 0xFF, bits & 0x7FFFFF};
}

// Exponent fields whose floats double precision maps exactly: from 2^-22 up to
// below 2^40, f * 127 + 128 spans at most 53 significant bits, so the double
// sum is the exact sum, and the 64-bit rounding of an exact sum changes nothing.
constexpr std::uint32_t kFastExponentLow = 105;   // e = -45
constexpr std::uint32_t kFastExponentHigh = 166;  // e = 16

inline std::optional<std::uint8_t> MapFloat(float sample) {
    const FloatParts parts = Split(sample);
    if (parts.ExponentField >= kFastExponentLow && parts.ExponentField <= kFastExponentHigh) {
        const double sum = static_cast<double>(sample) * 127.0 + 128.0;
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(sum)));
    }
    if (parts.ExponentField == 0xFF) return std::nullopt;  // NaN or infinite
    if (parts.ExponentField == 0) return MapFloatExact(parts.Negative, parts.Fraction, -149);  // subnormal or zero
    return MapFloatExact(parts.Negative, parts.Fraction | 0x800000u, static_cast<int>(parts.ExponentField) - 150);
}

template <typename Sample>
Sample Load(const std::uint8_t* bytes) {
    Sample sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

}  // namespace

std::optional<std::uint8_t> MapFloatSample(float sample) { return MapFloat(sample); }

namespace {

struct BlockFormatRow {
    std::uint16_t BitsPerSample;
    std::uint16_t Channels;
    SampleFormat Format;
};

// Every input the converter takes. 8-bit mono is missing on purpose: it is
// the output format already.
constexpr BlockFormatRow kBlockFormats[] = {
    {8, 2, SampleFormat::Unsigned8},
    {16, 1, SampleFormat::Int16}, {16, 2, SampleFormat::Int16},
    {32, 1, SampleFormat::Float32}, {32, 2, SampleFormat::Float32},
};

}  // namespace

std::optional<BlockFormat> BlockFormatFor(std::uint16_t bitsPerSample, std::uint16_t channels) {
    for (const BlockFormatRow& row : kBlockFormats) {
        if (row.BitsPerSample == bitsPerSample && row.Channels == channels) {
            return BlockFormat{row.Format, static_cast<std::uint32_t>(bitsPerSample / 8u * channels)};
        }
    }
    return std::nullopt;
}

std::optional<Notice> FormatRefusal(std::uint16_t bitsPerSample, std::uint16_t channels) {
    if (BlockFormatFor(bitsPerSample, channels)) return std::nullopt;
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 32) return notices::kBadBits;
    if (bitsPerSample == 8 && channels == 1) return notices::kAlreadyConverted;
    if (channels == 0) return notices::kNoChannels;
    return notices::kTooManyChannels;
}

std::optional<std::size_t> ConvertBlock(const BlockFormat& format, std::span<const std::uint8_t> input,
                                        std::span<std::uint8_t> output, std::size_t* beyondFullScale) {
    const std::size_t step = format.FrameSize;
    const std::size_t frames = input.size() / step;  // a partial frame is never looked at
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    switch (format.Format) {
        case SampleFormat::Unsigned8:
            for (std::size_t i = 0; i < frames; ++i) out[i] = in[i * step];
            break;
        case SampleFormat::Int16:
            for (std::size_t i = kernels::MapInt16Frames(in, frames, step, out); i < frames; ++i) {
                out[i] = MapInt16Sample(Load<std::int16_t>(in + i * step));
            }
            break;
        case SampleFormat::Float32: {
            // For real audio the wide kernel maps all but the last few frames;
            // a block it refuses goes the exact way, sample by sample.
            std::size_t beyond = 0;
            for (std::size_t i = kernels::MapPlainFloatFrames(in, frames, step, out, beyond); i < frames; ++i) {
                const float sample = Load<float>(in + i * step);
                const auto mapped = MapFloat(sample);
                if (!mapped) return std::nullopt;
                out[i] = *mapped;
                // On the bit pattern: a magnitude above that of 1.0f.
                beyond += (BitCast<std::uint32_t>(sample) & 0x7FFFFFFFu) > static_cast<std::uint32_t>(kernels::kOneBits);
            }
            if (beyondFullScale != nullptr) *beyondFullScale += beyond;
            break;
        }
    }
    return frames;
}

}  // namespace vorn
