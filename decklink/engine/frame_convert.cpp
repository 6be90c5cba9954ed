// The image library's conversion, the one place of the server built with exceptions: the library
// is another maker's code, and whatever it throws must stop here, never reach a host.
#include "decklink/engine/frame_copy.h"

#include "cardapi/fourcc.h"
#include "decklink/engine/pixel_formats.h"

HRESULT ConvertPicture(IPicturo2* picturo, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format,
                       const PICTURE_SOURCE& src, uint8_t* dst, bool flip) {
    if (!picturo) return E_FAIL;
    uint8_t* const src_planes[PICTURO_PLANES] = {const_cast<uint8_t*>(src.bytes), nullptr, nullptr, nullptr};
    const int32_t src_strides[PICTURO_PLANES] = {src.row_bytes, 0, 0, 0};
    uint8_t* const dst_planes[PICTURO_PLANES] = {dst, nullptr, nullptr, nullptr};
    const int32_t dst_strides[PICTURO_PLANES] = {layout.line_bytes, 0, 0, 0};
    try {
        int32_t result = picturo->ConvertPlanes(src_planes, src_strides, ToPicturoFourCC(src.format), src.width,
                                                src.height, dst_planes, dst_strides, ToPicturoFourCC(dst_format),
                                                layout.width, layout.height, 4, flip ? 1 : 0, 6, 1);
        return result == PICTURO_OK ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}
