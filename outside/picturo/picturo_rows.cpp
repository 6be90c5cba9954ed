/*
 * Turns spans of picture lines into rows of 15-bit samples and back, with the colour steps that
 * run between the two. UnpackRow picks a reader by format family and PackRow a writer. They meet
 * in Row, whose channels 0 to 2 hold Y, U, V with one chroma sample for two pixels, or R, G, B at
 * full width with alpha in channel 3. Several stages read or write beyond x0..x1, out to whole
 * pairs or groups, so rows need room and valid samples there.
 */
#include "outside/picturo/picturo_rows.h"

#include <cstring>

#include "cardapi/fourcc.h"
#include "outside/picturo/picturo_simd.h"

namespace picturo {

namespace {

// Copied through memcpy because the pointer need not be aligned for a 16-bit load.
inline int Read16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

inline void Write16(uint8_t* p, int v) {
    const uint16_t w = uint16_t(v);
    memcpy(p, &w, 2);
}

// Samples of planar and semi-planar planes: bytes, the low bits of words, or their top bits.
template <int Bytes, bool Msb>
struct Samples {
    static int Get(const uint8_t* row, int i, int depth) {
        if (Bytes == 1) return row[i];
        const int v = Read16(row + 2 * i);
        // With depth 10 the top-aligned form shifts down by 6; the other form masks with 0x3FF, so
        // stray bits above the sample cannot leak into the result.
        return Msb ? v >> (16 - depth) : v & ((1 << depth) - 1);
    }
    static void Put(uint8_t* row, int i, int depth, int v) {
        if (Bytes == 1)
            row[i] = uint8_t(v);
        else
            Write16(row + 2 * i, Msb ? v << (16 - depth) : v);
    }
};

// The chroma line of picture line y and the one on its far side (4:2:0), or the line itself.
struct ChromaLines {
    const uint8_t* near_line;
    const uint8_t* far_line;
};

ChromaLines LinesFor(const Picture& p, int plane, int y, bool own_chroma) {
    if (!p.format->chroma_shift_y) return {p.Row(plane, y), p.Row(plane, y)};
    const int rows = PlaneRows(*p.format, plane, p.height), j = y >> 1;
    if (own_chroma) return {p.Row(plane, j), p.Row(plane, j)};
    return {p.Row(plane, j), p.Row(plane, Clamp((y & 1) ? j + 1 : j - 1, 0, rows - 1))};
}

// Weighs near and far 3 to 1 after scaling, so the quarter steps survive: 100 and 104 with shift 7
// give 12928, which is 101 << 7. Equal inputs come back exactly, so 4:2:2 needs no path of its
// own.
inline int16_t MixQ15(int near_v, int far_v, int shift) {
    return int16_t((3 * (near_v << shift) + (far_v << shift) + 2) >> 2);
}

template <int Bytes, bool Msb>
void UnpackPlanes(const Picture& p, int y, int x0, int x1, const Row& out, bool own_chroma) {
    using S = Samples<Bytes, Msb>;
    const Format& f = *p.format;
    // The shift brings any depth to 15 bits: 7 for 8-bit samples, 5 for 10-bit. Chroma bounds
    // round outwards, so pixels 5 to 8 (x0 = 5, x1 = 9) load pairs 2 to 4.
    const int d = f.depth, sh = 15 - d, k0 = x0 / 2, k1 = (x1 + 1) / 2;
    const uint8_t* luma = p.Row(0, y);
    for (int x = x0; x < x1; ++x) out.ch[0][x] = int16_t(S::Get(luma, x, d) << sh);
    if (f.family == Family::Planar) {
        for (int c = 1; c <= 2; ++c) {
            const ChromaLines l = LinesFor(p, c, y, own_chroma);
            for (int k = k0; k < k1; ++k)
                out.ch[c][k] = MixQ15(S::Get(l.near_line, k, d), S::Get(l.far_line, k, d), sh);
        }
        return;
    }
    const ChromaLines l = LinesFor(p, 1, y, own_chroma);
    for (int c = 1; c <= 2; ++c) {
        // U and V share one line here, and the format's order says which comes first in a pair, so
        // NV12-like layouts differ by this offset alone.
        const int at = f.order[c - 1];
        for (int k = k0; k < k1; ++k)
            out.ch[c][k] = MixQ15(S::Get(l.near_line, 2 * k + at, d), S::Get(l.far_line, 2 * k + at, d), sh);
    }
}

template <int Bytes, bool Msb>
void PackPlanes(const Row& luma, const Row* chroma, const Picture& p, int y, int x0, int x1) {
    using S = Samples<Bytes, Msb>;
    const Format& f = *p.format;
    const int d = f.depth, k0 = x0 / 2, k1 = (x1 + 1) / 2;
    uint8_t* row = p.Row(0, y);
    for (int x = x0; x < x1; ++x) S::Put(row, x, d, YuvFromQ15(luma.ch[0][x], d));
    // A null chroma row writes luma alone, so that a 4:2:0 chroma line need not be written for
    // both of its picture lines.
    if (!chroma) return;
    const int cy = y >> f.chroma_shift_y;
    if (f.family == Family::Planar) {
        for (int c = 1; c <= 2; ++c) {
            uint8_t* line = p.Row(c, cy);
            for (int k = k0; k < k1; ++k) S::Put(line, k, d, YuvFromQ15(chroma->ch[c][k], d));
        }
        return;
    }
    uint8_t* line = p.Row(1, cy);
    for (int c = 1; c <= 2; ++c) {
        const int at = f.order[c - 1];
        for (int k = k0; k < k1; ++k) S::Put(line, 2 * k + at, d, YuvFromQ15(chroma->ch[c][k], d));
    }
}

void UnpackPacked422(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    const uint8_t* o = p.format->order;
    // The vector routine returns where it stopped, and the loop below finishes the span from
    // there.
    if (p.format->fourcc == FOURCC_UYVY && SimdEnabled()) x0 = UnpackUyvyAvx2(r, x0, x1, out);
    for (int k = x0 / 2; k < (x1 + 1) / 2; ++k) {
        const uint8_t* q = r + 4 * k;
        out.ch[0][2 * k] = int16_t(q[o[0]] << 7);
        // Pairs are unpacked whole, so with an odd width this writes one luma sample past the last
        // pixel and the row must have room for it.
        out.ch[0][2 * k + 1] = int16_t(q[o[2]] << 7);
        out.ch[1][k] = int16_t(q[o[1]] << 7);
        out.ch[2][k] = int16_t(q[o[3]] << 7);
    }
}

void PackPacked422(const Row& luma, const Row& chroma, const Picture& p, int y, int x0, int x1) {
    uint8_t* r = p.Row(0, y);
    const uint8_t* o = p.format->order;
    if (p.format->fourcc == FOURCC_UYVY && SimdEnabled()) x0 = PackUyvyAvx2(luma, chroma, r, x0, x1);
    const int k1 = (x1 + 1) / 2;
    for (int k = x0 / 2; k < k1; ++k) {
        uint8_t* q = r + 4 * k;
        const int left = YuvFromQ15(luma.ch[0][2 * k], 8);
        q[o[0]] = uint8_t(left);
        // The test is against the picture's width, not x1. In a line of 5 pixels, pair 2 has no
        // pixel 5 and repeats the luma of pixel 4; a span that merely ends on an odd x1 inside the
        // line still takes the real neighbour from the row, which must be filled.
        q[o[2]] = uint8_t(2 * k + 1 < p.width ? YuvFromQ15(luma.ch[0][2 * k + 1], 8) : left);
        q[o[1]] = uint8_t(YuvFromQ15(chroma.ch[1][k], 8));
        q[o[3]] = uint8_t(YuvFromQ15(chroma.ch[2][k], 8));
    }
}

// v210: each little-endian word holds three 10-bit samples at bits 0, 10 and 20, in the order
// Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5 for six pixels.
inline int16_t Field15(uint32_t w, int i) { return int16_t(((w >> (10 * i)) & 0x3FF) << 5); }
// The fields are not masked: a value above 1023 would spill into the next one.
inline uint32_t Word(int a, int b, int c) { return uint32_t(a) | uint32_t(b) << 10 | uint32_t(c) << 20; }

void UnpackV210(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    // Groups are decoded whole: a span from 4 to 8 touches groups 0 and 1 and fills pixels 0 to
    // 11, so rows need space up to a multiple of six.
    for (int g = x0 / 6; g < (x1 + 5) / 6; ++g) {
        uint32_t w[4];
        memcpy(w, r + 16 * g, 16);
        int16_t* Y = out.ch[0] + 6 * g;
        int16_t* U = out.ch[1] + 3 * g;
        int16_t* V = out.ch[2] + 3 * g;
        U[0] = Field15(w[0], 0), Y[0] = Field15(w[0], 1), V[0] = Field15(w[0], 2);
        Y[1] = Field15(w[1], 0), U[1] = Field15(w[1], 1), Y[2] = Field15(w[1], 2);
        V[1] = Field15(w[2], 0), Y[3] = Field15(w[2], 1), U[2] = Field15(w[2], 2);
        Y[4] = Field15(w[3], 0), V[2] = Field15(w[3], 1), Y[5] = Field15(w[3], 2);
    }
}

// Rewrites whole six-pixel groups, including pixels outside x0..x1, so the rows must hold valid
// samples for the complete groups. Past the end of the line the last sample repeats: at width 8,
// group 1 stores pixels 6 and 7, then pixel 7 four more times, and pair 3 three times in all.
void PackV210(const Row& luma, const Row& chroma, const Picture& p, int y, int x0, int x1) {
    uint8_t* r = p.Row(0, y);
    const int last_x = p.width - 1, last_k = (p.width + 1) / 2 - 1;
    for (int g = x0 / 6; g < (x1 + 5) / 6; ++g) {
        int Y[6], U[3], V[3];
        for (int i = 0; i < 6; ++i) {
            const int x = 6 * g + i;
            Y[i] = YuvFromQ15(luma.ch[0][x < last_x ? x : last_x], 10);
        }
        for (int i = 0; i < 3; ++i) {
            const int k = 3 * g + i < last_k ? 3 * g + i : last_k;
            U[i] = YuvFromQ15(chroma.ch[1][k], 10);
            V[i] = YuvFromQ15(chroma.ch[2][k], 10);
        }
        const uint32_t w[4] = {Word(U[0], Y[0], V[0]), Word(Y[1], U[1], Y[2]), Word(V[1], Y[3], U[2]),
                               Word(Y[4], V[2], Y[5])};
        memcpy(r + 16 * g, w, 16);
    }
}

void UnpackRgb32(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    const uint8_t* o = p.format->order;
    for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 4; ++c) out.ch[c][x] = int16_t(r[4 * x + o[c]] << 7);
}

void PackRgb32(const Row& in, const Picture& p, int y, int x0, int x1) {
    uint8_t* r = p.Row(0, y);
    const uint8_t* o = p.format->order;
    // RGB uses the full range 0 to 255, unlike the YUV writers, which go through YuvFromQ15.
    for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 4; ++c) r[4 * x + o[c]] = uint8_t(FromQ15(in.ch[c][x], 8, 0, 255));
}

void UnpackGray(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    for (int x = x0; x < x1; ++x) out.ch[0][x] = int16_t(r[x] << 7);
    for (int k = x0 / 2; k < (x1 + 1) / 2; ++k) out.ch[1][k] = out.ch[2][k] = int16_t(kNeutral15);
}

// A chroma sample sits on the first of its four pixels: pair 2j takes sample j, pair 2j + 1
// (on pixel 4j + 2) the mean of samples j and j + 1 (the last one repeats).
void UnpackPlanar411(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* luma = p.Row(0, y);
    for (int x = x0; x < x1; ++x) out.ch[0][x] = int16_t(luma[x] << 7);
    const int last = (p.width + 3) / 4 - 1;
    for (int c = 1; c <= 2; ++c) {
        const uint8_t* line = p.Row(c, y);
        for (int k = x0 / 2; k < (x1 + 1) / 2; ++k) {
            const int j = k / 2, next = (k & 1) && j < last ? j + 1 : j;
            // Shifting the sum of two samples by 6 gives their mean at 15 bits with the half step
            // kept: 100 and 101 become 12864, midway between 12800 and 12928. When next equals j
            // this is simply the sample << 7.
            out.ch[c][k] = int16_t((line[j] + line[next]) << 6);
        }
    }
}

void UnpackRgb24(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    const uint8_t* o = p.format->order;
    for (int x = x0; x < x1; ++x) {
        for (int c = 0; c < 3; ++c) out.ch[c][x] = int16_t(r[3 * x + o[c]] << 7);
        // The source has no alpha, so the pixel is made opaque.
        out.ch[3][x] = int16_t(255 << 7);
    }
}

// Red in bits 0-4, green in the next 5 or 6 bits, blue in the 5 above; each widened to
// 8 bits by repeating its top bits.
void UnpackRgb16(const Picture& p, int y, int x0, int x1, const Row& out) {
    const uint8_t* r = p.Row(0, y);
    const int g = p.format->order[0];
    // Repeating the top bits makes full scale reach 255: 31 in 5 bits gives 248 | 7, and 63 in 6
    // bits gives 252 | 3. A plain shift would stop at 248 or 252.
    auto widen = [](int v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    for (int x = x0; x < x1; ++x) {
        const int v = Read16(r + 2 * x);
        out.ch[0][x] = int16_t(widen(v & 31, 5) << 7);
        out.ch[1][x] = int16_t(widen((v >> 5) & ((1 << g) - 1), g) << 7);
        out.ch[2][x] = int16_t(widen((v >> (5 + g)) & 31, 5) << 7);
        out.ch[3][x] = int16_t(255 << 7);
    }
}

}  // namespace

// The own_chroma flag matters to the planar and semi-planar families alone. Sample size and
// alignment are settled here as template arguments, which keeps those tests out of the pixel
// loops.
void UnpackRow(const Picture& p, int y, int x0, int x1, const Row& out, bool own_chroma) {
    const Format& f = *p.format;
    switch (f.family) {
    case Family::Packed422: return UnpackPacked422(p, y, x0, x1, out);
    case Family::V210: return UnpackV210(p, y, x0, x1, out);
    case Family::Rgb32: return UnpackRgb32(p, y, x0, x1, out);
    case Family::Planar:
    case Family::SemiPlanar:
        if (f.sample_bytes == 1) return UnpackPlanes<1, false>(p, y, x0, x1, out, own_chroma);
        if (f.msb_aligned) return UnpackPlanes<2, true>(p, y, x0, x1, out, own_chroma);
        return UnpackPlanes<2, false>(p, y, x0, x1, out, own_chroma);
    case Family::Gray: return UnpackGray(p, y, x0, x1, out);
    case Family::Planar411: return UnpackPlanar411(p, y, x0, x1, out);
    case Family::Rgb24: return UnpackRgb24(p, y, x0, x1, out);
    case Family::Rgb16: return UnpackRgb16(p, y, x0, x1, out);
    }
}

// For RGB targets `luma` carries the colour channels and `chroma` is ignored. Packed 4:2:2 and
// v210 store chroma in every line, so `chroma` must not be null for them.
void PackRow(const Row& luma, const Row* chroma, const Picture& p, int y, int x0, int x1) {
    const Format& f = *p.format;
    switch (f.family) {
    case Family::Packed422: return PackPacked422(luma, *chroma, p, y, x0, x1);
    case Family::V210: return PackV210(luma, *chroma, p, y, x0, x1);
    case Family::Rgb32: return PackRgb32(luma, p, y, x0, x1);
    case Family::Planar:
    case Family::SemiPlanar:
        if (f.sample_bytes == 1) return PackPlanes<1, false>(luma, chroma, p, y, x0, x1);
        if (f.msb_aligned) return PackPlanes<2, true>(luma, chroma, p, y, x0, x1);
        return PackPlanes<2, false>(luma, chroma, p, y, x0, x1);
    default: return;  // formats taken only as sources are refused as destinations (MakeTarget)
    }
}

// Rows `in` and `out` must be distinct: green is written at x into channel 1, where later pixels
// still look for their U. The chroma pair after the span is read too, so converting up to x1 = 8
// needs pair 4 when the line has one.
void YuvToRgbRow(const Row& in, const Row& out, int x0, int x1, int32_t width, const YuvToRgbCoef& c) {
    const int last_k = (width + 1) / 2 - 1;
    for (int x = x0; x < x1; ++x) {
        // Chroma sits on even pixels. Pixel 5 averages pairs 2 and 3, while pixel 4 averages pair
        // 2 with itself and keeps it; at the end of the line the last pair repeats.
        const int k = x >> 1, odd = x & 1, kn = k + odd <= last_k ? k + odd : last_k;
        const int u = (in.ch[1][k] + in.ch[1][kn] + 1) >> 1, v = (in.ch[2][k] + in.ch[2][kn] + 1) >> 1;
        int rgb[3];
        YuvToRgb8(c, in.ch[0][x], u, v, rgb);
        for (int i = 0; i < 3; ++i) out.ch[i][x] = int16_t(rgb[i] << 7);
        out.ch[3][x] = int16_t(255 << 7);
    }
}

// Luma goes to channel 0 before chroma is computed, so `out` must not share storage with `in`, or
// red would be lost.
void RgbToYuvRow(const Row& in, const Row& out, int x0, int x1, int32_t width, const RgbToYuvCoef& c) {
    const int16_t *R = in.ch[0], *G = in.ch[1], *B = in.ch[2];
    for (int x = x0; x < x1; ++x) out.ch[0][x] = int16_t(RgbToYuv15(c, 0, R[x], G[x], B[x]));
    for (int k = x0 / 2; k < (x1 + 1) / 2; ++k) {
        // The 1, 2, 1 filter is centred on the pair's even pixel, and a missing neighbour is
        // replaced by that pixel. It may read the pixel just before x0, and the one at x1 when x1
        // is odd.
        const int e = 2 * k, l = e > 0 ? e - 1 : 0, r = e + 1 < width ? e + 1 : e;
        const int rf = (R[l] + 2 * R[e] + R[r] + 2) >> 2, gf = (G[l] + 2 * G[e] + G[r] + 2) >> 2,
                  bf = (B[l] + 2 * B[e] + B[r] + 2) >> 2;
        out.ch[1][k] = int16_t(RgbToYuv15(c, 1, rf, gf, bf));
        out.ch[2][k] = int16_t(RgbToYuv15(c, 2, rf, gf, bf));
    }
}

// Works on the entire line. A pair reads its own samples and the next pair's chroma before storing
// its results, so `in` and `out` may be the same row.
void YuvToYuvRow(const Row& in, const Row& out, int32_t width, const YuvToYuvCoef& c) {
    const int last_k = (width + 1) / 2 - 1;
    auto apply = [&c](int row, int dy, int du, int dv) {
        // Coefficients have 14 fraction bits, so 16384 means 1.0 and adding 8192 rounds. The
        // offsets of black and neutral are removed before the product and put back after it, and
        // the clamp keeps the result within int16_t.
        const int64_t s = int64_t(c.m[row][0]) * dy + int64_t(c.m[row][1]) * du + int64_t(c.m[row][2]) * dv;
        return Clamp(int((s + 8192) >> 14) + (row == 0 ? kBlack15 : kNeutral15), 0, 32767);
    };
    for (int k = 0; k <= last_k; ++k) {
        const int kn = k < last_k ? k + 1 : k;
        const int du = in.ch[1][k] - kNeutral15, dv = in.ch[2][k] - kNeutral15;
        const int dun = ((in.ch[1][k] + in.ch[1][kn] + 1) >> 1) - kNeutral15;
        const int dvn = ((in.ch[2][k] + in.ch[2][kn] + 1) >> 1) - kNeutral15;
        // New chroma is computed from the even pixel's luma because both sit at the same place;
        // the odd pixel uses the averaged chroma for its luma only.
        const int dy = in.ch[0][2 * k] - kBlack15;
        out.ch[0][2 * k] = int16_t(apply(0, dy, du, dv));
        out.ch[0][2 * k + 1] = int16_t(apply(0, in.ch[0][2 * k + 1] - kBlack15, dun, dvn));
        out.ch[1][k] = int16_t(apply(1, dy, du, dv));
        out.ch[2][k] = int16_t(apply(2, dy, du, dv));
    }
}

// Blends two rows' chroma with halves rounded up, so 100 and 101 give 101. Luma is untouched, and
// `out` may be either input.
void AverageChroma(const Row& a, const Row& b, const Row& out, int k0, int k1) {
    for (int c = 1; c <= 2; ++c)
        for (int k = k0; k < k1; ++k) out.ch[c][k] = int16_t((a.ch[c][k] + b.ch[c][k] + 1) >> 1);
}

}  // namespace picturo
