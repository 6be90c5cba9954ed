// Where the output test burns its date-and-time timecode into a frame: cell size, position and
// how many of the text's cells fit inside the frame.
#pragma once

#include <cstdint>

enum { TIMECODE_TEXT_CELLS = 22 };  // "YYYY-MM-DD hh:mm:ss:ff"

struct TIMECODE_PLACE {
    int glyph_width;
    int glyph_height;
    int x;
    int y;
    // Cells drawn: all 22, or where the line is too narrow the last ones that fit (the time of
    // day and the frame), or 0 when not even one cell fits.
    int cells;
};

// For a frame of width x height in a packed FOURCC (UYVY or v210).
TIMECODE_PLACE PlaceTimecode(int width, int height, uint32_t fourcc);
