#include "SampleMapping.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Audio as it is: every sample +-0 or of a magnitude from 2^-22 up to below
// 2^24 (exponent fields 105 to 150). For those, double arithmetic is exact
// (see kFastExponentLow) and the sum lies within the signed 32-bit range, so
// truncating it to 32 bits gives the low eight bits of the 64-bit truncation.
// MapPlainBlock maps a block of such samples four at a time with SSE2 and
// returns true; if any sample of the block is not plain it returns false and
// the caller maps the block one sample at a time (what it wrote to `out` is
// then overwritten).
#if defined(__SSE2__)
constexpr int kPlainExponentLow = static_cast<int>(kFastExponentLow);  // 2^-22
constexpr int kPlainExponentHigh = 150;                                // below 2^24

// The first channel of four frames: mono frames are four floats in a row,
// stereo frames every second float.
inline __m128 LoadFour(const std::uint8_t* in, std::size_t step) {
    const auto* p = reinterpret_cast<const float*>(in);
    if (step == 4) return _mm_loadu_ps(p);
    return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// Plain-sample mask (all ones where plain) and the four mapped values as
// 32-bit integers, only the low eight bits of which are meaningful.
inline __m128i MapFour(__m128 samples, __m128i& plain) {
    const __m128i bits = _mm_castps_si128(samples);
    const __m128i exponent = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(exponent, _mm_set1_epi32(kPlainExponentLow - 1)),
                                          _mm_cmplt_epi32(exponent, _mm_set1_epi32(kPlainExponentHigh + 1)));
    const __m128i zero = _mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128());
    plain = _mm_and_si128(plain, _mm_or_si128(inRange, zero));
    const __m128d scale = _mm_set1_pd(127.0), centre = _mm_set1_pd(128.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(samples), scale), centre);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), scale), centre);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

bool MapPlainBlock(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out) {
    if (step != 4 && step != 8) return false;
    __m128i plain = _mm_set1_epi32(-1);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    std::size_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_and_si128(MapFour(LoadFour(in + (i + 4 * static_cast<std::size_t>(k)) * step, step), plain), lowByte);
        }
        // Values 0..255: neither pack saturates.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
    for (; i < frames; ++i) {  // the last few: the exact mapping, one by one
        const auto mapped = MapFloat(Load<float>(in + i * step));
        if (!mapped) return false;
        out[i] = *mapped;
    }
    return true;
}
#else
bool MapPlainBlock(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*) { return false; }
#endif

}  // namespace

std::optional<std::uint8_t> MapFloatSample(float sample) { return MapFloat(sample); }

std::optional<BlockFormat> BlockFormatFor(std::uint16_t bitsPerSample, std::uint16_t channels) {
    if (channels != 1 && channels != 2) return std::nullopt;
    switch (bitsPerSample) {
        case 8: return BlockFormat{SampleFormat::Unsigned8, channels};
        case 16: return BlockFormat{SampleFormat::Int16, 2u * channels};
        case 32: return BlockFormat{SampleFormat::Float32, 4u * channels};
        default: return std::nullopt;
    }
}

std::optional<std::size_t> ConvertBlock(const BlockFormat& format, std::span<const std::uint8_t> input,
                                        std::span<std::uint8_t> output) {
    const std::size_t step = format.FrameSize;
    const std::size_t frames = input.size() / step;  // a partial frame is never looked at
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    switch (format.Format) {
        case SampleFormat::Unsigned8:
            for (std::size_t i = 0; i < frames; ++i) out[i] = in[i * step];
            break;
        case SampleFormat::Int16:
            for (std::size_t i = 0; i < frames; ++i) out[i] = MapInt16Sample(Load<std::int16_t>(in + i * step));
            break;
        case SampleFormat::Float32:
            if (MapPlainBlock(in, frames, step, out)) break;
            for (std::size_t i = 0; i < frames; ++i) {
                const auto mapped = MapFloat(Load<float>(in + i * step));
                if (!mapped) return std::nullopt;
                out[i] = *mapped;
            }
            break;
    }
    return frames;
}

}  // namespace vorn
