// Decoders' formats taken only as sources: exact conversion of each, their sample records,
// and their refusal wherever a picture would be written.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "outside/picturo/tests/picturo_test_util.h"

namespace {

using picturo_test::Convert;
using picturo_test::TestPicture;

// Repeats the top bits in the freed low bits, so full scale stays full scale: 5-bit 31 becomes 248
// | 7 = 255, and 6-bit 32 becomes 128 | 2 = 130. Needs bits from 4 to 8, or a shift count would be
// negative.
int Widen(int v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

// Every pixel of random RGB sources lands in BGRA with its own values, opaque.
TEST(PicturoSourceFormatTest, RgbSourcesConvertExactly) {
    struct {
        uint32_t fourcc;
        int bytes;
    } cases[] = {{FOURCC_RGB3, 3}, {FOURCC_BGR3, 3}, {FOURCC_R565, 2}, {FOURCC_R555, 2}};
    for (const auto& c : cases) {
        const int w = 37, h = 5;
        // Equal sizes mean no scaling, so each source pixel can be compared with the pixel at the
        // same place.
        TestPicture src(c.fourcc, w, h), dst(FOURCC_BGRA, w, h);
        ASSERT_EQ(src.plane_count(), 1) << std::hex << c.fourcc;
        // 24 is the default pad TestPicture adds to each line. Without it a line is tight: 37 * 3
        // = 111 bytes or 37 * 2 = 74.
        EXPECT_EQ(src.strides()[0] - 24, w * c.bytes);
        src.FillRandom(c.fourcc);
        ASSERT_EQ(Convert(src, dst), PICTURO_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Read straight from memory, because Rgba() assumes four bytes per pixel.
                const uint8_t* p = src.planes()[0] + src.strides()[0] * y + c.bytes * x;
                int rgb[3];
                if (c.bytes == 3) {
                    const bool bgr = c.fourcc == FOURCC_BGR3;
                    rgb[0] = p[bgr ? 2 : 0], rgb[1] = p[1], rgb[2] = p[bgr ? 0 : 2];
                } else {
                    // The 16-bit word is little-endian with red in the lowest five bits, green
                    // above it and blue on top. Green is 6 bits wide in R565 and 5 in R555, so
                    // blue starts at bit 11 or 10. The mask drops the random top bit of R555.
                    const int v = p[0] | p[1] << 8, g = c.fourcc == FOURCC_R565 ? 6 : 5;
                    rgb[0] = Widen(v & 31, 5), rgb[1] = Widen((v >> 5) & ((1 << g) - 1), g), rgb[2] = Widen((v >> (5 + g)) & 31, 5);
                }
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(dst.Rgba(ch, x, y), rgb[ch]) << std::hex << c.fourcc << std::dec << " " << x;
                // The sources carry no alpha, so the converter has to supply 255.
                ASSERT_EQ(dst.Rgba(3, x, y), 255);
            }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

// GRAY keeps its luma with neutral chroma; P411 keeps its luma, and its chroma lands on the
// pairs it is sited on, the pairs between taking the mean of their neighbours.
TEST(PicturoSourceFormatTest, GrayAndFourOneOneConvertExactly) {
    // One chroma sample serves four pixels, rounded up: 23 pixels have 6 samples, against 12 pairs
    // in the destination.
    const int w = 23, h = 3, samples = (w + 3) / 4;
    std::mt19937 rng(411);
    // Yields 16 to 235, so the exact comparison is not disturbed by values outside the video
    // range.
    auto legal = [&rng] { return 16 + int(rng() % 220); };
    TestPicture gray(FOURCC_GRAY, w, h), p411(FOURCC_P411, w, h);
    ASSERT_EQ(gray.plane_count(), 1);
    ASSERT_EQ(p411.plane_count(), 3);
    EXPECT_EQ(p411.strides()[1] - 24, samples);
    for (TestPicture* t : {&gray, &p411})
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) t->planes()[0][t->strides()[0] * y + x] = uint8_t(legal());
    for (int c = 1; c <= 2; ++c)
        for (int y = 0; y < h; ++y)
            for (int j = 0; j < samples; ++j) p411.planes()[c][p411.strides()[c] * y + j] = uint8_t(legal());
    for (TestPicture* src : {&gray, &p411}) {
        // I422 has chroma on every line, so each line can be checked against the same source line
        // without vertical resampling.
        TestPicture dst(FOURCC_I422, w, h);
        ASSERT_EQ(Convert(*src, dst), PICTURO_OK);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) ASSERT_EQ(dst.Luma(x, y), src->planes()[0][src->strides()[0] * y + x]) << x;
            for (int k = 0; k < (w + 1) / 2; ++k)
                for (int c = 0; c < 2; ++c) {
                    int want = 128;
                    if (src == &p411) {
                        const uint8_t* line = p411.planes()[1 + c] + p411.strides()[1 + c] * y;
                        // Even pairs sit on a sample and take it unchanged, since (a + a + 1) >> 1
                        // is a. Pair 5 lies between samples 2 and 3 and takes their mean, rounded
                        // up. The last pair, 11, has no sample 6 to its right and repeats sample
                        // 5.
                        const int j = k / 2, next = (k & 1) && j + 1 < samples ? j + 1 : j;
                        want = (line[j] + line[next] + 1) >> 1;
                    }
                    ASSERT_EQ(dst.Chroma(c, k, y), want) << std::hex << src->fourcc() << std::dec << " pair " << k;
                }
        }
    }
}

TEST(PicturoSourceFormatTest, RecordsAreBlackAndWritingIntoThemIsRefused) {
    // Single-plane formats list one value; the loop over planes stops at the first null plane and
    // never reads the rest.
    struct {
        uint32_t fourcc;
        uint8_t black[3];
    } cases[] = {{FOURCC_GRAY, {16}},      {FOURCC_P411, {16, 128, 128}}, {FOURCC_RGB3, {0}},
                 {FOURCC_BGR3, {0}},       {FOURCC_R565, {0}},            {FOURCC_R555, {0}}};
    for (const auto& c : cases) {
        MediaSample s;
        ASSERT_EQ(YTMedia_Video_AllocSampleData(&s, c.fourcc, 0, 9, 4), PICTURO_OK) << std::hex << c.fourcc;
        EXPECT_EQ(s.fourcc, c.fourcc);
        for (int i = 0; i < 3 && s.planes[i]; ++i)
            for (uint32_t b = 0; b < s.plane_bytes[i]; ++b) ASSERT_EQ(s.planes[i][b], c.black[i]) << std::hex << c.fourcc;
        MediaSample wrapped;
        // Describing memory in these formats is accepted; only writing a picture into it is
        // refused. The record shares the memory of s, so s alone is released.
        ASSERT_EQ(YTMedia_Video_InitSampleData_plannar(&wrapped, c.fourcc, 0, 9, 4, s.planes, s.strides), PICTURO_OK);

        TestPicture uyvy(FOURCC_UYVY, 9, 4);
        const std::vector<uint8_t> before(s.buffer, s.buffer + s.data_bytes);
        IPicturo2* pic = Picturo2_CreateInstance();
        MediaSample target = uyvy.Sample();
        // The source is a valid UYVY picture of the same size, which leaves the destination format
        // as the reason. The exact code is checked so that a refusal on other grounds would not
        // pass.
        EXPECT_EQ(pic->ConvertSample(&target, &wrapped, 4, 0, 6, 0), PICTURO_E_FORMAT);
        EXPECT_EQ(pic->ConvertPlanes(uyvy.planes(), uyvy.strides(), FOURCC_UYVY, 9, 4, s.planes, s.strides, c.fourcc,
                                     9, 4, 4, 0, 6, 1),
                  PICTURO_E_FORMAT);
        pic->Release();
        EXPECT_EQ(Picturo2_InitData(s.planes, s.strides, c.fourcc, 9, 4, 0, 0, 255), PICTURO_E_FORMAT);
        EXPECT_EQ(ImageFunc_PatternImage_ColorBar(s.planes, s.strides, c.fourcc, 9, 4), PICTURO_E_FORMAT);
        // Source and destination have the same FOURCC here, so the refusal comes from the format
        // itself and not from a mismatch.
        EXPECT_EQ(ImageFunc_CopyImage_Rect(s.planes, s.strides, c.fourcc, 9, 4, 0, 0, s.planes, s.strides, c.fourcc, 9,
                                           4, 0, 0, 2, 2, 0),
                  PICTURO_E_FORMAT);
        // One comparison at the end covers all five refused calls.
        EXPECT_EQ(std::vector<uint8_t>(s.buffer, s.buffer + s.data_bytes), before);
        YTMedia_ReleaseSample(&s);
    }
}

}  // namespace
