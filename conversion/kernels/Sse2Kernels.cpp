// The per-block kernels with SSE2, 16 frames at a time.
#include <emmintrin.h>

#include "BlockKernels.h"

namespace vorn::kernels {

namespace avx2 {
// Avx2Kernels.cpp, built for AVX2 and FMA; called only where the CPU has both.
std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out,
                                std::size_t& beyond);
}  // namespace avx2

namespace {

// Per thread, so that a test can run every kernel side by side.
thread_local Kernel chosen = AvailableKernels().front();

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

inline std::size_t SumLanes(__m128i count) {
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), count);
    return std::size_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// The first channel of four frames: mono frames are four floats in a row,
// stereo frames every second float.
inline __m128 LoadFourFloats(const std::uint8_t* in, std::size_t step) {
    const auto* p = reinterpret_cast<const float*>(in);
    if (step == 4) return _mm_loadu_ps(p);
    return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// The four mapped values as 32-bit integers, only the low eight bits of
// which are meaningful; `odd` gains all ones in the lanes whose value this
// way may differ from the exact mapping (see BlockKernels.h).
inline __m128i MapFourFloats(__m128 samples, __m128i& odd, __m128i& beyond) {
    const __m128i bits = _mm_castps_si128(samples);
    // Magnitudes above 1.0f: all ones (-1) in their lanes, counted down.
    beyond = _mm_sub_epi32(beyond, _mm_cmpgt_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF)),
                                                   _mm_set1_epi32(kOneBits)));
    const __m128i minusZero = _mm_set1_epi32(kMinusZeroBits);
    odd = _mm_or_si128(odd, _mm_and_si128(_mm_cmpgt_epi32(bits, minusZero),
                                          _mm_cmplt_epi32(bits, _mm_set1_epi32(kTinyNegativeEndBits))));
    const __m128d scale = _mm_set1_pd(127.0), centre = _mm_set1_pd(128.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(samples), scale), centre);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), scale), centre);
    const __m128i mapped = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    // Out of range, NaN or infinite: the conversion's "indefinite" value.
    odd = _mm_or_si128(odd, _mm_cmpeq_epi32(mapped, minusZero));
    return mapped;
}

}  // namespace

// The AVX2 and FMA kernel maps twice the floats per instruction and most of
// them in float arithmetic; the CPU decides whether it runs.
std::span<const Kernel> BuiltKernels() {
    static constexpr Kernel kBuilt[] = {Kernel::Avx2, Kernel::Sse2, Kernel::Exact};
    return kBuilt;
}

void UseKernel(Kernel kernel) { chosen = kernel; }

std::size_t MapInt16Frames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out) {
    if ((step != 2 && step != 4) || chosen == Kernel::Exact) return 0;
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

std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out,
                                std::size_t& beyond) {
    beyond = 0;
    if ((step != 4 && step != 8) || chosen == Kernel::Exact) return 0;
    if (chosen == Kernel::Avx2) return avx2::MapPlainFloatFrames(in, frames, step, out, beyond);
    __m128i odd = _mm_setzero_si128();
    __m128i count = _mm_setzero_si128();  // per lane; a block is far below 2^31 frames
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    std::size_t i = 0;
    for (; i + kGroup <= frames; i += kGroup) {
        __m128i v[4];
        for (std::size_t k = 0; k < 4; ++k) {
            v[k] = _mm_and_si128(MapFourFloats(LoadFourFloats(in + (i + 4 * k) * step, step), odd, count), lowByte);
        }
        // Values 0..255: neither pack saturates.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    if (_mm_movemask_epi8(odd) != 0) return 0;
    beyond = SumLanes(count);
    return i;
}

}  // namespace vorn::kernels
