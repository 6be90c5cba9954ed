/*
 * Answers format questions from one table; a format without a row yields FOURCC_NONE or a line
 * length of 0.
 */
#include "decklink/engine/pixel_formats.h"

#include "cardapi/fourcc.h"

namespace {

struct PIXEL_FORMAT_ROW {
    BMDPixelFormat format;
    uint32_t fourcc;
    int32_t group_pixels;  // a line takes whole groups of pixels
    int32_t group_bytes;
};

const PIXEL_FORMAT_ROW kFormats[] = {
    {bmdFormat8BitARGB, FOURCC_ARGB, 1, 4},
    {bmdFormat8BitYUV, FOURCC_UYVY, 2, 4},
    {bmdFormat8BitBGRA, FOURCC_BGRA, 1, 4},
    {bmdFormat10BitYUV, FOURCC_V210, 48, 128},
};

const PIXEL_FORMAT_ROW* FindFormat(BMDPixelFormat format) {
    for (const PIXEL_FORMAT_ROW& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

}  // namespace

uint32_t ToPicturoFourCC(BMDPixelFormat format) {
    const PIXEL_FORMAT_ROW* row = FindFormat(format);
    return row ? row->fourcc : FOURCC_NONE;
}

int64_t MinRowBytes(BMDPixelFormat format, int64_t width) {
    const PIXEL_FORMAT_ROW* row = FindFormat(format);
    if (!row || width <= 0) return 0;
    // Rounds up to whole groups: 1920 pixels of v210 are (1920 + 47) / 48 = 40 groups, 5120 bytes,
    // and 1921 pixels already take 41.
    return (width + row->group_pixels - 1) / row->group_pixels * row->group_bytes;
}

int64_t PictureBytes(int width, int height, int row_bytes, BMDPixelFormat format, int64_t room) {
    // An unknown format passes this test, since its least line length is 0; callers that need a
    // known format check the FOURCC too.
    if (width <= 0 || height <= 0 || row_bytes <= 0 || MinRowBytes(format, width) > row_bytes) return -1;
    int64_t bytes = int64_t(row_bytes) * height;
    return bytes + room > INT32_MAX ? -1 : bytes;
}
