// Colour bars, fills, blends and rectangle copies.
#include <gtest/gtest.h>

#include <vector>

#include "outside/picturo/tests/picturo_test_util.h"

namespace {

using picturo_test::TestPicture;

// 8-bit Y', Cb, Cr of the eight bars (white to black).
struct BarCodes {
    // The three arrays share one index, the bar number from the left.
    int y[8], cb[8], cr[8];
};
// Red shows which matrix applies: 16 + 219 * 0.2126 = 62.6 gives 63 here, while the BT.601 weight
// 0.299 gives 81 in the next table.
const BarCodes k709Full = {{235, 219, 188, 173, 78, 63, 32, 16},
                           {128, 16, 154, 42, 214, 102, 240, 128},
                           {128, 138, 16, 26, 230, 240, 118, 128}};
const BarCodes k601Full = {{235, 210, 170, 145, 106, 81, 41, 16},
                           {128, 16, 166, 54, 202, 90, 240, 128},
                           {128, 146, 16, 34, 222, 240, 110, 128}};
// At 75 % the white bar is 16 + 0.75 * 219 = 180.25, stored as 180, and the greys keep chroma 128.
const BarCodes k601Percent75 = {{180, 162, 131, 112, 84, 65, 35, 16},
                                {128, 44, 156, 72, 184, 100, 212, 128},
                                {128, 142, 44, 58, 198, 212, 114, 128}};

// Bar i spans columns [i * w / 8, (i + 1) * w / 8); chroma pair k takes the bar of pixel 2k.
TEST(PicturoDrawTest, BarsLieOnTheirExactColumns) {
    // Most widths here don't divide by 8, so the bars differ in width by a column and a wrongly
    // rounded edge is caught. The sizes also select the matrix: the table named in each case must
    // fit them.
    struct {
        uint32_t fourcc;
        int w, h;
        bool percent75;
        const BarCodes* codes;
    } cases[] = {
        {FOURCC_UYVY, 1917, 3, false, &k709Full}, {FOURCC_V210, 1283, 2, false, &k709Full},
        {FOURCC_I420, 715, 5, false, &k601Full},  {FOURCC_NV12, 1921, 2, false, &k709Full},
        {FOURCC_UYVY, 719, 4, true, &k601Percent75}, {FOURCC_X212, 701, 3, true, &k601Percent75},
    };
    for (const auto& c : cases) {
        TestPicture p(c.fourcc, c.w, c.h);
        const int r = c.percent75 ? ImageFunc_PatternImage_ColorBar_75(p.planes(), p.strides(), c.fourcc, c.w, c.h)
                                  : ImageFunc_PatternImage_ColorBar(p.planes(), p.strides(), c.fourcc, c.w, c.h);
        ASSERT_EQ(r, PICTURO_OK);
        // The tables hold 8-bit codes, which are shifted up for deeper formats: by 2 at 10 bits,
        // by 4 at 12 bits.
        const int scale = p.Depth() - 8;
        // The bar whose first column, i * w / 8 rounded down, is the last one not after x.
        auto bar = [&](int x) { return int((int64_t(x + 1) * 8 - 1) / c.w); };
        // A shifted 8-bit code can be half an 8-bit step away from the code computed at full
        // depth: BT.709 cyan is 754 at 10 bits, but 188 << 2 is 752. So luma may differ by 2 at 10
        // bits and 8 at 12 bits, and must match exactly at 8 bits. With width 1917, column 238
        // gives 1911 / 1917 = 0 and column 239 gives 1919 / 1917 = 1, so bar 1 starts at 239.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_NEAR(p.Luma(x, y), c.codes->y[bar(x)] << scale, scale ? 1 << (scale - 1) : 0)
                    << std::hex << c.fourcc << std::dec << " x " << x;
        // Chroma is allowed a whole 8-bit step. Pixel 2k is inside the picture even for an odd
        // width, since the last of 959 pairs at width 1917 belongs to pixel 1916.
        for (int j = 0; j < p.ChromaLines(); ++j)
            for (int k = 0; k < (c.w + 1) / 2; ++k) {
                ASSERT_NEAR(p.Chroma(0, k, j), c.codes->cb[bar(2 * k)] << scale, 1 << scale) << k;
                ASSERT_NEAR(p.Chroma(1, k, j), c.codes->cr[bar(2 * k)] << scale, 1 << scale) << k;
            }
        EXPECT_TRUE(p.GuardsIntact());
    }
}

TEST(PicturoDrawTest, Bars709TenBitCodes) {
    TestPicture p(FOURCC_V210, 1920, 1);
    ASSERT_EQ(ImageFunc_PatternImage_ColorBar(p.planes(), p.strides(), FOURCC_V210, 1920, 1), PICTURO_OK);
    // These codes are computed at 10 bits, not shifted from 8: yellow is 877, while 4 * 219 is
    // 876. The test therefore asks for equality.
    const int y[8] = {940, 877, 754, 691, 313, 250, 127, 64}, cb[8] = {512, 64, 615, 167, 857, 409, 960, 512},
              cr[8] = {512, 553, 64, 105, 919, 960, 471, 512};
    // The samples are taken a few columns inside each 240-pixel bar; chroma pair 120 * i + 3
    // belongs to pixel 240 * i + 6.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.Luma(240 * i + 7, 0), y[i]) << i;
        EXPECT_EQ(p.Chroma(0, 120 * i + 3, 0), cb[i]) << i;
        EXPECT_EQ(p.Chroma(1, 120 * i + 3, 0), cr[i]) << i;
    }
}

// Seven 75 % bars over two thirds, the reversed row to three quarters, then -I, white, +Q,
// black and the PLUGE levels on 84ths of the width.
TEST(PicturoDrawTest, SmpteBarsBands) {
    const int w = 720, h = 486;
    TestPicture p(FOURCC_UYVY, w, h);
    ASSERT_EQ(ImageFunc_PatternImage_ColorBar_SMPTE(p.planes(), p.strides(), FOURCC_UYVY, w, h), PICTURO_OK);
    const int top[7] = {180, 162, 131, 112, 84, 65, 35}, middle[7] = {35, 16, 84, 16, 131, 16, 180};
    // Each bar is probed at its first column (102 for bar 1, from 720 / 7 rounded down) and on the
    // first and last line of its band, so an edge that is off by one in either direction fails.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p.Luma(i * w / 7, 0), top[i]);
        EXPECT_EQ(p.Luma(i * w / 7, h * 2 / 3 - 1), top[i]);
        EXPECT_EQ(p.Luma(i * w / 7, h * 2 / 3), middle[i]);
        EXPECT_EQ(p.Luma(i * w / 7, h * 3 / 4 - 1), middle[i]);
    }
    struct {
        int from84, y, cb, cr;
    } bottom[] = {{0, 16, 156, 98}, {15, 235, 128, 128}, {30, 16, 171, 148}, {45, 16, 128, 128},
                  {60, 7, 128, 128}, {64, 16, 128, 128}, {68, 25, 128, 128}, {72, 16, 128, 128}};
    for (const auto& b : bottom) {
        // One column past the rounded start is inside the patch: 15 * 720 / 84 is 128, so x is
        // 129. The chroma index (x + 1) / 2 = 65 belongs to pixel 130, the first even pixel not
        // before x; rounding down would take pixel 128, on the boundary.
        const int x = b.from84 * w / 84 + 1;
        EXPECT_EQ(p.Luma(x, h * 3 / 4), b.y) << b.from84;
        EXPECT_EQ(p.Luma(x, h - 1), b.y) << b.from84;
        EXPECT_EQ(p.Chroma(0, (x + 1) / 2, h - 1), b.cb) << b.from84;
        EXPECT_EQ(p.Chroma(1, (x + 1) / 2, h - 1), b.cr) << b.from84;
    }
    // The PLUGE at 10 bits: black 64 -/+ 4 % of the 876 codes from black to white.
    TestPicture v210(FOURCC_V210, w, h);
    ASSERT_EQ(ImageFunc_PatternImage_ColorBar_SMPTE(v210.planes(), v210.strides(), FOURCC_V210, w, h), PICTURO_OK);
    // Four per cent of 876 is 35.04, so the levels are 64 - 35 = 29 and 64 + 35 = 99. The 8-bit
    // level 7 shifted up would give 28, so the value has to be worked out at full depth.
    EXPECT_EQ(v210.Luma(60 * w / 84 + 1, h - 1), 29);
    EXPECT_EQ(v210.Luma(68 * w / 84 + 1, h - 1), 99);
    struct {
        uint32_t fourcc;
        int w, h;
    } tiny[] = {{FOURCC_UYVY, 1, 1}, {FOURCC_V210, 2, 1}, {FOURCC_I420, 7, 3}, {FOURCC_BGRA, 5, 2}};
    // On a picture of one line, both h * 2 / 3 and h * 3 / 4 are 0, which leaves lines only to the
    // bottom band. At width 1 most bars have no columns either. The call must still succeed.
    for (const auto& t : tiny) {
        TestPicture q(t.fourcc, t.w, t.h);
        EXPECT_EQ(ImageFunc_PatternImage_ColorBar_SMPTE(q.planes(), q.strides(), t.fourcc, t.w, t.h), PICTURO_OK);
        EXPECT_TRUE(q.GuardsIntact()) << "bands of no lines on a picture of " << t.h;
    }
}

// A fill writes the luma of every pixel in the rectangle and the chroma sited in it (even
// pixels, and in 4:2:0 even lines); everything else keeps its value.
TEST(PicturoDrawTest, FillsOfOddRectanglesTouchOnlyTheirSamples) {
    struct {
        uint32_t fourcc;
        int left, right, top, bottom;
    } cases[] = {
        {FOURCC_UYVY, 3, 10, 1, 6}, {FOURCC_V210, 5, 13, 0, 3},  {FOURCC_I420, 3, 10, 1, 6},
        {FOURCC_NV12, 0, 1, 0, 1},  {FOURCC_BGRA, 3, 10, 1, 6},  {FOURCC_P010, 7, 29, 3, 8},
        {FOURCC_UYVY, -5, 3, 6, 99},
    };
    const int w = 29, h = 8;
    const uint32_t red = 0xBE0000FF;  // bytes red, green, blue, alpha
    for (const auto& c : cases) {
        TestPicture p(c.fourcc, w, h), all(c.fourcc, w, h);
        // Random contents make an unwanted write visible. The snapshot has to be taken before the
        // fill, and a second picture filled completely gives the expected value of each sample
        // that is covered.
        p.FillRandom(7);
        const TestPicture before = p;
        ASSERT_EQ(ImageFunc_PatternImage_Color(p.planes(), p.strides(), c.fourcc, w, h, c.left, c.right, c.top,
                                               c.bottom, red, 0xBE),
                  PICTURO_OK);
        ASSERT_EQ(ImageFunc_PatternImage_Color(all.planes(), all.strides(), c.fourcc, w, h, 0, w, 0, h, red, 0xBE),
                  PICTURO_OK);
        // The rectangle is cut to the picture the way the fill is expected to do it: -5 to 3
        // becomes 0 to 3, and 6 to 99 becomes 6 to 8.
        const int l = std::max(c.left, 0), r = std::min(c.right, w), t = std::max(c.top, 0), b = std::min(c.bottom, h);
        auto inside = [&](int x, int y) { return x >= l && x < r && y >= t && y < b; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TestPicture& want = inside(x, y) ? all : before;
                if (p.IsRgb()) {
                    for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(p.Rgba(ch, x, y), want.Rgba(ch, x, y)) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(p.Luma(x, y), want.Luma(x, y)) << std::hex << c.fourcc << std::dec << " " << x << "," << y;
            }
        // Comparing with the filled picture would miss a colour that is wrong in both, so the red
        // and alpha channels are also checked against fixed values.
        if (p.IsRgb()) {
            EXPECT_EQ(all.Rgba(0, 0, 0), 255);
            EXPECT_EQ(all.Rgba(3, 0, 0), 0xBE);
            continue;
        }
        const bool half = p.ChromaLines() != h;
        for (int j = 0; j < p.ChromaLines(); ++j)
            for (int k = 0; k < (w + 1) / 2; ++k)
                for (int ch = 0; ch < 2; ++ch) {
                    const TestPicture& want = inside(2 * k, half ? 2 * j : j) ? all : before;
                    ASSERT_EQ(p.Chroma(ch, k, j), want.Chroma(ch, k, j))
                        << std::hex << c.fourcc << std::dec << " pair " << k << " line " << j;
                }
        EXPECT_TRUE(p.GuardsIntact());
    }
}

TEST(PicturoDrawTest, InitDataFillsTheWholePicture) {
    TestPicture p(FOURCC_UYVY, 1920, 3);
    // Random contents first, so that a sample the call skips does not pass by chance.
    p.FillRandom(3);
    ASSERT_EQ(Picturo2_InitData(p.planes(), p.strides(), FOURCC_UYVY, 1920, 3, 0, 0, 255), PICTURO_OK);
    // The size selects BT.709, where pure blue is 16 + 219 * 0.0722 = 31.8, thus 32. Cb and Cr are
    // read from the last pair of the last line, the place a short fill would miss.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 1920; ++x) ASSERT_EQ(p.Luma(x, y), 32);
    EXPECT_EQ(p.Chroma(0, 959, 2), 240);
    EXPECT_EQ(p.Chroma(1, 959, 2), 118);
    EXPECT_TRUE(p.GuardsIntact());
}

// Straight-alpha BGRA over an opaque frame, the rectangle reaching past the frame's edges.
TEST(PicturoDrawTest, BlendsAtTheRectangleEdges) {
    // The rectangles hang over the top left corner, hang over the bottom right corner, lie inside
    // the frame, and are smaller than the overlay. The last one shows a 4 x 2 part of the overlay
    // at its own scale instead of shrinking it.
    struct {
        int left, right, top, bottom;
    } rects[] = {{-3, 5, -2, 2}, {29, 37, 14, 18}, {10, 18, 6, 10}, {10, 14, 6, 8}};
    const int fw = 32, fh = 16, ow = 8, oh = 4;
    for (const auto& rc : rects) {
        TestPicture frame(FOURCC_BGRA, fw, fh), over(FOURCC_BGRA, ow, oh);
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                for (int ch = 0; ch < 4; ++ch) frame.SetRgba(ch, x, y, ch == 3 ? 255 : 100);
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                over.SetRgba(0, x, y, 200), over.SetRgba(1, x, y, 0), over.SetRgba(2, x, y, 50);
                // Columns 0 and 1 are transparent, 2 and 3 opaque, and the other four half
                // covered, which exercises both ends of the blend and the rounding between them.
                over.SetRgba(3, x, y, x < 2 ? 0 : x < 4 ? 255 : 128);
            }
        MediaSample o = over.Sample(), f = frame.Sample();
        IPicturo2* pic = Picturo2_CreateInstance();
        ASSERT_EQ(pic->BlendSample(&o, &f, rc.left, rc.right, rc.top, rc.bottom, -1), PICTURO_OK);
        pic->Release();
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                // Overlay coordinates count from the uncut rectangle corner: with left at -3,
                // frame column 0 shows overlay column 3.
                const int ox = x - rc.left, oy = y - rc.top;
                const bool in = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom && ox < ow && oy < oh;
                // The inside test comes first, so the overlay is read only within its own size.
                const int a = in ? over.Rgba(3, ox, oy) : 0;
                // Adding 127 before dividing by 255 rounds to nearest. Alpha 128 gives (25600 +
                // 12700 + 127) / 255 = 150 for red, alpha 0 gives back 100 and alpha 255 gives
                // 200.
                const int want_r = in ? (200 * a + 100 * (255 - a) + 127) / 255 : 100;
                const int want_g = in ? (100 * (255 - a) + 127) / 255 : 100;
                ASSERT_EQ(frame.Rgba(0, x, y), want_r) << x << "," << y;
                ASSERT_EQ(frame.Rgba(1, x, y), want_g) << x << "," << y;
                ASSERT_EQ(frame.Rgba(3, x, y), 255);
            }
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

TEST(PicturoDrawTest, AlphaBlendTakesTheOverlayFromItsOffset) {
    TestPicture frame(FOURCC_BGRA, 8, 4), over(FOURCC_BGRA, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            over.SetRgba(0, x, y, 10 * x + y);
            over.SetRgba(3, x, y, 255);
        }
    ASSERT_EQ(Picturo2_CG_AlphaBlend(over.planes()[0], over.strides()[0], 4, 4, 1, 2, frame.planes()[0],
                                     frame.strides()[0], 8, 4, 5, 9, 0, 4),
              PICTURO_OK);
    EXPECT_EQ(frame.Rgba(0, 5, 0), 12);
    EXPECT_EQ(frame.Rgba(0, 7, 1), 33);
    EXPECT_EQ(frame.Rgba(0, 7, 2), 0) << "the overlay ends at its last line";
    EXPECT_EQ(frame.Rgba(0, 4, 0), 0);
}

// Glyph copies: aligned rectangles copy bytes, others sample by sample; both cut to the pictures.
TEST(PicturoDrawTest, CopiesRectanglesBetweenPictures) {
    struct {
        uint32_t fourcc;
        int sx, sy, dx, dy, w, h;
    } cases[] = {
        {FOURCC_UYVY, 0, 0, 256, 7, 64, 12},  {FOURCC_UYVY, 1, 0, 4, 3, 5, 3},  {FOURCC_V210, 0, 0, 48, 2, 48, 5},
        {FOURCC_V210, 2, 1, 7, 0, 13, 4},     {FOURCC_I420, 2, 2, 6, 4, 10, 6}, {FOURCC_I420, 1, 1, 2, 3, 9, 5},
        {FOURCC_BGRA, 3, 1, 300, 8, 30, 30},  {FOURCC_UYVY, 0, 0, -3, -2, 10, 10},
    };
    for (const auto& c : cases) {
        TestPicture src(c.fourcc, 64, 16), dst(c.fourcc, 320, 20);
        // Different seeds keep source and target contents apart, so a sample left uncopied is
        // noticed.
        src.FillRandom(11);
        dst.FillRandom(12);
        const TestPicture before = dst;
        ASSERT_EQ(ImageFunc_CopyImage_Rect(src.planes(), src.strides(), c.fourcc, 64, 16, c.sx, c.sy, dst.planes(),
                                           dst.strides(), c.fourcc, 320, 20, c.dx, c.dy, c.w, c.h, 0),
                  PICTURO_OK);
        auto copied = [&](int x, int y) {
            const int u = x - c.dx + c.sx, v = y - c.dy + c.sy;
            return x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h && u >= 0 && u < 64 && v >= 0 && v < 16;
        };
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 320; ++x) {
                // These may fall outside the source; they are used only where copied() has
                // confirmed them.
                const int u = x - c.dx + c.sx, v = y - c.dy + c.sy;
                if (dst.IsRgb()) {
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(dst.Rgba(ch, x, y), copied(x, y) ? src.Rgba(ch, u, v) : before.Rgba(ch, x, y));
                    continue;
                }
                ASSERT_EQ(dst.Luma(x, y), copied(x, y) ? src.Luma(u, v) : before.Luma(x, y))
                    << std::hex << c.fourcc << std::dec << " " << x << "," << y;
            }
        if (!dst.IsRgb()) {
            const bool half = dst.ChromaLines() != 20;
            for (int j = 0; j < dst.ChromaLines(); ++j)
                for (int k = 0; k < 160; ++k) {
                    const int line = half ? 2 * j : j;
                    // Copied chroma comes from the source pair (and line) holding the matching pixel.
                    const int ks = (2 * k - c.dx + c.sx) / 2, js = half ? (line - c.dy + c.sy) / 2 : line - c.dy + c.sy;
                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_EQ(dst.Chroma(ch, k, j),
                                  copied(2 * k, line) ? src.Chroma(ch, ks, js) : before.Chroma(ch, k, j))
                            << std::hex << c.fourcc << std::dec << " pair " << k << "," << j;
                }
        }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

}  // namespace
