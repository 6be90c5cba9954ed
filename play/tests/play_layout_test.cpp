/*
 * Pins the arithmetic of the play window's layout and of channel timing with worked numbers. The
 * cases pass fixed sizes, capabilities or counters to free functions, or to a fresh clock, and
 * compare the results. They share no state, so a changed gap or rounding rule shows up here as
 * different expected values.
 */
#include "play/play_layout.h"

#include <gtest/gtest.h>

#include "play/channel_timing.h"

namespace {

TEST(PlayLayoutTest, PortsSortedByCapability) {
    ZRAPI_CARD_INFO card = {};
    // Each pair is capture_caps, then send_caps. Ports 1 and 6 have both and are expected under
    // capture only; port 3, with capture value 2, belongs in neither list.
    const uint8_t caps[][2] = {{1, 0}, {1, 3}, {0, 3}, {2, 0}, {0, 1}, {0, 0}, {3, 1}};
    card.port_count = 12;  // more than the card can have: ten are read
    for (int i = 0; i < 7; ++i) {
        card.ports[i].capture_caps = caps[i][0];
        card.ports[i].send_caps = caps[i][1];
    }
    card.ports[9].send_caps = 1;
    std::vector<int> capture, send;
    SortPorts(card, &capture, &send);
    EXPECT_EQ(capture, (std::vector<int>{0, 1, 6}));
    EXPECT_EQ(send, (std::vector<int>{2, 4, 9}));
}

TEST(PlayLayoutTest, WindowSizeAndGrid) {
    EXPECT_EQ(MainWindowSize(6, 1920, 1080).cx, 1593);
    EXPECT_EQ(MainWindowSize(6, 1920, 1080).cy, 594);
    EXPECT_EQ(MainWindowSize(3, 1920, 1080).cx, 1094);
    EXPECT_EQ(MainWindowSize(3, 1920, 1080).cy, 734);
    const struct {
        int channels, columns, rows;
    } cases[] = {{1, 2, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 4, 2}, {6, 4, 2}, {9, 4, 3}};
    const RECT area = {8, 4, 808, 604};
    for (const auto& c : cases) {
        // Five channels give a 4 by 2 grid of 200 x 300 cells, so channel 4 opens the second row
        // at left 8, top 304. A single channel still gets two columns and fills half the width.
        std::vector<RECT> cells = GridCells(c.channels, area);
        ASSERT_EQ(int(cells.size()), c.channels);
        const int w = 800 / c.columns, h = 600 / c.rows;
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_EQ(cells[size_t(i)].left, 8 + (i % c.columns) * w) << c.channels << " " << i;
            EXPECT_EQ(cells[size_t(i)].top, 4 + (i / c.columns) * h) << c.channels << " " << i;
            EXPECT_EQ(cells[size_t(i)].right - cells[size_t(i)].left, w);
            EXPECT_EQ(cells[size_t(i)].bottom - cells[size_t(i)].top, h);
        }
    }
    EXPECT_TRUE(GridCells(0, area).empty());
}

// The bottom bar at every width from its minimum up: one row when everything fits with its
// gaps (the output test at the right edge), else the SDK line above the rest; never two
// controls meeting, never one outside the client area or above the bar's top.
TEST(PlayLayoutTest, BottomBarControlsNeverMeet) {
    const SIZE sizes[BAR_CONTROLS] = {{225, 15}, {210, 24}, {60, 23}, {60, 23}, {87, 23}};
    const SIZE minimum = BottomBarMinimum(sizes);
    const int one_row = 8 + 225 + 8 + 210 + 8 + 60 + 8 + 60 + 8 + 87 + 8;
    EXPECT_EQ(minimum.cx, 8 + 210 + 8 + 60 + 8 + 60 + 8 + 87 + 8);
    EXPECT_EQ(minimum.cy, 24 + 8 + 15 + 8);
    for (int width = minimum.cx; width <= 2000; ++width) {
        const BAR_LAYOUT bar = LayoutBottomBar(width, minimum.cy + 4, sizes);
        for (int i = 0; i < BAR_CONTROLS; ++i) {
            const RECT& r = bar.controls[i];
            ASSERT_EQ(r.right - r.left, sizes[i].cx) << width;
            ASSERT_EQ(r.bottom - r.top, sizes[i].cy) << width;
            ASSERT_TRUE(r.left >= 0 && r.right <= width && r.top >= bar.top && r.bottom <= minimum.cy + 4)
                << width << " control " << i;
            for (int j = 0; j < i; ++j) {
                RECT overlap;
                // IntersectRect reports no overlap for rectangles that merely share an edge, so
                // touching controls pass.
                ASSERT_FALSE(IntersectRect(&overlap, &r, &bar.controls[j])) << width << ": " << i << " and " << j;
            }
        }
        EXPECT_EQ(bar.controls[BAR_OUTPUT_TEST].right, width - 8) << width;
        // On one row the shorter SDK line sits 4 pixels below the others, so being more than 10
        // above means a row of its own, expected for widths 457 to 689.
        EXPECT_EQ(bar.controls[BAR_SDK].top < bar.controls[BAR_CARDS].top - 10, width < one_row) << width;
    }
    // On one row: from the left 8 pixels apart, each centred in a row 8 pixels higher than the
    // tallest.
    const BAR_LAYOUT row = LayoutBottomBar(one_row, 500, sizes);
    EXPECT_EQ(row.top, 500 - 32);
    const LONG lefts[BAR_CONTROLS] = {8, 241, 459, 527, one_row - 95};
    // The row starts at 468 and is 32 high: (32 - 15) / 2 gives 8, hence 476; heights 24 and 23
    // both give 4, hence 472.
    const LONG tops[BAR_CONTROLS] = {476, 472, 472, 472, 472};
    for (int i = 0; i < BAR_CONTROLS; ++i) {
        EXPECT_EQ(row.controls[i].left, lefts[i]) << i;
        EXPECT_EQ(row.controls[i].top, tops[i]) << i;
    }
}

TEST(PlayLayoutTest, ChannelPictureIsSixteenByNineOnAMultipleOfFour) {
    RECT r = ChannelPictureRect(400, 300, 10);  // picture area 400 x 268
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom - r.top, 225);
    RECT tall = ChannelPictureRect(203, 400, 10);
    EXPECT_EQ(tall.right % 4, 0);
    RECT tiny = ChannelPictureRect(10, 20, 10);  // no room above the labels
    EXPECT_LE(tiny.top, tiny.bottom);
    EXPECT_LE(tiny.left, tiny.right);
}

TEST(ChannelTimingTest, RatesPoolSizesAndTimes) {
    const struct {
        bool signal;
        uint16_t num, den;
        int pool;
        uint64_t time_of_25th;  // start time of the frame 25 counters after the first
    } cases[] = {
        {false, 0, 0, 25, 90000},     {true, 25, 1, 25, 90000},     {true, 30000, 1001, 30, 75075},
        {true, 0, 1, 25, 90000},      {true, 60, 0, 25, 90000},     {true, 500, 2, 25, 9000},
        {true, 50, 1, 50, 45000},
    };
    // Times run at 90000 a second: 25 frames at 30000/1001 last 25 * 1001 * 3 = 75075. A missing
    // signal or a zero in the fraction counts as 25 a second. 500/2 keeps its rate of 250 in the
    // time, 9000, though its pool is 25.
    for (const auto& c : cases) {
        CHANNEL_RATE rate = ChannelRate(c.signal, c.num, c.den);
        EXPECT_EQ(VideoPoolSize(rate), c.pool) << c.num << "/" << c.den;
        CAPTURE_CLOCK clock;
        EXPECT_EQ(clock.StartTime(1000, rate), 0u);
        EXPECT_EQ(clock.StartTime(1025, rate), c.time_of_25th) << c.num << "/" << c.den;
        // After Reset the next counter becomes the new zero, even one lower than those before.
        clock.Reset();
        EXPECT_EQ(clock.StartTime(7, rate), 0u);
    }
}

}  // namespace
