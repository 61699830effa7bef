// The per-block kernels with SSE2, 16 frames at a time.
#include <emmintrin.h>

#include "BlockKernels.h"

namespace vorn::kernels {

namespace {

constexpr std::size_t kGroup = 16;

// Eight first-channel 16-bit samples: mono frames are eight samples in a row,
// stereo frames every second sample (the low half of each 32-bit frame).
inline __m128i LoadEightInt16(const std::uint8_t* in, std::size_t step) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (step == 2) return first;
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    // Sign-extend the low halves to 32 bits; they fit back into 16 unsaturated.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
}

// sample / 256 truncated toward zero: negative samples get 255 added before
// the arithmetic shift, so they round up instead of down. -128..127.
inline __m128i DivideBy256(__m128i samples) {
    const __m128i bias = _mm_srli_epi16(_mm_srai_epi16(samples, 15), 8);
    return _mm_srai_epi16(_mm_add_epi16(samples, bias), 8);
}

// The first channel of four frames: mono frames are four floats in a row,
// stereo frames every second float.
inline __m128 LoadFourFloats(const std::uint8_t* in, std::size_t step) {
    const auto* p = reinterpret_cast<const float*>(in);
    if (step == 4) return _mm_loadu_ps(p);
    return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// Plain-sample mask (all ones where plain) and the four mapped values as
// 32-bit integers, only the low eight bits of which are meaningful.
inline __m128i MapFourFloats(__m128 samples, __m128i& plain) {
    const __m128i bits = _mm_castps_si128(samples);
    const __m128i exponent = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128i inRange =
        _mm_and_si128(_mm_cmpgt_epi32(exponent, _mm_set1_epi32(static_cast<int>(kPlainExponentLow) - 1)),
                      _mm_cmplt_epi32(exponent, _mm_set1_epi32(static_cast<int>(kPlainExponentHigh) + 1)));
    const __m128i zero = _mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128());
    plain = _mm_and_si128(plain, _mm_or_si128(inRange, zero));
    const __m128d scale = _mm_set1_pd(127.0), centre = _mm_set1_pd(128.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(samples), scale), centre);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), scale), centre);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

}  // namespace

std::size_t MapInt16Frames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out) {
    if (step != 2 && step != 4) return 0;
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + kGroup <= frames; i += kGroup) {
        const __m128i low = DivideBy256(LoadEightInt16(in + i * step, step));
        const __m128i high = DivideBy256(LoadEightInt16(in + (i + 8) * step, step));
        // -128..127 packs without saturation; flipping the top bit adds 128.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi16(low, high), flip));
    }
    return i;
}

std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out) {
    if (step != 4 && step != 8) return 0;
    __m128i plain = _mm_set1_epi32(-1);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    std::size_t i = 0;
    for (; i + kGroup <= frames; i += kGroup) {
        __m128i v[4];
        for (std::size_t k = 0; k < 4; ++k) {
            v[k] = _mm_and_si128(MapFourFloats(LoadFourFloats(in + (i + 4 * k) * step, step), plain), lowByte);
        }
        // Values 0..255: neither pack saturates.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return _mm_movemask_epi8(plain) == 0xFFFF ? i : 0;
}

}  // namespace vorn::kernels
