/*
 * Derives the fixed-point tables for converting between Y'CbCr and R'G'B', and the colours used
 * for drawing, from two luma weights per matrix. The tables hold factors only; the offsets 16 and
 * 128 are not part of them.
 */
#include "outside/picturo/picturo_colour.h"

namespace picturo {

namespace {

struct Weights {
    double kr, kb;
    double kg() const { return 1.0 - kr - kb; }
};

// Index 0 is BT.601 and index 1 BT.709; a Matrix value other than Bt709 selects index 0.
const Weights kWeights[] = {{0.299, 0.114}, {0.2126, 0.0722}};

const Weights& WeightsOf(Matrix m) { return kWeights[m == Matrix::Bt709 ? 1 : 0]; }

constexpr double kYRange = 219.0, kCRange = 224.0;

// The cast cuts toward zero, so the half is added away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

// Factors are scaled by 4096, so 255 / 219 becomes 4769. Both green terms are stored as positive
// numbers and have to be subtracted when applied.
YuvToRgbCoef MakeYuvToRgb(const Weights& w) {
    const double cs = 255.0 / kCRange * 4096.0;
    return YuvToRgbCoef{int16_t(Round(255.0 / kYRange * 4096.0)), int16_t(Round(2 * (1 - w.kr) * cs)),
                        int16_t(Round(2 * (1 - w.kb) * w.kb / w.kg() * cs)),
                        int16_t(Round(2 * (1 - w.kr) * w.kr / w.kg() * cs)), int16_t(Round(2 * (1 - w.kb) * cs))};
}

// Rounded so that each row sums exactly: white gives 235 and grey gives neutral chroma.
void RoundRow(const double v[3], double sum, int16_t out[3]) {
    int total = 0, largest = 0;
    for (int i = 0; i < 3; ++i) {
        out[i] = int16_t(Round(v[i]));
        total += out[i];
        if ((v[i] < 0 ? -v[i] : v[i]) > (v[largest] < 0 ? -v[largest] : v[largest])) largest = i;
    }
    // The largest factor takes the rounding error, where it matters least. For BT.601 luma, 8414 +
    // 16519 + 3208 is 28141 but the sum rounds to 28142, so green becomes 16520.
    out[largest] = int16_t(out[largest] + Round(sum) - total);
}

RgbToYuvCoef MakeRgbToYuv(const Weights& w) {
    const double ys = kYRange / 255.0 * 32768.0, cs = kCRange / 255.0 * 32768.0;
    const double y[3] = {w.kr * ys, w.kg() * ys, w.kb * ys};
    const double cb[3] = {-w.kr / (2 * (1 - w.kb)) * cs, -w.kg() / (2 * (1 - w.kb)) * cs, 0.5 * cs};
    const double cr[3] = {0.5 * cs, -w.kg() / (2 * (1 - w.kr)) * cs, -w.kb / (2 * (1 - w.kr)) * cs};
    RgbToYuvCoef c{};
    RoundRow(y, ys, c.m[0]);
    RoundRow(cb, 0, c.m[1]);
    RoundRow(cr, 0, c.m[2]);
    return c;
}

// Normalised Y'CbCr (Y' 0..1, Cb and Cr -0.5..0.5) to R'G'B' and back.
void ToRgb(const Weights& w, const double yuv[3], double rgb[3]) {
    rgb[0] = yuv[0] + 2 * (1 - w.kr) * yuv[2];
    rgb[2] = yuv[0] + 2 * (1 - w.kb) * yuv[1];
    // Green is solved from the luma equation, so red and blue must be computed first.
    rgb[1] = (yuv[0] - w.kr * rgb[0] - w.kb * rgb[2]) / w.kg();
}

void ToYuv(const Weights& w, const double rgb[3], double yuv[3]) {
    yuv[0] = w.kr * rgb[0] + w.kg() * rgb[1] + w.kb * rgb[2];
    yuv[1] = (rgb[2] - yuv[0]) / (2 * (1 - w.kb));
    yuv[2] = (rgb[0] - yuv[0]) / (2 * (1 - w.kr));
}

Colour MakeColour(const double yuv[3], const double rgb[3]) {
    Colour c{};
    c.yuv[0] = 16.0 + kYRange * yuv[0];
    c.yuv[1] = 128.0 + kCRange * yuv[1];
    c.yuv[2] = 128.0 + kCRange * yuv[2];
    // Y'CbCr input can lie outside the R'G'B' cube, hence the clamp.
    for (int i = 0; i < 3; ++i) c.rgb8[i] = Clamp(Round(rgb[i] * 255.0), 0, 255);
    return c;
}

}  // namespace

const YuvToRgbCoef& YuvToRgbFor(Matrix m) {
    static const YuvToRgbCoef c[2] = {MakeYuvToRgb(kWeights[0]), MakeYuvToRgb(kWeights[1])};
    return c[m == Matrix::Bt709 ? 1 : 0];
}

const RgbToYuvCoef& RgbToYuvFor(Matrix m) {
    static const RgbToYuvCoef c[2] = {MakeRgbToYuv(kWeights[0]), MakeRgbToYuv(kWeights[1])};
    return c[m == Matrix::Bt709 ? 1 : 0];
}

YuvToYuvCoef YuvToYuvFor(Matrix from, Matrix to) {
    // Columns: the image of each unit code step of Y', Cb, Cr, in code steps.
    const double unit[3] = {1.0 / kYRange, 1.0 / kCRange, 1.0 / kCRange};
    const double scale[3] = {kYRange, kCRange, kCRange};
    YuvToYuvCoef c{};
    for (int col = 0; col < 3; ++col) {
        double in[3] = {0, 0, 0}, rgb[3], out[3];
        in[col] = unit[col];
        ToRgb(WeightsOf(from), in, rgb);
        ToYuv(WeightsOf(to), rgb, out);
        // Scaled by 16384, so equal matrices give about 16384 on the diagonal and 0 elsewhere.
        for (int row = 0; row < 3; ++row) c.m[row][col] = Round(out[row] * scale[row] * 16384.0);
    }
    return c;
}

Colour ColourFromRgb(double r, double g, double b, Matrix m) {
    const double rgb[3] = {r, g, b};
    double yuv[3];
    ToYuv(WeightsOf(m), rgb, yuv);
    return MakeColour(yuv, rgb);
}

Colour ColourFromYuv10(int y, int cb, int cr, Matrix m) {
    const double yuv[3] = {(y / 4.0 - 16.0) / kYRange, (cb / 4.0 - 128.0) / kCRange, (cr / 4.0 - 128.0) / kCRange};
    double rgb[3];
    ToRgb(WeightsOf(m), yuv, rgb);
    Colour c = MakeColour(yuv, rgb);
    // Puts the given codes back in place of the recomputed ones, so no floating-point error
    // remains: 721 is kept as 180.25, and Code at depth 10 returns 721.
    c.yuv[0] = y / 4.0;
    c.yuv[1] = cb / 4.0;
    c.yuv[2] = cr / 4.0;
    return c;
}

// The depth must be at least 8, as the shift count would otherwise be negative.
int Colour::Code(int i, int depth) const {
    return Clamp(Round(yuv[i] * (1 << (depth - 8))), LegalLow(depth), LegalHigh(depth));
}

}  // namespace picturo
