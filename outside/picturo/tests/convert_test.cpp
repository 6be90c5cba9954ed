// Conversion and scaling: known pixels, round trips, v210 packing, enlargement, reduction, flip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "outside/picturo/tests/picturo_test_util.h"

namespace {

using picturo_test::Convert;
using picturo_test::TestPicture;

// True when column x lies within `margin` pixels of an edge between two of the eight bars.
bool NearBarEdge(int x, int width, int margin) {
    // The edges use the same rounded-down division as the bars, so a width of 1920 puts them at
    // 240, 480 and so on, and a margin of 2 rejects columns 238 to 242 around the first. A margin
    // of -1 can't be met by an absolute value, so callers pass it to compare the whole width.
    for (int i = 1; i < 8; ++i)
        if (std::abs(x - i * width / 8) <= margin) return true;
    return false;
}

int Bars75(TestPicture& p) {
    return ImageFunc_PatternImage_ColorBar_75(p.planes(), p.strides(), p.fourcc(), p.width(), p.height());
}

int Bars100(TestPicture& p) {
    return ImageFunc_PatternImage_ColorBar(p.planes(), p.strides(), p.fourcc(), p.width(), p.height());
}

// Largest difference between two pictures of one format, away from the bar edges.
int MaxDifference(const TestPicture& a, const TestPicture& b, int margin) {
    int worst = 0;
    // Both pictures must have the same format and size, because the loops take their bounds and
    // the RGB test from a alone.
    auto see = [&worst](int u, int v) { worst = std::max(worst, std::abs(u - v)); };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (NearBarEdge(x, a.width(), margin)) continue;
            if (a.IsRgb()) {
                for (int c = 0; c < 4; ++c) see(a.Rgba(c, x, y), b.Rgba(c, x, y));
            } else {
                see(a.Luma(x, y), b.Luma(x, y));
            }
        }
    // RGB pictures end here, as they have no separate chroma samples to compare.
    if (a.IsRgb()) return worst;
    // Chroma pair k sits at pixel 2k, so that column decides whether it is near an edge. The pair
    // count rounds up: a width of 1917 has 959 pairs, the last at pixel 1916. ChromaLines gives
    // the line count, which is smaller than the height in 4:2:0.
    for (int j = 0; j < a.ChromaLines(); ++j)
        for (int k = 0; k < (a.width() + 1) / 2; ++k)
            if (!NearBarEdge(2 * k, a.width(), margin))
                for (int c = 0; c < 2; ++c) see(a.Chroma(c, k, j), b.Chroma(c, k, j));
    return worst;
}

// The tolerance depends on what the middle format can hold. From v210 through UYVY a code such as
// 754 becomes (754 + 2) >> 2 = 189 and returns as 756, hence 2. UYVY through 4:2:0 allows 0
// although chroma lines are merged, because the bars are alike on every line.
TEST(PicturoConvertTest, BarsSurviveARoundTripThroughEveryFormat) {
    struct {
        uint32_t from, via;
        int w, h, tolerance;  // in the codes of `from`
    } cases[] = {
        {FOURCC_UYVY, FOURCC_BGRA, 1920, 1080, 1}, {FOURCC_UYVY, FOURCC_ARGB, 720, 576, 1},
        {FOURCC_UYVY, FOURCC_RGBA, 1917, 1079, 1}, {FOURCC_BGRA, FOURCC_UYVY, 1920, 1080, 1},
        {FOURCC_BGRA, FOURCC_V210, 720, 486, 1},   {FOURCC_UYVY, FOURCC_V210, 1917, 1080, 0},
        {FOURCC_V210, FOURCC_UYVY, 1280, 720, 2},  {FOURCC_V210, FOURCC_BGRA, 1920, 1080, 4},
        {FOURCC_UYVY, FOURCC_I420, 1919, 1079, 0}, {FOURCC_UYVY, FOURCC_NV12, 720, 576, 0},
        {FOURCC_UYVY, FOURCC_NV21, 64, 33, 0},     {FOURCC_UYVY, FOURCC_YUY2, 13, 3, 0},
        {FOURCC_UYVY, FOURCC_I422, 721, 5, 0},     {FOURCC_UYVY, FOURCC_P010, 1920, 1080, 0},
        {FOURCC_V210, FOURCC_P010, 1918, 1081, 0}, {FOURCC_V210, FOURCC_X010, 1280, 720, 0},
        {FOURCC_V210, FOURCC_X210, 721, 577, 0},   {FOURCC_V210, FOURCC_X012, 1920, 1080, 0},
        {FOURCC_V210, FOURCC_X212, 720, 576, 0},   {FOURCC_X212, FOURCC_V210, 1920, 1080, 2},
    };
    for (const auto& c : cases) {
        TestPicture a(c.from, c.w, c.h), mid(c.via, c.w, c.h), back(c.from, c.w, c.h);
        ASSERT_EQ(Bars75(a), PICTURO_OK);
        ASSERT_EQ(Convert(a, mid), PICTURO_OK);
        ASSERT_EQ(Convert(mid, back), PICTURO_OK);
        // Two columns on each side of an edge are left out, since a chroma pair there may serve
        // pixels of two different bars.
        EXPECT_LE(MaxDifference(a, back, 2), c.tolerance) << std::hex << c.from << " via " << c.via << std::dec
                                                          << " " << c.w << "x" << c.h;
        EXPECT_TRUE(mid.GuardsIntact() && back.GuardsIntact()) << std::hex << c.from << " via " << c.via;
    }
}

// Pairs that carry the same samples give them back unchanged, whatever the picture.
TEST(PicturoConvertTest, LosslessPairsKeepEverySample) {
    // Each pair has equal depth and equal chroma siting (4:2:0 with 4:2:0, 4:2:2 with 4:2:2).
    // Random chroma would not survive a change of either, so a new case must keep to this.
    struct {
        uint32_t from, via;
        int w, h;
    } cases[] = {{FOURCC_I420, FOURCC_NV12, 37, 9},   {FOURCC_NV21, FOURCC_I420, 130, 5},
                 {FOURCC_X010, FOURCC_P010, 1917, 7}, {FOURCC_I422, FOURCC_UYVY, 131, 3},
                 {FOURCC_UYVY, FOURCC_YUY2, 64, 2},   {FOURCC_V210, FOURCC_X210, 1283, 3},
                 {FOURCC_X012, FOURCC_X012, 33, 5},   {FOURCC_I420, FOURCC_NV12, 1920, 1081}};
    for (const auto& c : cases) {
        TestPicture a(c.from, c.w, c.h), mid(c.via, c.w, c.h), back(c.from, c.w, c.h);
        // The end codes are kept out of the random samples: the range is 1 to 254 at 8 bits, 4 to
        // 1019 at 10 bits and 16 to 4079 at 12 bits.
        const int lo = 1 << (a.Depth() - 8), hi = (1 << a.Depth()) - 1 - lo;
        uint32_t seed = 12345;
        // A fixed seed makes each run repeat the same picture. The unsigned product wraps by
        // definition, and the shift by 8 drops the weak low bits and leaves a value that fits a
        // positive int before the remainder is taken.
        auto next = [&] { return lo + int((seed = seed * 1103515245u + 12345u) >> 8) % (hi - lo + 1); };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) a.SetLuma(x, y, next());
        for (int j = 0; j < a.ChromaLines(); ++j)
            for (int k = 0; k < (c.w + 1) / 2; ++k) a.SetChroma(0, k, j, next()), a.SetChroma(1, k, j, next());
        ASSERT_EQ(Convert(a, mid), PICTURO_OK);
        ASSERT_EQ(Convert(mid, back), PICTURO_OK);
        // The margin of -1 skips no column, as random samples have no bar edges to avoid.
        EXPECT_EQ(MaxDifference(a, back, -1), 0) << std::hex << c.from << " via " << c.via;
    }
}

// 100 % bars in Y'CbCr turn into the eight pure RGB colours, which holds only when the matrix
// matches the size: BT.709 for HD and larger, BT.601 for SD.
TEST(PicturoConvertTest, YuvBarsBecomePureRgbWithTheMatrixOfTheSize) {
    // Each row is red, green, blue, the same order as the channel index of Rgba, whatever the byte
    // order of the format.
    const int rgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                           {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    struct {
        uint32_t fourcc;
        int w, h;
    } cases[] = {{FOURCC_UYVY, 1920, 1080}, {FOURCC_UYVY, 720, 576}, {FOURCC_V210, 1280, 720},
                 {FOURCC_I420, 720, 480},   {FOURCC_P010, 1920, 1080}, {FOURCC_X210, 721, 576},
                 {FOURCC_NV12, 3840, 2160}};
    for (const auto& c : cases) {
        TestPicture yuv(c.fourcc, c.w, c.h), out(FOURCC_BGRA, c.w, c.h);
        ASSERT_EQ(Bars100(yuv), PICTURO_OK);
        ASSERT_EQ(Convert(yuv, out), PICTURO_OK);
        int worst = 0;
        // The bars don't change from line to line, so every seventh line is enough. At a width of
        // 721 the expression x * 8 / w still gives bar 0 at column 90, where bar 1 is already
        // drawn; the margin of 2 hides that one-column disagreement.
        for (int y = 0; y < c.h; y += 7)
            for (int x = 0; x < c.w; ++x)
                if (!NearBarEdge(x, c.w, 2))
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(out.Rgba(ch, x, y) - rgb[x * 8 / c.w][ch]));
        EXPECT_LE(worst, 1) << std::hex << c.fourcc << std::dec << " " << c.w << "x" << c.h;
    }
}

// v210 words hold Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5; the last group of a line
// repeats its last pixel, and the line's padding is not written.
TEST(PicturoConvertTest, V210PackingOfARampIsExact) {
    // The widths leave 2, 5, 6 and 1 pixels in the last group of six, so both full and partly
    // filled groups are checked.
    for (int w : {1280, 1283, 1920, 7}) {
        TestPicture uyvy(FOURCC_UYVY, w, 2), v210(FOURCC_V210, w, 2);
        const int pairs = (w + 1) / 2;
        // Luma stays within 16 to 235 and moves by 3 from one line to the next, so reading the
        // wrong line shows up.
        auto y8 = [](int x, int line) { return 16 + (x + 3 * line) % 220; };
        // Cb climbs by 3 while Cr falls by 7, both within 16 to 240, so swapped or shifted chroma
        // gives other words.
        auto c8 = [](int c, int k) { return c ? 240 - (7 * k) % 225 : 16 + (3 * k) % 225; };
        for (int line = 0; line < 2; ++line) {
            for (int x = 0; x < w; ++x) uyvy.SetLuma(x, line, y8(x, line));
            for (int k = 0; k < pairs; ++k)
                for (int c = 0; c < 2; ++c) uyvy.SetChroma(c, k, line, c8(c, k));
        }
        ASSERT_EQ(Convert(uyvy, v210), PICTURO_OK);
        for (int line = 0; line < 2; ++line) {
            const uint8_t* row = v210.planes()[0] + v210.strides()[0] * line;
            // A group is 16 bytes for six pixels, and the group count rounds up: width 7 needs two
            // groups.
            for (int g = 0; g < (w + 5) / 6; ++g) {
                // The clamp models the repeated last pixel. At width 7, group 1 holds pixel 6 in
                // all six luma places and pair 3 in all three chroma places. The factor 4 takes
                // 8-bit codes to 10 bits.
                auto Y = [&](int i) { return 4 * y8(std::min(6 * g + i, w - 1), line); };
                auto C = [&](int c, int i) { return 4 * c8(c, std::min(3 * g + i, pairs - 1)); };
                const uint32_t want[4] = {
                    uint32_t(C(0, 0) | Y(0) << 10 | C(1, 0) << 20), uint32_t(Y(1) | C(0, 1) << 10 | Y(2) << 20),
                    uint32_t(C(1, 1) | Y(3) << 10 | C(0, 2) << 20), uint32_t(Y(4) | C(1, 2) << 10 | Y(5) << 20)};
                uint32_t got[4];
                // Copying the bytes avoids reading them through a pointer of another type or
                // alignment.
                memcpy(got, row + 16 * g, 16);
                for (int i = 0; i < 4; ++i) ASSERT_EQ(got[i], want[i]) << "width " << w << " group " << g << " word " << i;
            }
        }
        EXPECT_TRUE(v210.GuardsIntact()) << w;
    }
}

TEST(PicturoConvertTest, V210RampRoundsToLegalEightBitCodes) {
    const int w = 1283;
    TestPicture v210(FOURCC_V210, w, 1), uyvy(FOURCC_UYVY, w, 1);
    // The step 3 shares no factor with 1024, and 1283 columns exceed one full cycle, so the luma
    // ramp meets every 10-bit code, including both ends.
    for (int x = 0; x < w; ++x) v210.SetLuma(x, 0, (3 * x) % 1024);
    for (int k = 0; k < (w + 1) / 2; ++k) v210.SetChroma(0, k, 0, (5 * k + 1) % 1024), v210.SetChroma(1, k, 0, 1023 - k % 1024);
    ASSERT_EQ(Convert(v210, uyvy), PICTURO_OK);
    // Halves round up, then the result is held to 1 to 254: code 2 gives 1, code 0 gives 0 and is
    // raised to 1, and code 1023 gives 256 and is lowered to 254.
    auto legal = [](int v10) { return std::min(254, std::max(1, (v10 + 2) >> 2)); };
    for (int x = 0; x < w; ++x) ASSERT_EQ(uyvy.Luma(x, 0), legal((3 * x) % 1024)) << x;
    for (int k = 0; k < (w + 1) / 2; ++k) {
        ASSERT_EQ(uyvy.Chroma(0, k, 0), legal((5 * k + 1) % 1024)) << k;
        ASSERT_EQ(uyvy.Chroma(1, k, 0), legal(1023 - k % 1024)) << k;
    }
}

TEST(PicturoConvertTest, EnlargingIsBilinearBetweenPixelCentres) {
    TestPicture src(FOURCC_UYVY, 8, 1), dst(FOURCC_UYVY, 16, 2);
    for (int x = 0; x < 8; ++x) src.SetLuma(x, 0, 16 + 20 * x);
    for (int k = 0; k < 4; ++k) src.SetChroma(0, k, 0, 128), src.SetChroma(1, k, 0, 128);
    ASSERT_EQ(Convert(src, dst), PICTURO_OK);
    for (int line = 0; line < 2; ++line)
        for (int i = 0; i < 16; ++i) {
            // Output pixel i has its centre at (i + 0.5) / 2 - 0.5 in source pixels. Pixel 0 lands
            // at -0.25 and is clamped to 0, giving 16; pixel 1 lands at 0.25 and gives 21. Quarter
            // steps of a slope of 20 are whole numbers, so the cast loses nothing and the
            // comparison can be exact.
            const double at = std::min(7.0, std::max(0.0, i / 2.0 - 0.25));
            EXPECT_EQ(dst.Luma(i, line), int(16 + 20 * at)) << i;
        }
}

TEST(PicturoConvertTest, ReducingAveragesTheSourcePixels) {
    TestPicture src(FOURCC_UYVY, 64, 8), dst(FOURCC_UYVY, 16, 2);
    for (int y = 0; y < 8; ++y) {
        // Columns alternate between 16 and 235, whose mean is 125.5; picking single source pixels
        // instead of averaging would give one of the two extremes.
        for (int x = 0; x < 64; ++x) src.SetLuma(x, y, x % 2 ? 235 : 16);
        for (int k = 0; k < 32; ++k) src.SetChroma(0, k, y, 128), src.SetChroma(1, k, y, 128);
    }
    ASSERT_EQ(Convert(src, dst), PICTURO_OK);
    // The outer columns are checked apart, because their average also takes in repeated edge
    // pixels: 16 on the left, 235 on the right.
    for (int y = 0; y < 2; ++y)
        for (int x = 1; x < 15; ++x) EXPECT_NEAR(dst.Luma(x, y), 125.5, 1.0) << x;
    EXPECT_LT(dst.Luma(0, 0), dst.Luma(15, 0)) << "the edge pixels repeat outward";
}

// A constant colour stays that colour through any scaling, also between SD and HD, where the
// Y'CbCr codes change with the matrix.
TEST(PicturoConvertTest, ScalingKeepsAColourAcrossSizesAndMatrices) {
    struct {
        uint32_t from, to;
        int sw, sh, dw, dh;
    } cases[] = {
        {FOURCC_UYVY, FOURCC_UYVY, 1920, 1080, 3840, 2160}, {FOURCC_UYVY, FOURCC_BGRA, 3840, 2160, 104, 52},
        {FOURCC_BGRA, FOURCC_UYVY, 1280, 720, 1920, 1080},  {FOURCC_I420, FOURCC_BGRA, 1917, 1079, 641, 359},
        {FOURCC_V210, FOURCC_V210, 720, 576, 1920, 1080},   {FOURCC_UYVY, FOURCC_NV12, 1920, 1080, 720, 576},
        {FOURCC_X212, FOURCC_UYVY, 101, 51, 1920, 1080},    {FOURCC_NV12, FOURCC_V210, 1, 1, 7, 3},
    };
    const uint32_t red = 0xFF2020E0;  // bytes red, green, blue, alpha
    for (const auto& c : cases) {
        TestPicture src(c.from, c.sw, c.sh), dst(c.to, c.dw, c.dh), want(c.to, c.dw, c.dh);
        ASSERT_EQ(ImageFunc_PatternImage_Color(src.planes(), src.strides(), c.from, c.sw, c.sh, 0, c.sw, 0, c.sh,
                                               red, 255),
                  PICTURO_OK);
        // The expected picture is painted directly at the target size, so it carries the codes of
        // the target's matrix.
        ASSERT_EQ(ImageFunc_PatternImage_Color(want.planes(), want.strides(), c.to, c.dw, c.dh, 0, c.dw, 0, c.dh,
                                               red, 255),
                  PICTURO_OK);
        ASSERT_EQ(Convert(src, dst), PICTURO_OK);
        // Three codes at 10 bits are still less than one 8-bit step.
        const int tolerance = dst.Depth() == 8 ? 1 : 3;
        EXPECT_LE(MaxDifference(want, dst, -1), tolerance)
            << std::hex << c.from << " to " << c.to << std::dec << " " << c.sw << "x" << c.sh;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

TEST(PicturoConvertTest, FlipTurnsThePictureUpsideDown) {
    struct {
        uint32_t to;
        int dw, dh;
    } cases[] = {{FOURCC_UYVY, 34, 5}, {FOURCC_BGRA, 34, 5}, {FOURCC_UYVY, 34, 10}, {FOURCC_I420, 34, 5}};
    for (const auto& c : cases) {
        TestPicture src(FOURCC_UYVY, 34, 5), dst(c.to, c.dw, c.dh), flat(c.to, c.dw, c.dh);
        for (int y = 0; y < 5; ++y) {
            // The five lines get greys 20, 60, 100, 140 and 180; the multiplication copies the
            // level into the three colour bytes.
            const uint32_t grey = 0xFF000000u | (40u * y + 20) * 0x010101u;
            ASSERT_EQ(ImageFunc_PatternImage_Color(src.planes(), src.strides(), FOURCC_UYVY, 34, 5, 0, 34, y, y + 1,
                                                   grey, 255),
                      PICTURO_OK);
        }
        ASSERT_EQ(Convert(src, dst, true), PICTURO_OK);
        ASSERT_EQ(Convert(src, flat, false), PICTURO_OK);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                // The flipped result is compared with the mirrored unflipped one, so rounding in
                // scaling or colour conversion cancels out. For grey, the green channel or luma
                // alone tells the lines apart.
                const int a = dst.IsRgb() ? dst.Rgba(1, x, y) : dst.Luma(x, y);
                const int b = flat.IsRgb() ? flat.Rgba(1, x, c.dh - 1 - y) : flat.Luma(x, c.dh - 1 - y);
                ASSERT_EQ(a, b) << std::hex << c.to << std::dec << " line " << y;
            }
    }
}

// A 1280 x 720 BGRA frame on a 1920 x 1080 UYVY output.
TEST(PicturoConvertTest, RgbBarsScaleToHdYuvBars) {
    const int y709[8] = {235, 219, 188, 173, 78, 63, 32, 16};
    TestPicture src(FOURCC_BGRA, 1280, 720), dst(FOURCC_UYVY, 1920, 1080);
    ASSERT_EQ(Bars100(src), PICTURO_OK);
    ASSERT_EQ(Convert(src, dst), PICTURO_OK);
    // Width 1920 makes each bar 240 columns. Enlarging by 1.5 blends neighbouring bars at an edge,
    // hence the wider margin of 3.
    for (int y = 0; y < 1080; y += 97)
        for (int x = 0; x < 1920; ++x)
            if (!NearBarEdge(x, 1920, 3)) {
                ASSERT_NEAR(dst.Luma(x, y), y709[x / 240], 1) << x;
            }
}

}  // namespace
