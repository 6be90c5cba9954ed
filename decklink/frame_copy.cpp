/*
 * Copies a picture into a destination layout, row by row or in one block when size and format
 * agree, and through the converter otherwise.
 */
#include "decklink/frame_copy.h"

#include <algorithm>
#include <cstring>

#include "decklink/pixel_formats.h"

HRESULT CopyPicture(IPicturo2* picturo, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format,
                    const PICTURE_SOURCE& src, uint8_t* dst, bool flip) {
    if (src.width == layout.width && src.height == layout.height && src.format == dst_format) {
        // One block copy needs equal strides and no flip, since padding and row order are then the
        // same on both sides.
        if (!flip && src.row_bytes == layout.line_bytes) {
            memcpy(dst, src.bytes, size_t(layout.frame_bytes));
            return S_OK;
        }
        // The shorter stride bounds each row, so neither buffer is overrun; destination padding
        // beyond it stays unwritten.
        size_t line = size_t(std::min(src.row_bytes, layout.line_bytes));
        for (int32_t y = 0; y < src.height; ++y) {
            // Flipping reads from the bottom: with 1080 rows, output row 0 comes from source row
            // 1079.
            int32_t from = flip ? src.height - 1 - y : y;
            memcpy(dst + size_t(y) * size_t(layout.line_bytes), src.bytes + size_t(from) * size_t(src.row_bytes), line);
        }
        return S_OK;
    }
    // Only scaling or a format change needs the converter, so a null one is no error for the plain
    // copies above.
    if (!picturo) return E_FAIL;
    uint8_t* const src_planes[PICTURO_PLANES] = {const_cast<uint8_t*>(src.bytes), nullptr, nullptr, nullptr};
    const int32_t src_strides[PICTURO_PLANES] = {src.row_bytes, 0, 0, 0};
    uint8_t* const dst_planes[PICTURO_PLANES] = {dst, nullptr, nullptr, nullptr};
    const int32_t dst_strides[PICTURO_PLANES] = {layout.line_bytes, 0, 0, 0};
    int32_t result = picturo->ConvertPlanes(src_planes, src_strides, ToPicturoFourCC(src.format), src.width,
                                            src.height, dst_planes, dst_strides, ToPicturoFourCC(dst_format),
                                            layout.width, layout.height, 4, flip ? 1 : 0, 6, 1);
    return result == PICTURO_OK ? S_OK : E_FAIL;
}
