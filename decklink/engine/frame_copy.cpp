/*
 * Brings a host picture into an engine frame by the cheapest route that fits. ReadHostPicture
 * gathers the frame's buffer, format and dimensions and refuses what cannot be handled;
 * CopyPicture then copies one block, copies line by line, or hands over to ConvertPicture. A
 * PICTURE_SOURCE only points into the host's frame, so that frame must stay alive until the copy
 * is done.
 */
#include "decklink/engine/frame_copy.h"

#include <algorithm>
#include <cstring>

#include "cardapi/fourcc.h"
#include "common/stream_copy.h"
#include "decklink/engine/pixel_formats.h"

HRESULT ReadHostPicture(IDeckLinkVideoFrame* frame, PICTURE_SOURCE* src) {
    void* bytes = nullptr;
    if (FAILED(frame->GetBytes(&bytes)) || !bytes) return E_INVALIDARG;
    *src = {static_cast<const uint8_t*>(bytes), frame->GetPixelFormat(), int32_t(frame->GetRowBytes()),
            int32_t(frame->GetWidth()), int32_t(frame->GetHeight())};
    if (ToPicturoFourCC(src->format) == FOURCC_NONE ||
        PictureBytes(src->width, src->height, src->row_bytes, src->format, 0) < 0)
        return E_FAIL;
    return S_OK;
}

bool IsFlipped(IDeckLinkVideoFrame* frame) { return (frame->GetFlags() & bmdFrameFlagFlipVertical) != 0; }

bool IsLayoutPicture(const PICTURE_SOURCE& src, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format, bool flip) {
    return !flip && src.format == dst_format && src.width == layout.width && src.height == layout.height &&
           src.row_bytes == layout.line_bytes;
}

HRESULT CopyPicture(IPicturo2* picturo, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format,
                    const PICTURE_SOURCE& src, uint8_t* dst, bool flip) {
    if (src.width == layout.width && src.height == layout.height && src.format == dst_format) {
        if (IsLayoutPicture(src, layout, dst_format, flip)) {
            StreamCopy(dst, src.bytes, size_t(layout.frame_bytes));
            return S_OK;
        }
        // The shorter line keeps both the read and the write in bounds: with 3840 source and 3872
        // output bytes, 3840 are copied and the last 32 of the output line keep their old content.
        size_t line = size_t(std::min(src.row_bytes, layout.line_bytes));
        for (int32_t y = 0; y < src.height; ++y) {
            int32_t from = flip ? src.height - 1 - y : y;
            StreamCopy(dst + size_t(y) * size_t(layout.line_bytes), src.bytes + size_t(from) * size_t(src.row_bytes),
                       line);
        }
        return S_OK;
    }
    // Only this route needs picturo; the copies above work with NULL.
    return ConvertPicture(picturo, layout, dst_format, src, dst, flip);
}

void FillBlackUYVY(uint8_t* buffer, int32_t line_bytes, int32_t width, int32_t height) {
    const uint8_t kBlack[4] = {0x80, 0x10, 0x80, 0x10};
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = buffer + size_t(y) * size_t(line_bytes);
        for (int32_t x = 0; x < width / 2; ++x) memcpy(line + size_t(x) * 4, kBlack, 4);
    }
}
