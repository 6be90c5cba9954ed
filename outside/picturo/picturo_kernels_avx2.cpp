// Whole-line conversions of the common pairs with AVX2. The arithmetic gives the plain stages'
// results bit for bit (picturo_rows.cpp, picturo_colour.h): Q15 samples, the same roundings,
// chroma filters and clamps.
#include <immintrin.h>

#include <atomic>
#include <cstring>

#include "cardapi/fourcc.h"
#include "outside/picturo/picturo_simd.h"

#define PICTURO_AVX2 __attribute__((target("avx2")))

namespace picturo {

namespace {

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

std::atomic<bool> g_bSimdOff{false};

PICTURO_AVX2 inline __m256i Set16(int v) { return _mm256_set1_epi16(int16_t(v)); }

PICTURO_AVX2 inline __m256i Clamp16(__m256i v, int lo, int hi) {
    return _mm256_min_epi16(_mm256_max_epi16(v, Set16(lo)), Set16(hi));
}

// Runs block(x) for x = first, first + step, ... up to last, and once more at `last` when the
// steps miss it, so that the vector steps reach as far along the line as they can; blocks may
// overlap and write the same bytes twice. Returns the end of the last block.
template <class Block>
PICTURO_AVX2 inline int Cover(int first, int last, int step, const Block& block) {
    if (last < first) return first;
    int x = first;
    for (; x <= last; x += step) block(x);
    if (x - step != last) block(last);
    return last + step;
}

struct UyvyToBgraStep {
    const uint8_t* src;
    uint8_t* dst;
    __m256i cy, crv, cgu, cgv, cbu;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i low_byte = Set16(0xFF), low_half = _mm256_set1_epi32(0xFFFF);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x));
        const __m256i pn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x + 4));
        const __m256i chroma = _mm256_and_si256(p, low_byte), chroma_next = _mm256_and_si256(pn, low_byte);
        const __m256i even = _mm256_slli_epi16(chroma, 7);
        const __m256i odd = _mm256_slli_epi16(_mm256_add_epi16(chroma, chroma_next), 6);
        const __m256i u = _mm256_sub_epi16(
            _mm256_or_si256(_mm256_and_si256(even, low_half), _mm256_slli_epi32(odd, 16)), Set16(kNeutral15));
        const __m256i v = _mm256_sub_epi16(
            _mm256_or_si256(_mm256_srli_epi32(even, 16), _mm256_andnot_si256(low_half, odd)), Set16(kNeutral15));
        // Y' term with the rounding of all three channels folded in: (t + 8) >> 4 each.
        const __m256i yt = _mm256_add_epi16(
            _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_srli_epi16(p, 8), 7), Set16(kBlack15)), cy),
            Set16(8));
        const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(yt, _mm256_mulhrs_epi16(v, crv)), 4);
        const __m256i g = _mm256_srai_epi16(
            _mm256_sub_epi16(_mm256_sub_epi16(yt, _mm256_mulhrs_epi16(u, cgu)), _mm256_mulhrs_epi16(v, cgv)), 4);
        const __m256i b = _mm256_srai_epi16(_mm256_add_epi16(yt, _mm256_mulhrs_epi16(u, cbu)), 4);
        // Saturating packs clamp to 0..255; the shuffle pairs each pixel's two bytes.
        const __m256i pair = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                                              11, 4, 12, 5, 13, 6, 14, 7, 15);
        const __m256i bg = _mm256_shuffle_epi8(_mm256_packus_epi16(b, g), pair);
        const __m256i ra = _mm256_shuffle_epi8(_mm256_packus_epi16(r, Set16(255)), pair);
        const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
};

// UYVY to BGRA, 16 pixels a step; odd pixels take the mean of the chroma on either side, so a
// step needs the pair after it.
PICTURO_AVX2 void UyvyToBgra(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs& a, int* begin,
                             int* end) {
    const YuvToRgbCoef& c = *a.yuv_to_rgb;
    const UyvyToBgraStep step{s.Row(0, ys), d.Row(0, yd), Set16(c.cy), Set16(c.crv), Set16(c.cgu), Set16(c.cgv),
                              Set16(c.cbu)};
    *begin = 0;
    *end = Cover(0, (s.width - 17) & ~1, 16, step);
}

// One matrix row as pmaddwd coefficients: for (B, R) pairs and for (G, A) pairs.
struct RowPairs {
    __m256i br, ga;
};

inline int32_t Pair(int lo, int hi) { return int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16); }

// Row `even` in the even pixels' lanes and row `odd` in the odd ones'.
PICTURO_AVX2 inline RowPairs PairsOf(const int16_t even[3], const int16_t odd[3]) {
    return {_mm256_setr_epi32(Pair(even[2], even[0]), Pair(odd[2], odd[0]), Pair(even[2], even[0]), Pair(odd[2], odd[0]),
                              Pair(even[2], even[0]), Pair(odd[2], odd[0]), Pair(even[2], even[0]), Pair(odd[2], odd[0])),
            _mm256_setr_epi32(Pair(even[1], 0), Pair(odd[1], 0), Pair(even[1], 0), Pair(odd[1], 0), Pair(even[1], 0),
                              Pair(odd[1], 0), Pair(even[1], 0), Pair(odd[1], 0))};
}

PICTURO_AVX2 inline __m256i Dot(__m256i br, __m256i ga, const RowPairs& k) {
    return _mm256_add_epi32(_mm256_madd_epi16(br, k.br), _mm256_madd_epi16(ga, k.ga));
}

// (sum + half) >> shift of two vectors of 32-bit sums, as 16-bit lanes in packs order.
PICTURO_AVX2 inline __m256i Rounded16(__m256i a, __m256i b, int shift) {
    const __m256i half = _mm256_set1_epi32(1 << (shift - 1));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, half), shift),
                              _mm256_srai_epi32(_mm256_add_epi32(b, half), shift));
}

// Q15 values less their black or neutral level, rounded to 8 bits (not yet clamped).
PICTURO_AVX2 inline __m256i Q15To8(__m256i v, int offset) {
    return _mm256_srai_epi16(_mm256_add_epi16(v, Set16(offset + 64)), 7);
}

// 8-bit R, G, B times a Q15 coefficient give the Q15 product of the plain code with 7 bits
// fewer: ((X << 7) m + 2^14) >> 15 = (X m + 2^7) >> 8. The chroma sums S of weights 1, 2, 1
// stand for S << 5, so theirs is (S m + 2^9) >> 10. Each pixel's bytes split into the 16-bit
// pairs (B, R) and (G, A), so that two pmaddwd give a whole pixel's sum.
struct BgraToUyvyStep {
    const uint8_t* src;
    uint8_t* dst;
    RowPairs ky, kc;  // kc: Cb in the even pixels' lanes, Cr in the odd ones'

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
        __m256i y[2], c[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* p = src + 4 * (x + 8 * h);
            const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4));  // pixel i - 1
            const __m256i br = _mm256_and_si256(q, bytes), ga = _mm256_and_si256(_mm256_srli_epi16(q, 8), bytes);
            y[h] = Dot(br, ga, ky);
            // At each even pixel: the one before, twice itself, the one after.
            const __m256i br_sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_and_si256(before, bytes), _mm256_srli_epi64(br, 32)), _mm256_slli_epi16(br, 1));
            const __m256i ga_sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi16(before, 8), bytes), _mm256_srli_epi64(ga, 32)),
                _mm256_slli_epi16(ga, 1));
            // The even pixel's sums in both lanes of the pair give its Cb and its Cr.
            c[h] = Dot(_mm256_shuffle_epi32(br_sum, 0xA0), _mm256_shuffle_epi32(ga_sum, 0xA0), kc);
        }
        const __m256i luma = Q15To8(Rounded16(y[0], y[1], 8), kBlack15);
        const __m256i chroma = Q15To8(Rounded16(c[0], c[1], 10), kNeutral15);
        // Saturating pack, the bytes of each pixel side by side, then the legal codes.
        const __m256i pair = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                                              11, 4, 12, 5, 13, 6, 14, 7, 15);
        const __m256i out = _mm256_shuffle_epi8(_mm256_packus_epi16(chroma, luma), pair);
        const __m256i legal = _mm256_min_epu8(_mm256_max_epu8(out, _mm256_set1_epi8(1)), _mm256_set1_epi8(char(254)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), _mm256_permute4x64_epi64(legal, 0xD8));
    }
};

// BGRA to UYVY, 16 pixels a step; the chroma of a pair filters its even pixel with both
// neighbours, so a step needs the pixel before it.
PICTURO_AVX2 void BgraToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs& a, int* begin,
                             int* end) {
    const RgbToYuvCoef& c = *a.rgb_to_yuv;
    const BgraToUyvyStep step{s.Row(0, ys), d.Row(0, yd), PairsOf(c.m[0], c.m[0]), PairsOf(c.m[1], c.m[2])};
    *begin = 2;
    *end = Cover(2, (s.width - 16) & ~1, 16, step);
}

PICTURO_AVX2 inline __m256i Clamp32(__m256i v, int lo, int hi) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(lo)), _mm256_set1_epi32(hi));
}

// The 10-bit field at `shift` of each word as a legal 8-bit code.
PICTURO_AVX2 inline __m256i Field8(__m256i w, int shift) {
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(w, shift), _mm256_set1_epi32(0x3FF));
    return Clamp32(_mm256_srli_epi32(_mm256_add_epi32(f, _mm256_set1_epi32(2)), 2), 1, 254);
}

// The byte at `shift` of each word as a legal 10-bit code.
PICTURO_AVX2 inline __m256i Byte10(__m256i v, int shift) {
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF));
    return Clamp32(_mm256_slli_epi32(f, 2), 4, 1019);
}

struct V210ToUyvyStep {
    const uint8_t* src;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                                 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x / 6 * 16));
        const __m256i bytes = _mm256_or_si256(_mm256_or_si256(Field8(w, 0), _mm256_slli_epi32(Field8(w, 10), 8)),
                                              _mm256_slli_epi32(Field8(w, 20), 16));
        const __m256i packed = _mm256_shuffle_epi8(bytes, compact);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 12), _mm256_extracti128_si256(packed, 1));
    }
};

// v210 to UYVY, 12 pixels a step: the two formats carry the same sample sequence, three
// samples a word in v210. Each step stores 4 bytes past its end, which the next step (or the
// plain conversion of the rest) writes again.
PICTURO_AVX2 void V210ToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                             int* end) {
    *begin = 0;
    *end = Cover(0, s.width >= 14 ? (s.width - 14) / 6 * 6 : -1, 12, V210ToUyvyStep{s.Row(0, ys), d.Row(0, yd)});
}

struct UyvyToV210Step {
    const uint8_t* src;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                                                4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 2 * x + 12),
                                               reinterpret_cast<const __m128i*>(src + 2 * x));
        const __m256i v = _mm256_shuffle_epi8(in, spread);
        const __m256i w = _mm256_or_si256(_mm256_or_si256(Byte10(v, 0), _mm256_slli_epi32(Byte10(v, 8), 10)),
                                          _mm256_slli_epi32(Byte10(v, 16), 20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x / 6 * 16), w);
    }
};

// UYVY to v210, 12 pixels a step (reads 4 bytes past the step's end, inside the line).
PICTURO_AVX2 void UyvyToV210(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                             int* end) {
    *begin = 0;
    *end = Cover(0, s.width >= 14 ? (s.width - 14) / 6 * 6 : -1, 12, UyvyToV210Step{s.Row(0, ys), d.Row(0, yd)});
}

// The chroma line of picture line y of a 4:2:0 picture and the one on its far side.
PICTURO_AVX2 inline void ChromaLines420(const Picture& s, int plane, int y, const uint8_t** near_line,
                                        const uint8_t** far_line) {
    const int rows = PlaneRows(*s.format, plane, s.height), j = y >> 1;
    const int f = Clamp((y & 1) ? j + 1 : j - 1, 0, rows - 1);
    *near_line = s.Row(plane, j);
    *far_line = s.Row(plane, f);
}

// (3 near + far + 2) / 4 on 16-bit lanes of 8-bit samples.
PICTURO_AVX2 inline __m256i Mix8(__m256i n, __m256i f) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(n, n), n), _mm256_add_epi16(f, Set16(2))),
                             2);
}

// 32 pixels of 8-bit luma and their 32 interleaved chroma bytes into UYVY.
PICTURO_AVX2 inline void StoreUyvy(uint8_t* dst, __m256i chroma, __m256i luma) {
    const __m256i lo8 = _mm256_set1_epi8(1), hi8 = _mm256_set1_epi8(char(254));
    chroma = _mm256_min_epu8(_mm256_max_epu8(chroma, lo8), hi8);
    luma = _mm256_min_epu8(_mm256_max_epu8(luma, lo8), hi8);
    const __m256i lo = _mm256_unpacklo_epi8(chroma, luma), hi = _mm256_unpackhi_epi8(chroma, luma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

struct Nv12ToUyvyStep {
    const uint8_t *luma, *near_line, *far_line;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near_line + x));
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far_line + x));
        const __m256i lo = Mix8(_mm256_unpacklo_epi8(n, zero), _mm256_unpacklo_epi8(f, zero));
        const __m256i hi = Mix8(_mm256_unpackhi_epi8(n, zero), _mm256_unpackhi_epi8(f, zero));
        StoreUyvy(dst + 2 * x, _mm256_packus_epi16(lo, hi), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x)));
    }
};

PICTURO_AVX2 void Nv12ToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                             int* end) {
    Nv12ToUyvyStep step{s.Row(0, ys), nullptr, nullptr, d.Row(0, yd)};
    ChromaLines420(s, 1, ys, &step.near_line, &step.far_line);
    *begin = 0;
    *end = Cover(0, (s.width - 32) & ~1, 32, step);
}

PICTURO_AVX2 inline __m256i Load16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

struct I420ToUyvyStep {
    const uint8_t *luma, *un, *uf, *vn, *vf;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const int k = x / 2;
        const __m256i u = Mix8(Load16(un + k), Load16(uf + k)), v = Mix8(Load16(vn + k), Load16(vf + k));
        // U0 V0 U1 V1 ... as bytes: U in the low byte of each 16-bit lane, V in the high one.
        const __m256i chroma = _mm256_or_si256(u, _mm256_slli_epi16(v, 8));
        StoreUyvy(dst + 2 * x, chroma, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x)));
    }
};

PICTURO_AVX2 void I420ToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                             int* end) {
    I420ToUyvyStep step{s.Row(0, ys), nullptr, nullptr, nullptr, nullptr, d.Row(0, yd)};
    ChromaLines420(s, 1, ys, &step.un, &step.uf);
    ChromaLines420(s, 2, ys, &step.vn, &step.vf);
    *begin = 0;
    *end = Cover(0, (s.width - 32) & ~1, 32, step);
}

struct P010ToUyvyStep {
    const uint8_t *luma, *near_line, *far_line;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i y10 = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * x)), 6);
        const __m256i n = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(near_line + 2 * x)), 6);
        const __m256i f = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(far_line + 2 * x)), 6);
        const __m256i y = Clamp16(_mm256_srli_epi16(_mm256_add_epi16(y10, Set16(2)), 2), 1, 254);
        const __m256i three_n = _mm256_add_epi16(_mm256_add_epi16(n, n), n);
        const __m256i c = Clamp16(_mm256_srli_epi16(_mm256_add_epi16(three_n, _mm256_add_epi16(f, Set16(8))), 4), 1, 254);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), _mm256_or_si256(c, _mm256_slli_epi16(y, 8)));
    }
};

PICTURO_AVX2 void P010ToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                             int* end) {
    P010ToUyvyStep step{s.Row(0, ys), nullptr, nullptr, d.Row(0, yd)};
    ChromaLines420(s, 1, ys, &step.near_line, &step.far_line);
    *begin = 0;
    *end = Cover(0, (s.width - 16) & ~1, 16, step);
}

struct KernelEntry {
    uint32_t src, dst;
    RowKernel kernel;
};

const KernelEntry kKernels[] = {
    {FOURCC_UYVY, FOURCC_BGRA, UyvyToBgra}, {FOURCC_BGRA, FOURCC_UYVY, BgraToUyvy},
    {FOURCC_V210, FOURCC_UYVY, V210ToUyvy}, {FOURCC_UYVY, FOURCC_V210, UyvyToV210},
    {FOURCC_NV12, FOURCC_UYVY, Nv12ToUyvy}, {FOURCC_I420, FOURCC_UYVY, I420ToUyvy},
    {FOURCC_P010, FOURCC_UYVY, P010ToUyvy},
};

}  // namespace

bool SimdEnabled() { return CpuHasAvx2() && !g_bSimdOff.load(std::memory_order_relaxed); }

void SetSimdEnabled(bool on) { g_bSimdOff.store(!on, std::memory_order_relaxed); }

RowKernel FindRowKernel(uint32_t src_fourcc, uint32_t dst_fourcc) {
    if (!SimdEnabled()) return nullptr;
    for (const KernelEntry& k : kKernels)
        if (k.src == src_fourcc && k.dst == dst_fourcc) return k.kernel;
    return nullptr;
}

}  // namespace picturo
