// The synthetic fills, byte for byte, in every FOURCC the generator's callers use, and the
// generator's frame rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/video_generator.h"

namespace {

constexpr uint8_t kGuard = 0x5A;

size_t V210Line(int w) { return size_t((w + 47) / 48) * 128; }
size_t FrameBytes(uint32_t fourcc, int w, int h) {
    return fourcc == FOURCC_V210 ? V210Line(w) * size_t(h) : size_t(w) * size_t(h) * 2;
}

// Byte i of a frame as the fill rules give it.
uint8_t Expected(int pattern, uint32_t fourcc, int w, size_t i) {
    if (pattern == 4) return 0xFF;
    if (fourcc == FOURCC_V210) {
        const size_t line = V210Line(w);
        if (pattern == 6) return uint8_t(1 + (i / line) % 16);
        // Ten-bit values 64..957 in a run across words and lines, three to a word.
        const size_t word = i / 4;
        auto value = [](size_t j) { return uint32_t(64 + j % (957 - 64 + 1)); };
        const uint32_t w32 = value(3 * word) | value(3 * word + 1) << 10 | value(3 * word + 2) << 20;
        return uint8_t(w32 >> (8 * (i % 4)));
    }
    if (pattern == 5) return uint8_t(16 + i % (238 - 16 + 1));
    // Little-endian 16-bit words 0..65534.
    const uint32_t word = uint32_t((i / 2) % 65535);
    return uint8_t(i % 2 ? word >> 8 : word);
}

TEST(VideoFillsTest, EveryFillInEveryFourccByteForByte) {
    const uint32_t fourccs[] = {FOURCC_UYVY, FOURCC_YUY2, FOURCC_V210};
    const struct {
        int w, h;
    } sizes[] = {{1920, 1080}, {1283, 3}, {50, 40}, {2, 1}};
    for (uint32_t fourcc : fourccs)
        for (const auto& sz : sizes)
            for (int pattern : {4, 5, 6}) {
                CVideoGenerator g;
                ASSERT_TRUE(g.Init(sz.w, sz.h, fourcc));
                g.SetPattern(pattern);
                const size_t n = FrameBytes(fourcc, sz.w, sz.h);
                std::vector<uint8_t> frame(n + 64, kGuard);
                ASSERT_TRUE(g.GetFrame(frame.data(), sz.w, sz.h));
                size_t bad = 0;
                for (size_t i = 0; i < n && bad == 0; ++i)
                    if (frame[i] != Expected(pattern, fourcc, sz.w, i)) bad = i + 1;
                EXPECT_EQ(bad, 0u) << "pattern " << pattern << " fourcc " << std::hex << fourcc << std::dec << " "
                                   << sz.w << "x" << sz.h << " first wrong byte " << (bad ? bad - 1 : 0);
                for (size_t i = n; i < frame.size(); ++i) ASSERT_EQ(frame[i], kGuard) << "written past the frame";
            }
}

TEST(VideoFillsTest, FillValuesAtTheirTurningPoints) {
    CVideoGenerator g;
    ASSERT_TRUE(g.Init(1920, 1080, FOURCC_UYVY));
    g.SetPattern(5);
    std::vector<uint8_t> f(4147200);
    ASSERT_TRUE(g.GetFrame(f.data(), 1920, 1080));
    EXPECT_EQ(f[0], 16);
    EXPECT_EQ(f[222], 238);
    EXPECT_EQ(f[223], 16);
    EXPECT_EQ(f.back(), 16 + (4147200 - 1) % 223);

    ASSERT_TRUE(g.Init(1920, 1080, FOURCC_V210));
    g.SetPattern(5);
    std::vector<uint8_t> v(5120 * 1080);
    ASSERT_TRUE(g.GetFrame(v.data(), 1920, 1080));
    uint32_t w[299];
    std::memcpy(w, v.data(), sizeof w);
    EXPECT_EQ(w[0], 64u | 65u << 10 | 66u << 20);
    // 894 values make 298 words: word 297 ends with 957 and word 298 starts at 64 again.
    EXPECT_EQ(w[297], 955u | 956u << 10 | 957u << 20);
    EXPECT_EQ(w[298], w[0]);

    g.SetPattern(6);
    ASSERT_TRUE(g.GetFrame(v.data(), 1920, 1080));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[5119], 1);
    EXPECT_EQ(v[15 * 5120], 16);
    EXPECT_EQ(v[16 * 5120], 1);
}

// Fills write only the FOURCCs they know: a planar or 4-byte buffer is never filled as 2-byte pixels.
TEST(VideoFillsTest, UnknownFourccsAndOtherSizesWriteNothing) {
    for (uint32_t fourcc : {FOURCC_BGRA, FOURCC_I420, FOURCC_NV12, FOURCC_P010}) {
        CVideoGenerator g;
        ASSERT_TRUE(g.Init(64, 32, fourcc));
        for (int pattern : {4, 5, 6}) {
            g.SetPattern(pattern);
            std::vector<uint8_t> frame(64 * 32 * 4, kGuard);
            EXPECT_FALSE(g.GetFrame(frame.data(), 64, 32)) << std::hex << fourcc;
            EXPECT_EQ(frame, std::vector<uint8_t>(64 * 32 * 4, kGuard));
        }
    }
    CVideoGenerator g;
    std::vector<uint8_t> frame(64 * 32 * 2, kGuard);
    // Before Init only 0 x 0 is the size.
    EXPECT_FALSE(g.GetFrame(frame.data(), 64, 32));
    ASSERT_TRUE(g.Init(64, 32, FOURCC_UYVY));
    g.SetPattern(4);
    EXPECT_FALSE(g.GetFrame(frame.data(), 64, 30));
    EXPECT_FALSE(g.GetFrame(frame.data(), 62, 32));
    EXPECT_EQ(frame, std::vector<uint8_t>(64 * 32 * 2, kGuard));
}

// Bars are drawn once, in the output FOURCC, and copied into every frame.
TEST(VideoFillsTest, BarsAreTheImageLibrarysBars) {
    typedef int32_t(ZRAPI_CALL * Bars)(uint8_t* const*, const int32_t*, uint32_t, int32_t, int32_t);
    const Bars bars[] = {ImageFunc_PatternImage_ColorBar, ImageFunc_PatternImage_ColorBar_75,
                         ImageFunc_PatternImage_ColorBar_SMPTE};
    for (uint32_t fourcc : {FOURCC_UYVY, FOURCC_V210})
        for (int id = 0; id < 3; ++id) {
            MediaSample want;
            ASSERT_EQ(YTMedia_Video_AllocSampleData(&want, fourcc, 0, 1280, 720), PICTURO_OK);
            ASSERT_EQ(bars[id](want.planes, want.strides, fourcc, 1280, 720), PICTURO_OK);
            CVideoGenerator g;
            ASSERT_TRUE(g.Init(1280, 720, fourcc));
            g.SetPattern(id);
            std::vector<uint8_t> frame(want.data_bytes, 0);
            ASSERT_TRUE(g.GetFrame(frame.data(), 1280, 720));
            EXPECT_EQ(std::memcmp(frame.data(), want.buffer, want.data_bytes), 0) << id;
            YTMedia_ReleaseSample(&want);
        }
}

TEST(VideoFillsTest, PatternSevenChangesNothingAndInitEmptiesThePicture) {
    CVideoGenerator g;
    ASSERT_TRUE(g.Init(96, 8, FOURCC_UYVY));
    std::vector<uint8_t> bars(96 * 8 * 2), frame(96 * 8 * 2);
    g.SetPattern(0);
    ASSERT_TRUE(g.GetFrame(bars.data(), 96, 8));
    g.SetPattern(7);
    EXPECT_EQ(g.GetPattern(), 7);
    ASSERT_TRUE(g.GetFrame(frame.data(), 96, 8));
    EXPECT_EQ(frame, bars);

    g.SetPattern(4);
    g.SetPattern(7);
    ASSERT_TRUE(g.GetFrame(frame.data(), 96, 8));
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0xFF));

    // Init drops the picture and the fill: nothing is copied until a pattern is chosen.
    ASSERT_TRUE(g.Init(96, 8, FOURCC_UYVY));
    EXPECT_EQ(g.GetPattern(), 0);
    std::fill(frame.begin(), frame.end(), kGuard);
    ASSERT_TRUE(g.GetFrame(frame.data(), 96, 8));
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kGuard));
}

// Without "test_pattern.bmp" (no library folder in this program), pattern 3 and ResetPattern
// leave the picture on screen and stop any fill.
TEST(VideoFillsTest, MissingTestPatternLeavesThePicture) {
    CVideoGenerator g;
    ASSERT_TRUE(g.Init(96, 8, FOURCC_UYVY));
    std::vector<uint8_t> bars(96 * 8 * 2), frame(96 * 8 * 2);
    g.SetPattern(1);
    ASSERT_TRUE(g.GetFrame(bars.data(), 96, 8));
    g.SetPattern(3);
    EXPECT_EQ(g.GetPattern(), 3);
    ASSERT_TRUE(g.GetFrame(frame.data(), 96, 8));
    EXPECT_EQ(frame, bars);
    g.SetPattern(5);
    g.ResetPattern();
    ASSERT_TRUE(g.GetFrame(frame.data(), 96, 8));
    EXPECT_EQ(frame, bars);
}

}  // namespace
