/*
 * Compares the video standard lookups and the computed frame layouts with fixed expected values.
 * The ids include both ends of the table's ranges, gaps and negative numbers, because an unknown
 * id has to give harmless defaults and not an error. The expected layouts are literal numbers, so
 * a change in the arithmetic shows up here.
 */
#include "service/videostandard.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoStandardTest, Properties) {
    struct {
        int id, width, height, num, den;
        bool progressive;
    } cases[] = {
        {1, 720, 486, 30000, 1001, false}, {2, 720, 576, 25, 1, false},    {5, 1024, 768, 70, 1, true},
        {7, 1280, 720, 24000, 1001, true}, {13, 1280, 720, 60000, 1001, true}, {16, 1920, 1035, 30, 1, false},
        {17, 1920, 1080, 25, 1, false},    {22, 1920, 1080, 30, 1, false},  {23, 1920, 1080, 24000, 1001, true},
        {30, 1920, 1080, 60, 1, true},     {31, 2048, 1080, 24000, 1001, true}, {46, 3840, 2160, 60, 1, true},
        {47, 4096, 2160, 24000, 1001, true}, {62, 7680, 4320, 60, 1, true}, {70, 8192, 4320, 60, 1, true},
        {4096, 720, 576, 25, 1, true},     {4097, 0, 0, 0, 1, true},        {4098, 800, 600, 60, 1, true},
        {0, 0, 0, 0, 1, true},             {71, 0, 0, 0, 1, true},          {-3, 0, 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetVideoStandardWidth(c.id), c.width) << c.id;
        EXPECT_EQ(GetVideoStandardHeight(c.id), c.height) << c.id;
        EXPECT_EQ(GetVideoStandardRateNum(c.id), c.num) << c.id;
        EXPECT_EQ(GetVideoStandardRateDen(c.id), c.den) << c.id;
        EXPECT_EQ(IsVideoStandardProgressive(c.id), c.progressive) << c.id;
    }
}

TEST(VideoStandardTest, InterlacedOnlyForTheSdAnd1035And1080iAndLinkBIds) {
    // The range runs past both ends of the table on purpose: ids without an entry have to count as
    // progressive.
    for (int id = -1; id <= 4100; ++id) {
        bool interlaced = id == 1 || id == 2 || (id >= 15 && id <= 22);
        EXPECT_EQ(IsVideoStandardProgressive(id), !interlaced) << id;
    }
}

// Row {25, 10}: 1920 pixels round up to 40 groups of 48, so a line has 40 * 128 = 5120 bytes and
// the frame 5,529,600. Audio is 48000 / 25 + 1 = 1921 samples. With the minimum audio area of
// 147,456 bytes the block is 5,677,056, already a multiple of 4096.
TEST(VideoStandardTest, FrameLayouts) {
    struct {
        int id, bits;
        int line, frame, samples, block, large, interlaced;
    } cases[] = {
        {25, 8, 3840, 4147200, 1921, 4296704, 0, 0},
        {25, 10, 5120, 5529600, 1921, 5677056, 0, 0},
        {29, 10, 5120, 5529600, 802, 5677056, 0, 0},
        {1, 8, 1440, 699840, 1603, 847872, 0, 1},
        {7, 10, 3456, 2488320, 2004, 2637824, 0, 0},
        {54, 10, 11008, 23777280, 801, 23924736, 0, 0},
        {70, 10, 21888, 94556160, 801, 94703616, 1, 0},
        {4096, 8, 1440, 829440, 1921, 978944, 0, 0},
    };
    for (const auto& c : cases) {
        FRAME_LAYOUT l;
        EXPECT_EQ(FillFrameLayout(&l, c.id, c.bits), 1);
        EXPECT_EQ(l.video_standard, c.id);
        EXPECT_EQ(l.video_sample_bits, c.bits);
        EXPECT_EQ(l.line_bytes, c.line) << c.id;
        EXPECT_EQ(l.frame_bytes, c.frame) << c.id;
        EXPECT_EQ(l.audio_samples, c.samples) << c.id;
        EXPECT_EQ(l.block_bytes, c.block) << c.id;
        EXPECT_EQ(l.large_frame, c.large) << c.id;
        EXPECT_EQ(l.interlaced, c.interlaced) << c.id;
        EXPECT_EQ(l.block_bytes % 4096, 0);
    }
}

TEST(VideoStandardTest, RateZeroDoesNotDivideByZero) {
    for (int id : {0, 4097, 9999, -1}) {
        FRAME_LAYOUT l;
        EXPECT_EQ(FillFrameLayout(&l, id, 8), 1);
        EXPECT_EQ(l.frame_bytes, 0);
        EXPECT_EQ(l.audio_samples, 1);
        // With no picture the block is just the minimum audio area, 0x24000 bytes or 36 units of
        // 4096.
        EXPECT_EQ(l.block_bytes, 147456);
    }
}

}  // namespace
