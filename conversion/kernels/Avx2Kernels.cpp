// The float kernel with AVX2 and FMA, eight floats per instruction; built
// with -mavx2 -mfma and called by Sse2Kernels.cpp only where the CPU has both.
// Sound within full scale is mapped in float arithmetic under round-down,
// one FMA per eight samples; anything else in double arithmetic as the SSE2
// kernel does.
// Same mapping and same refusals as the SSE2 kernel (BlockKernels.h).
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

// Lanes whose magnitude lies above 1.0f (NaN and infinity among them): all
// ones.
inline __m256i BeyondFullScale(__m256 samples) {
    return _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_castps_si256(samples), _mm256_set1_epi32(0x7FFFFFFF)),
                              _mm256_set1_epi32(kOneBits));
}

// Marks in `odd` the small negative floats the double arithmetic would
// round up (the caller then maps the block exactly).
inline void MarkTinyNegatives(__m256 samples, __m256i& odd) {
    const __m256i bits = _mm256_castps_si256(samples);
    odd = _mm256_or_si256(odd, _mm256_and_si256(_mm256_cmpgt_epi32(bits, _mm256_set1_epi32(kMinusZeroBits)),
                                                _mm256_cmpgt_epi32(_mm256_set1_epi32(kTinyNegativeEndBits), bits)));
}

// Eight floats of magnitude at most 1, in float arithmetic and still exact,
// with the rounding mode set to round down (RoundingDown): the sum
// f * 127 + 128 lies in [1, 255], and a sum rounded down once (FMA) never
// falls below the integer under it, nor reaches the one above, so its
// truncation is the exact sum's.
inline __m256i MapEightWithinFullScale(__m256 samples) {
    return _mm256_cvttps_epi32(_mm256_fmadd_ps(samples, _mm256_set1_ps(127.0F), _mm256_set1_ps(128.0F)));
}

// The SSE rounding mode for the float arithmetic above, and back to the
// thread's own for the double arithmetic (which needs round to nearest) and
// on return. The empty asm statements keep the loads and stores, and the
// values computed from them, on their side of each switch, so that the
// compiler cannot move arithmetic into the other mode.
class RoundingDown {
public:
    RoundingDown() : saved_(_mm_getcsr()) { Down(); }
    ~RoundingDown() { Restore(); }
    RoundingDown(const RoundingDown&) = delete;
    RoundingDown& operator=(const RoundingDown&) = delete;
    void Down() const {
        asm volatile("" ::: "memory");
        _mm_setcsr((saved_ & ~kRoundingBits) | kRoundDown);
        asm volatile("" ::: "memory");
    }
    void Restore() const {
        asm volatile("" ::: "memory");
        _mm_setcsr(saved_);
        asm volatile("" ::: "memory");
    }
    template <typename... V> static void Fence(V&... values) { (Pin(values), ...); }

private:
    static constexpr unsigned kRoundingBits = 0x6000, kRoundDown = 0x2000;
    template <typename V> static void Pin(V& value) { asm volatile("" : "+x"(value)::"memory"); }
    unsigned saved_;
};

// Eight floats of any magnitude, in double arithmetic, in two halves of four
// 32-bit integers; the conversion's out-of-range value marks `odd` as in the
// SSE2 kernel.
inline void MapEightFloats(__m256 samples, __m128i& low, __m128i& high, __m256i& odd) {
    const __m256d scale = _mm256_set1_pd(127.0), centre = _mm256_set1_pd(128.0);
    low = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(samples)), scale), centre));
    high = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(samples, 1)), scale), centre));
    odd = _mm256_or_si256(odd, _mm256_cmpeq_epi32(_mm256_set_m128i(high, low), _mm256_set1_epi32(kMinusZeroBits)));
}

}  // namespace

std::size_t MapPlainFloatFrames(const std::uint8_t* in, std::size_t frames, std::size_t step, std::uint8_t* out,
                                std::size_t& beyond) {
    __m256i odd = _mm256_setzero_si256();
    __m256i count = _mm256_setzero_si256();  // per lane; a block is far below 2^31 frames
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    std::size_t i = 0;
    {
        const RoundingDown rounding;
        for (; i + 16 <= frames; i += 16) {
            __m256 first = LoadEightFloats(in + i * step, step);
            __m256 second = LoadEightFloats(in + (i + 8) * step, step);
            MarkTinyNegatives(first, odd);
            MarkTinyNegatives(second, odd);
            const __m256i beyondFirst = BeyondFullScale(first), beyondSecond = BeyondFullScale(second);
            // All ones counts as -1: counted down.
            count = _mm256_sub_epi32(_mm256_sub_epi32(count, beyondFirst), beyondSecond);
            __m128i v[4];
            if (_mm256_testz_si256(_mm256_or_si256(beyondFirst, beyondSecond), _mm256_set1_epi32(-1))) {
                // Sound within full scale, as nearly all of it is: 1..255,
                // nothing to wrap.
                const __m256i a = MapEightWithinFullScale(first), b = MapEightWithinFullScale(second);
                v[0] = _mm256_castsi256_si128(a);
                v[1] = _mm256_extracti128_si256(a, 1);
                v[2] = _mm256_castsi256_si128(b);
                v[3] = _mm256_extracti128_si256(b, 1);
            } else {
                rounding.Restore();
                RoundingDown::Fence(first, second);
                MapEightFloats(first, v[0], v[1], odd);
                MapEightFloats(second, v[2], v[3], odd);
                for (__m128i& value : v) value = _mm_and_si128(value, lowByte);
                RoundingDown::Fence(v[0], v[1], v[2], v[3], odd);
                rounding.Down();
            }
            // Values 0..255: neither pack saturates.
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        }
    }
    if (!_mm256_testz_si256(odd, odd)) return 0;
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), count);
    beyond = 0;
    for (const std::uint32_t lane : lanes) beyond += lane;
    return i;
}

}  // namespace vorn::kernels::avx2
