// AVX2 forms of the row stages that scaling spends its time in: UYVY unpacking and packing
// and the two-tap filters. Each handles a prefix of its range and returns where it stopped;
// the plain code does the rest with the same arithmetic.
#include <immintrin.h>

#include "outside/picturo/picturo_simd.h"

// The attribute enables AVX2 for the marked functions alone, so the rest of the build needs no
// AVX2 flag. A caller must therefore know that the processor has it, as FilterRow does by asking
// SimdEnabled() first.
#define PICTURO_AVX2 __attribute__((target("avx2")))

namespace picturo {

namespace {

// Q15 to 8 bits with rounding, held to 1..254 so that the codes 0 and 255 are never written. The
// 16-bit add wraps above 32703, so samples must not exceed that; 255 << 7 = 32640 fits.
PICTURO_AVX2 inline __m256i Legal8(__m256i v) {
    const __m256i q = _mm256_srai_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(64)), 7);
    return _mm256_min_epi16(_mm256_max_epi16(q, _mm256_set1_epi16(1)), _mm256_set1_epi16(254));
}

PICTURO_AVX2 inline __m128i Legal8(__m128i v) {
    const __m128i q = _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(64)), 7);
    return _mm_min_epi16(_mm_max_epi16(q, _mm_set1_epi16(1)), _mm_set1_epi16(254));
}

}  // namespace

// Each 16-bit word of the line has chroma in its low byte and Y' in its high byte. x0 must be
// even, since x / 2 picks the chroma pair. Fewer than 16 remaining pixels are left to the caller,
// from the returned x.
PICTURO_AVX2 int UnpackUyvyAvx2(const uint8_t* line, int x0, int x1, const Row& out) {
    const __m256i low_byte = _mm256_set1_epi16(0xFF), low_half = _mm256_set1_epi32(0xFFFF);
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 2 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.ch[0] + x), _mm256_slli_epi16(_mm256_srli_epi16(p, 8), 7));
        const __m256i c = _mm256_and_si256(p, low_byte);
        // The pack works within 128-bit halves and gives U0-3 V0-3 U4-7 V4-7; 0xD8 swaps the
        // middle quarters, so all U come before all V.
        const __m256i uv = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(c, low_half), _mm256_srli_epi32(c, 16)), 0xD8);
        const __m256i uv15 = _mm256_slli_epi16(uv, 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.ch[1] + x / 2), _mm256_castsi256_si128(uv15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.ch[2] + x / 2), _mm256_extracti128_si256(uv15, 1));
    }
    return x;
}

// Inverse of the unpacking: byte 128 was widened to 16384, and (16384 + 64) >> 7 gives 128 again.
PICTURO_AVX2 int PackUyvyAvx2(const Row& luma, const Row& chroma, uint8_t* line, int x0, int x1) {
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        const __m256i y = Legal8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma.ch[0] + x)));
        const __m128i u = Legal8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.ch[1] + x / 2)));
        const __m128i v = Legal8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.ch[2] + x / 2)));
        // Interleaving from 128-bit registers already yields pixel order, so no permute is needed
        // here.
        const __m256i c = _mm256_set_m128i(_mm_unpackhi_epi16(u, v), _mm_unpacklo_epi16(u, v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 2 * x), _mm256_or_si256(c, _mm256_slli_epi16(y, 8)));
    }
    return x;
}

// The weights must lie two per output, as BuildFilter lays them out for two taps.
PICTURO_AVX2 int FilterRow2Avx2(const int16_t* src, int16_t* dst, const int32_t* start, const int16_t* weights,
                                int count) {
    const __m256i round = _mm256_set1_epi32(8192);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i acc[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + i + 8 * h));
            // Each gathered dword is a sample and the one after it.
            const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), at, 2);
            // Multiply-add gives w0 * s0 + w1 * s1 per output; 8192 is half of the Q14 unit, so
            // the shift rounds to nearest.
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 2 * (i + 8 * h)));
            acc[h] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, w), round), 14);
        }
        // The pack interleaves the halves of acc[0] and acc[1]; the permute restores output order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(acc[0], acc[1]), 0xD8));
    }
    return i;
}

PICTURO_AVX2 int FilterLines2Avx2(const int16_t* a, const int16_t* b, int wa, int wb, int16_t* dst, int n) {
    // Going through uint16_t keeps a negative wa from spreading its sign bits over wb in the upper
    // half.
    const __m256i w = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(wa)) | uint32_t(uint16_t(wb)) << 16));
    const __m256i round = _mm256_set1_epi32(8192);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), w), round), 14);
        const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), w), round), 14);
        // Unpack and pack both work within 128-bit halves, so their reorderings cancel out and no
        // permute follows.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_packs_epi32(lo, hi));
    }
    return x;
}

}  // namespace picturo
