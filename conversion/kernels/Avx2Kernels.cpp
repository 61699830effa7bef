// The float kernel with AVX2, eight floats per instruction; built with
// -mavx2 and called by Sse2Kernels.cpp only where the CPU has AVX2. Same
// mapping and same refusals as the SSE2 kernel (BlockKernels.h).
#include <immintrin.h>

#include "BlockKernels.h"

namespace vorn::kernels::avx2 {

namespace {

// The first channel of eight frames: mono frames are eight floats in a row,
// stereo frames every second float (gathered within each half, then the
// quarters put in order).
inline __m256 LoadEightFloats(const std::uint8_t* in, std::size_t step) {
    const auto* p = reinterpret_cast<const float*>(in);
    if (step == 4) return _mm256_loadu_ps(p);
    const __m256 picked = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(picked), _MM_SHUFFLE(3, 1, 2, 0)));
}

// The eight mapped values, in two halves of four 32-bit integers; `odd` as
// in the SSE2 kernel.
inline void MapEightFloats(__m256 samples, __m128i& low, __m128i& high, __m256i& odd, __m256i& beyond) {
    const __m256i bits = _mm256_castps_si256(samples);
    // Magnitudes above 1.0f: all ones (-1) in their lanes, counted down.
    beyond = _mm256_sub_epi32(beyond, _mm256_cmpgt_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFFFF)),
                                                         _mm256_set1_epi32(kOneBits)));
    const __m256i minusZero = _mm256_set1_epi32(kMinusZeroBits);
    odd = _mm256_or_si256(odd, _mm256_and_si256(_mm256_cmpgt_epi32(bits, minusZero),
                                                _mm256_cmpgt_epi32(_mm256_set1_epi32(kTinyNegativeEndBits), bits)));
    const __m256d scale = _mm256_set1_pd(127.0), centre = _mm256_set1_pd(128.0);
    low = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(samples)), scale), centre));
    high = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(samples, 1)), scale), centre));
    odd = _mm256_or_si256(odd, _mm256_cmpeq_epi32(_mm256_set_m128i(high, low), minusZero));
}

}  // namespace

std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out,
                                std::size_t& beyond) {
    __m256i odd = _mm256_setzero_si256();
    __m256i count = _mm256_setzero_si256();  // per lane; a block is far below 2^31 frames
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    std::size_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        __m128i v[4];
        MapEightFloats(LoadEightFloats(in + i * step, step), v[0], v[1], odd, count);
        MapEightFloats(LoadEightFloats(in + (i + 8) * step, step), v[2], v[3], odd, count);
        for (__m128i& value : v) value = _mm_and_si128(value, lowByte);
        // Values 0..255: neither pack saturates.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    if (!_mm256_testz_si256(odd, odd)) return 0;
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), count);
    beyond = 0;
    for (const std::uint32_t lane : lanes) beyond += lane;
    return i;
}

}  // namespace vorn::kernels::avx2
