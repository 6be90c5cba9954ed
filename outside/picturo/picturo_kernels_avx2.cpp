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

// 8-bit RGB to 8-bit 4:2:2 with the plain stages' results (picturo_rows.cpp, picturo_colour.h).
// With the Q15 samples X << 7 and a row's Q15 coefficients, those come to Y' = (S + kLumaRound)
// >> 15 for the luma sum S = m0 R + m1 G + m2 B, and to Cb or Cr = (T + kChromaRound) >> 17 for
// the sum T of a chroma row over the channels' 1, 2, 1 sums. As the chroma rows sum to 0, with
// u = R - B and v = G - B: S = m0 u + m1 v + (m0 + m1 + m2) B and T = c0 u + c1 v, so that
// pmaddubsw forms v and u from the bytes and a single pmaddwd gives a pair's Cb or Cr. Y' stays
// within 16..235 and chroma within 16..240: no clamp is needed. Each rounding holds the Q15
// product's rounding, the rounding to 8 bits, and black or neutral.
constexpr int kLumaRound = (1 << 7) + (1 << 14) + (16 << 15);
constexpr int kChromaRound = (1 << 9) + (1 << 16) + (128 << 17);

inline int32_t Pair(int lo, int hi) { return int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16); }

// `even` in the even dwords, `odd` in the odd ones.
PICTURO_AVX2 inline __m256i Lanes(int32_t even, int32_t odd) {
    return _mm256_setr_epi32(even, odd, even, odd, even, odd, even, odd);
}

// pshufb indices that give each pixel the bytes b0..b3 of its own four (kNone: a zero).
constexpr uint32_t kNone = 0x80;
PICTURO_AVX2 inline __m256i PixelBytes(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
    const __m256i pixel = _mm256_set1_epi32(int32_t(b0 | b1 << 8 | b2 << 16 | b3 << 24));
    return _mm256_add_epi8(pixel, _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0, 0x04040404,
                                                    0x08080808, 0x0C0C0C0C));
}

// kLumaHigh: Y' in the high byte of each pixel's output word (UYVY), else in the low one (YUY2).
template <bool kLumaHigh>
struct RgbTo422Step {
    const uint8_t* src;
    uint8_t* dst;
    __m256i bgbr, b;          // pshufb indices: each pixel's B, G, B, R, and its B alone
    __m256i ky_vu, ky_b, kc;  // luma for (v, u) and for B; chroma, Cb in the even lanes, Cr in the odd

    PICTURO_AVX2 __m256i Vu(__m256i q) const {
        return _mm256_maddubs_epi16(_mm256_shuffle_epi8(q, bgbr), _mm256_set1_epi32(0x01FF01FF));
    }

    // 8 pixels from q, with `before` holding pixel i - 1 in dword i: the luma sums with their
    // rounding in the pixels' lanes, and those of each pair's Cb and Cr in its two lanes.
    PICTURO_AVX2 void Eight(__m256i q, __m256i before, __m256i* y, __m256i* c) const {
        const __m256i vu = Vu(q);
        const __m256i luma =
            _mm256_add_epi32(_mm256_madd_epi16(vu, ky_vu), _mm256_madd_epi16(_mm256_shuffle_epi8(q, b), ky_b));
        *y = _mm256_add_epi32(luma, _mm256_set1_epi32(kLumaRound));
        // Sums of each pixel and the one before, then of the pair's two such sums, in both lanes.
        const __m256i t = _mm256_add_epi16(vu, Vu(before));
        const __m256i chroma = _mm256_madd_epi16(_mm256_add_epi16(t, _mm256_shuffle_epi32(t, 0xB1)), kc);
        *c = _mm256_add_epi32(chroma, _mm256_set1_epi32(kChromaRound));
    }

    // 16 pixels: each result shifted into its byte of the pixel's output word.
    PICTURO_AVX2 void Store(int x, const __m256i y[2], const __m256i c[2]) const {
        constexpr int kLumaShift = kLumaHigh ? 7 : 15, kChromaShift = kLumaHigh ? 17 : 9;
        const __m256i luma =
            _mm256_packus_epi32(_mm256_srli_epi32(y[0], kLumaShift), _mm256_srli_epi32(y[1], kLumaShift));
        const __m256i chroma =
            _mm256_packus_epi32(_mm256_srli_epi32(c[0], kChromaShift), _mm256_srli_epi32(c[1], kChromaShift));
        const __m256i out = _mm256_blendv_epi8(luma, chroma, Set16(kLumaHigh ? 0x00FF : 0xFF00));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), _mm256_permute4x64_epi64(out, 0xD8));
    }

    PICTURO_AVX2 void operator()(int x) const {
        __m256i y[2], c[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* p = src + 4 * (x + 8 * h);
            Eight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4)), &y[h], &c[h]);
        }
        Store(x, y, c);
    }

    // The line's first 16 pixels: pixel 0 stands in for the one before it.
    PICTURO_AVX2 void First() const {
        __m256i y[2], c[2];
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        Eight(q, _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), &y[0], &c[0]);
        Eight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 28)), &y[1], &c[1]);
        Store(0, y, c);
    }
};

// BGRA, ARGB or RGBA to UYVY or YUY2, 16 pixels a step; the chroma of a pair filters its even
// pixel with both neighbours, so a step needs the pixel before it. An odd width leaves its last
// pixel.
template <bool kLumaHigh>
PICTURO_AVX2 void RgbTo422(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs& a, int* begin,
                           int* end) {
    const uint8_t* o = s.format->order;  // bytes of R, G, B
    const int16_t(&m)[3][3] = a.rgb_to_yuv->m;
    const RgbTo422Step<kLumaHigh> step{
        s.Row(0, ys),
        d.Row(0, yd),
        PixelBytes(o[2], o[1], o[2], o[0]),
        PixelBytes(o[2], kNone, kNone, kNone),
        _mm256_set1_epi32(Pair(m[0][1], m[0][0])),
        _mm256_set1_epi32(m[0][0] + m[0][1] + m[0][2]),
        Lanes(Pair(m[1][1], m[1][0]), Pair(m[2][1], m[2][0]))};
    *begin = *end = 0;
    if (s.width < 16) return;
    step.First();
    *end = Cover(16, (s.width - 16) & ~1, 16, step);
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

// The chroma line of picture line y and the one on its far side (4:2:0), or the line itself
// twice (4:2:2): mixing a line with itself gives it back unchanged.
PICTURO_AVX2 inline void ChromaLines(const Picture& s, int plane, int y, const uint8_t** near_line,
                                     const uint8_t** far_line) {
    if (!s.format->chroma_shift_y) {
        *near_line = *far_line = s.Row(plane, y);
        return;
    }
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
    ChromaLines(s, 1, ys, &step.near_line, &step.far_line);
    *begin = 0;
    *end = Cover(0, (s.width - 32) & ~1, 32, step);
}

PICTURO_AVX2 inline __m256i Load16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

struct PlanarToUyvyStep {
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

// I420 or I422 to UYVY, 32 pixels a step.
PICTURO_AVX2 void PlanarToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                               int* end) {
    PlanarToUyvyStep step{s.Row(0, ys), nullptr, nullptr, nullptr, nullptr, d.Row(0, yd)};
    ChromaLines(s, 1, ys, &step.un, &step.uf);
    ChromaLines(s, 2, ys, &step.vn, &step.vf);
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
    ChromaLines(s, 1, ys, &step.near_line, &step.far_line);
    *begin = 0;
    *end = Cover(0, (s.width - 16) & ~1, 16, step);
}

// 8 ten-bit samples in the low bits of words, the bits above them dropped.
PICTURO_AVX2 inline __m128i Load10(const uint8_t* p) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(0x3FF));
}

// (3 near + far + 8) / 16 of 10-bit samples: their 4:2:0 mix rounded to a legal 8-bit code.
PICTURO_AVX2 inline __m128i Mix10To8(__m128i n, __m128i f) {
    const __m128i three_n = _mm_add_epi16(_mm_add_epi16(n, n), n);
    const __m128i c = _mm_srli_epi16(_mm_add_epi16(three_n, _mm_add_epi16(f, _mm_set1_epi16(8))), 4);
    return _mm_min_epi16(_mm_max_epi16(c, _mm_set1_epi16(1)), _mm_set1_epi16(254));
}

struct Planar10ToUyvyStep {
    const uint8_t *luma, *un, *uf, *vn, *vf;
    uint8_t* dst;

    PICTURO_AVX2 void operator()(int x) const {
        const __m256i y10 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * x)),
                                             Set16(0x3FF));
        const __m256i y = Clamp16(_mm256_srli_epi16(_mm256_add_epi16(y10, Set16(2)), 2), 1, 254);
        // Pixel x (even) takes chroma word x / 2, at byte x.
        const __m128i u = Mix10To8(Load10(un + x), Load10(uf + x)), v = Mix10To8(Load10(vn + x), Load10(vf + x));
        const __m256i c = _mm256_setr_m128i(_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), _mm256_or_si256(c, _mm256_slli_epi16(y, 8)));
    }
};

// X010 or X210 to UYVY, 16 pixels a step.
PICTURO_AVX2 void Planar10ToUyvy(const Picture& s, int ys, const Picture& d, int yd, const KernelArgs&, int* begin,
                                 int* end) {
    Planar10ToUyvyStep step{s.Row(0, ys), nullptr, nullptr, nullptr, nullptr, d.Row(0, yd)};
    ChromaLines(s, 1, ys, &step.un, &step.uf);
    ChromaLines(s, 2, ys, &step.vn, &step.vf);
    *begin = 0;
    *end = Cover(0, (s.width - 16) & ~1, 16, step);
}

struct KernelEntry {
    uint32_t src, dst;
    RowKernel kernel;
};

const KernelEntry kKernels[] = {
    {FOURCC_UYVY, FOURCC_BGRA, UyvyToBgra},      {FOURCC_V210, FOURCC_UYVY, V210ToUyvy},
    {FOURCC_UYVY, FOURCC_V210, UyvyToV210},      {FOURCC_NV12, FOURCC_UYVY, Nv12ToUyvy},
    {FOURCC_I420, FOURCC_UYVY, PlanarToUyvy},    {FOURCC_I422, FOURCC_UYVY, PlanarToUyvy},
    {FOURCC_X010, FOURCC_UYVY, Planar10ToUyvy},  {FOURCC_X210, FOURCC_UYVY, Planar10ToUyvy},
    {FOURCC_P010, FOURCC_UYVY, P010ToUyvy},
    {FOURCC_BGRA, FOURCC_UYVY, RgbTo422<true>},  {FOURCC_ARGB, FOURCC_UYVY, RgbTo422<true>},
    {FOURCC_RGBA, FOURCC_UYVY, RgbTo422<true>},  {FOURCC_BGRA, FOURCC_YUY2, RgbTo422<false>},
    {FOURCC_ARGB, FOURCC_YUY2, RgbTo422<false>}, {FOURCC_RGBA, FOURCC_YUY2, RgbTo422<false>},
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
