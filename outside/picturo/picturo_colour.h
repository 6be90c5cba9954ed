// Colour rules and fixed-point arithmetic of the conversions.
//
// Every intermediate sample is a Q15 code value: a sample of depth d is stored as v << (15 - d),
// so 8-bit, 10-bit and 12-bit pictures meet at one scale. Y'CbCr is limited range (black 16,
// white 235, chroma 16..240 in 8 bits); RGB is full range 0..255.
#pragma once

#include <cstdint>

namespace picturo {

enum class Matrix : uint8_t { Bt601, Bt709 };

// BT.709 for HD and larger pictures (wider than 720 or taller than 576), BT.601 otherwise.
inline Matrix MatrixFor(int32_t width, int32_t height) {
    return width > 720 || height > 576 ? Matrix::Bt709 : Matrix::Bt601;
}

constexpr int kBlack15 = 16 << 7;   // Y' black
constexpr int kNeutral15 = 128 << 7;  // Cb, Cr of grey

// The rounding multiply of SSSE3's pmulhrsw, so that scalar and vector code agree bit for bit.
inline int MulHrs(int a, int c) { return (a * c + 16384) >> 15; }

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Lowest and highest legal code of a Y'CbCr sample of `depth` bits: the codes that SDI keeps
// for timing references (0 and 255 in 8 bits, 0..3 and 1020..1023 in 10 bits) are never made.
inline int LegalLow(int depth) { return 1 << (depth - 8); }
inline int LegalHigh(int depth) { return (1 << depth) - 1 - LegalLow(depth); }

inline int ToQ15(int v, int depth) { return v << (15 - depth); }
inline int FromQ15(int v15, int depth, int lo, int hi) {
    return Clamp((v15 + (1 << (14 - depth))) >> (15 - depth), lo, hi);
}
inline int YuvFromQ15(int v15, int depth) { return FromQ15(v15, depth, LegalLow(depth), LegalHigh(depth)); }

// Y'CbCr (Q15) to RGB: each term gives RGB in 1/16 code values.
struct YuvToRgbCoef {
    int16_t cy, crv, cgu, cgv, cbu;
};
// RGB (Q15) to Y'CbCr (Q15): rows for Y', Cb, Cr, columns for R, G, B. The rows sum exactly,
// Y' to the 219 / 255 of limited range and Cb, Cr to 0, which the vector kernels rely on.
struct RgbToYuvCoef {
    int16_t m[3][3];
};
// Y'CbCr of one matrix to another (Q14), for pictures scaled between SD and HD.
struct YuvToYuvCoef {
    int32_t m[3][3];
};

const YuvToRgbCoef& YuvToRgbFor(Matrix m);
const RgbToYuvCoef& RgbToYuvFor(Matrix m);
YuvToYuvCoef YuvToYuvFor(Matrix from, Matrix to);

// One pixel, Y'CbCr Q15 in, 8-bit RGB out.
inline void YuvToRgb8(const YuvToRgbCoef& c, int y15, int u15, int v15, int rgb[3]) {
    const int y = MulHrs(y15 - kBlack15, c.cy), u = u15 - kNeutral15, v = v15 - kNeutral15;
    rgb[0] = Clamp((y + MulHrs(v, c.crv) + 8) >> 4, 0, 255);
    rgb[1] = Clamp((y - MulHrs(u, c.cgu) - MulHrs(v, c.cgv) + 8) >> 4, 0, 255);
    rgb[2] = Clamp((y + MulHrs(u, c.cbu) + 8) >> 4, 0, 255);
}

// One component of RGB Q15 to Y'CbCr Q15 (row 0 Y', 1 Cb, 2 Cr), rounded once.
inline int RgbToYuv15(const RgbToYuvCoef& c, int row, int r15, int g15, int b15) {
    return (row == 0 ? kBlack15 : kNeutral15) +
           ((r15 * c.m[row][0] + g15 * c.m[row][1] + b15 * c.m[row][2] + 16384) >> 15);
}

// A colour given as normalised R'G'B' (0..1) or as Y'CbCr codes at 10 bits, for a picture of
// the given matrix: Y'CbCr in 8-bit code units, unrounded, and 8-bit RGB.
struct Colour {
    double yuv[3];
    int rgb8[3];

    // The Y'CbCr code of component i at `depth` bits, rounded once and kept legal.
    int Code(int i, int depth) const;
};
Colour ColourFromRgb(double r, double g, double b, Matrix m);
Colour ColourFromYuv10(int y, int cb, int cr, Matrix m);

}  // namespace picturo
