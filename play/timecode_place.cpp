/*
 * Sizes the timecode cells from the frame width, centres the text about four fifths down, and
 * falls back to fewer cells when the line is too narrow.
 */
#include "play/timecode_place.h"

#include "common/mediahelpers.h"

TIMECODE_PLACE PlaceTimecode(int width, int height, uint32_t fourcc) {
    TIMECODE_PLACE p = {};
    // 22 cells of 3/88 fill three quarters of the line: 1920 gives 65, aligned to 64 for UYVY.
    p.glyph_width = width * 3 / 88;
    AlignLineWidth(&p.glyph_width, fourcc);
    const int text_width = TIMECODE_TEXT_CELLS * p.glyph_width;
    p.glyph_height = (text_width / 11) & ~1;
    p.x = (width - text_width) / 2;
    if (p.x > 0) AlignLineWidth(&p.x, fourcc);
    p.y = ((height - p.glyph_height) * 4 / 5) & ~1;
    if (p.glyph_width <= 0 || p.glyph_height <= 0 || p.y < 0 || p.y + p.glyph_height > height) return p;
    if (p.x >= 0 && p.x + text_width <= width) {
        p.cells = TIMECODE_TEXT_CELLS;
        return p;
    }
    // Wider than the line (v210 cells are at least 48 pixels): the tail from the left edge.
    p.x = 0;
    p.cells = width / p.glyph_width;
    if (p.cells > TIMECODE_TEXT_CELLS) p.cells = TIMECODE_TEXT_CELLS;
    return p;
}
