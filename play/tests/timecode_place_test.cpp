#include "play/timecode_place.h"

#include <gtest/gtest.h>

#include "cardapi/fourcc.h"

namespace {

TEST(TimecodePlace, CellsSitInsideEveryLine) {
    const struct {
        int width, height;
        uint32_t fourcc;
        TIMECODE_PLACE place;
    } cases[] = {
        {1920, 1080, FOURCC_UYVY, {64, 128, 256, 760, 22}},
        {3840, 2160, FOURCC_UYVY, {130, 260, 490, 1520, 22}},
        {1920, 1080, FOURCC_V210, {48, 96, 432, 786, 22}},
        // v210 cells are at least 48 pixels: 22 of them are wider than these lines, so the
        // last cells that fit are drawn from the left edge.
        {720, 576, FOURCC_V210, {48, 96, 0, 384, 15}},
        {720, 486, FOURCC_V210, {48, 96, 0, 312, 15}},
        {800, 600, FOURCC_V210, {48, 96, 0, 402, 16}},
        {1024, 768, FOURCC_V210, {48, 96, 0, 536, 21}},
        {720, 576, FOURCC_UYVY, {24, 48, 96, 422, 22}},
        // Nothing fits: left out.
        {40, 20, FOURCC_V210, {48, 96, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TIMECODE_PLACE p = PlaceTimecode(c.width, c.height, c.fourcc);
        EXPECT_EQ(p.glyph_width, c.place.glyph_width);
        EXPECT_EQ(p.glyph_height, c.place.glyph_height);
        EXPECT_EQ(p.cells, c.place.cells);
        if (p.cells == 0) continue;
        EXPECT_EQ(p.x, c.place.x);
        EXPECT_EQ(p.y, c.place.y);
        EXPECT_LE(p.x + p.cells * p.glyph_width, c.width);
        EXPECT_LE(p.y + p.glyph_height, c.height);
    }
}

}  // namespace
