#include "play/peak_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int16_t> Sine(int count, int peak) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s[size_t(i)] = int16_t(std::lround(peak * std::sin(i * 2 * 3.14159265358979 / 48)));
    return s;
}

TEST(PeakMeterTest, LevelsAndLitSlots) {
    const struct {
        std::vector<int16_t> samples;
        int level, lit;
    } cases[] = {
        {std::vector<int16_t>(1920, 0), -80, -1},
        {Sine(1920, 32767), 0, 31},
        {Sine(1920, 8192), -12, 20},
        {{0, -32768}, 0, 31},  // magnitude 32768 takes the last row
        {{26}, -80, -1},
        {{27}, -60, 1},
        {{9233}, -12, 20},
        {{9234}, -10, 21},
        {{32767, 32767, 32767}, METER_LEVEL_CLIPPING, 32},
        {{32767, 32767, 1000}, 0, 31},
        {{32767, -5, -5}, METER_LEVEL_CLIPPING, 32},  // negative samples continue a full-scale run
    };
    for (const auto& c : cases) {
        CAudioPeakMeter meter;
        int level = meter.MeasureMono(c.samples.data(), int(c.samples.size()));
        EXPECT_EQ(level, c.level) << c.samples.size() << " samples, first " << c.samples[0];
        EXPECT_EQ(LitSlots(level), c.lit) << level;
    }
}

TEST(PeakMeterTest, StereoChannelsAndRunsAcrossBlocks) {
    CAudioPeakMeter meter;
    // Interleaved: channel 1 loud, channel 2 half as loud.
    std::vector<int16_t> block;
    for (int16_t s : Sine(960, 8192)) {
        block.push_back(s);
        block.push_back(int16_t(s / 2));
    }
    int l1 = 0, l2 = 0;
    meter.MeasureStereo(block.data(), 960, &l1, &l2);
    EXPECT_EQ(l1, -12);
    EXPECT_EQ(l2, -18);
    // The run length ends with the block, the last sample carries over: a full-scale sample
    // that ends one block and two that start the next clip.
    CAudioPeakMeter mono;
    const int16_t end[] = {0, 32767};
    const int16_t start[] = {32767, 32767, 0};
    EXPECT_EQ(mono.MeasureMono(end, 2), 0);
    EXPECT_EQ(mono.MeasureMono(start, 3), METER_LEVEL_CLIPPING);
}

// The fills of one draw, and the lit slots' colours from the bottom up.
struct PLAN {
    int count;
    METER_FILL fills[METER_MAX_FILLS];
};

PLAN Plan(METER_BAR_STATE* state, int level, int height) {
    PLAN p;
    p.count = PlanMeterBar(state, level, height, p.fills);
    return p;
}

TEST(PeakMeterTest, BarSlotsColoursAndBounds) {
    const uint32_t green = 0xBE00FF00, yellow = 0xBE00F6F3, orange = 0xBE006DFF, hold = 0xBEA0A0A0;
    METER_BAR_STATE state;
    PLAN p = Plan(&state, METER_LEVEL_CLIPPING, 330);  // pitch 10, slot 9 rows, hold 5 rows
    ASSERT_EQ(p.count, 1 + 32 + 1);
    EXPECT_EQ(p.fills[0].top, 0);
    EXPECT_EQ(p.fills[0].bottom, 330);
    EXPECT_EQ(p.fills[0].colour, 0x50646464u);
    EXPECT_EQ(p.fills[1].top, 321);
    EXPECT_EQ(p.fills[1].bottom, 330);
    EXPECT_EQ(p.fills[1].colour, green);
    EXPECT_EQ(p.fills[21].colour, green);   // slot 20
    EXPECT_EQ(p.fills[22].colour, yellow);  // slot 21
    EXPECT_EQ(p.fills[31].colour, yellow);  // slot 30
    EXPECT_EQ(p.fills[32].colour, orange);  // slot 31, lit only when clipping
    EXPECT_EQ(p.fills[32].top, 330 - 31 * 10 - 9);
    EXPECT_EQ(p.fills[33].colour, hold);
    EXPECT_EQ(p.fills[33].top, 330 - 31 * 10 - 9 - 5);
    // Every fill lies inside the bar, however small it is.
    for (int height : {0, 1, 5, 32, 33, 34, 100}) {
        METER_BAR_STATE s;
        for (int level : {int(METER_LEVEL_CLIPPING), 0, -12, -80}) {
            PLAN q = Plan(&s, level, height);
            for (int i = 0; i < q.count; ++i) {
                EXPECT_GE(q.fills[i].top, 0) << height << " " << level;
                EXPECT_LE(q.fills[i].top, q.fills[i].bottom) << height << " " << level;
                EXPECT_LE(q.fills[i].bottom, height) << height << " " << level;
            }
        }
    }
}

TEST(PeakMeterTest, HoldBarStaysTenDrawsThenFalls) {
    METER_BAR_STATE state;
    const int h = 330;
    Plan(&state, 0, h);  // 31 lit slots
    const int loud = state.hold_row;
    EXPECT_EQ(loud, 330 - 30 * 10 - 9 - 5);
    const int silent = 330 + 10 - 9 - 5;  // no slot lit: one pitch below the bottom slot's top
    for (int i = 0; i < 10; ++i) {
        Plan(&state, -80, h);
        EXPECT_EQ(state.hold_row, loud) << i;
    }
    int row = loud;
    while (row + 2 < silent) {
        Plan(&state, -80, h);
        row += 2;
        ASSERT_EQ(state.hold_row, row);
    }
    Plan(&state, -80, h);
    EXPECT_EQ(state.hold_row, silent);
    // Below the bar: not drawn.
    PLAN p = Plan(&state, -80, h);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(state.lit, -1);
}

}  // namespace
