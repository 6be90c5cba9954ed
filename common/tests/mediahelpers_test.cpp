/*
 * Checks small media calculations against tables of inputs and expected results: audio samples per
 * video frame, timecodes, line widths and rectangles fitted to an aspect ratio. The cases share no
 * state, so a row can be added or moved freely.
 */
#include "common/mediahelpers.h"

#include <gtest/gtest.h>

#include "cardapi/fourcc.h"

namespace {

TEST(MediaHelpersTest, AudioSamplesPerFrame) {
    // The counts follow from 48000 samples a second: 48000 / 25 = 1920. At 30000/1001 the exact
    // share is 1601.6, so frames get 1601 or 1602 depending on their number. A rate of 0 gives 0.
    struct {
        uint64_t frame;
        int num, den, samples;
    } cases[] = {
        {0, 25, 1, 1920},       {0, 50, 1, 960},       {7, 30, 1, 1600},     {0, 24000, 1001, 2002},
        {0, 24000, 1000, 2000}, {1, 30000, 1001, 1601}, {5, 30000, 1001, 1602}, {2, 60000, 1001, 800},
        {0, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAudioSamplesPerFrame(c.frame, c.num, c.den), c.samples) << c.num << "/" << c.den;
}

// Five frames at 30000/1001 last exactly 8008 samples, and at 60000/1001 4004, so the rounding of
// single frames must not add up to a drift.
TEST(MediaHelpersTest, CadencesSumOverFiveFrames) {
    int sum30 = 0, sum60 = 0;
    for (uint64_t f = 0; f < 5; ++f) {
        sum30 += GetAudioSamplesPerFrame(f, 30000, 1001);
        sum60 += GetAudioSamplesPerFrame(f, 60000, 1001);
    }
    EXPECT_EQ(sum30, 8008);
    EXPECT_EQ(sum60, 4004);
}

TEST(MediaHelpersTest, Timecodes) {
    // 3723 seconds are 1 h 2 min 3 s. 2160000 frames at 25 make 24 hours, which do not wrap to 0.
    struct {
        uint64_t frames;
        double fps;
        int h, m, s, f;
    } cases[] = {
        {90000, 25, 1, 0, 0, 0},   {26, 25, 0, 0, 1, 1},        {0, 25, 0, 0, 0, 0},
        {25 * 3723 + 24, 25, 1, 2, 3, 24}, {2160000, 25, 24, 0, 0, 0}, {100, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that all four results are written, even at a rate of 0.
        int h = -1, m = -1, s = -1, f = -1;
        EXPECT_EQ(FramesToTimecode(c.frames, &h, &m, &s, &f, c.fps), 1);
        EXPECT_EQ(h, c.h) << c.frames;
        EXPECT_EQ(m, c.m) << c.frames;
        EXPECT_EQ(s, c.s) << c.frames;
        EXPECT_EQ(f, c.f) << c.frames;
    }
}

TEST(MediaHelpersTest, LineAlignment) {
    // V210 widths go to multiples of 48, downwards (1000 to 960) except that 40 becomes 48, not 0.
    // UYVY widths become even.
    struct {
        int width;
        uint32_t fourcc;
        int aligned;
    } cases[] = {
        {1000, FOURCC_V210, 960}, {40, FOURCC_V210, 48}, {1920, FOURCC_V210, 1920},
        {1919, FOURCC_UYVY, 1918}, {1920, FOURCC_UYVY, 1920}, {1919, ZrFourcc('B', 'G', 'R', 'A'), 1919},
    };
    for (const auto& c : cases) {
        int w = c.width;
        AlignLineWidth(&w, c.fourcc);
        EXPECT_EQ(w, c.aligned) << c.width;
    }
}

TEST(MediaHelpersTest, AspectFit) {
    // 16:9 in 800x600 is 450 high, and the spare 150 is split into 75 above and below. In 800x400
    // it is 711 wide, from 44 to 755. An aspect with a 0 fills the whole area.
    struct {
        RECT outer;
        int aw, ah;
        RECT fit;
    } cases[] = {
        {{0, 0, 800, 600}, 16, 9, {0, 75, 800, 525}},
        {{0, 0, 800, 400}, 16, 9, {44, 0, 755, 400}},
        {{10, 20, 810, 470}, 16, 9, {10, 20, 810, 470}},
        {{0, 0, 800, 600}, 0, 9, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        RECT r;
        FitAspectRect(c.outer.left, c.outer.top, c.outer.right, c.outer.bottom, c.aw, c.ah, &r);
        EXPECT_EQ(r.left, c.fit.left);
        EXPECT_EQ(r.top, c.fit.top);
        EXPECT_EQ(r.right, c.fit.right);
        EXPECT_EQ(r.bottom, c.fit.bottom);
    }
}

}  // namespace
