// A host picture into an engine frame of the output's layout: copied line by line when its
// size and format are the output's, else converted and scaled by the image library.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/picturo.h"
#include "service/videostandard.h"

struct PICTURE_SOURCE {
    const uint8_t* bytes;
    BMDPixelFormat format;
    int32_t row_bytes;
    int32_t width;
    int32_t height;
};

// The picture of a host frame: E_INVALIDARG without bytes; E_FAIL for one the engine cannot
// copy: a pixel format it cannot convert, or lines that do not fit the row bytes (the picture
// would be read past its end).
HRESULT ReadHostPicture(IDeckLinkVideoFrame* frame, PICTURE_SOURCE* src);
// True when the host frame is to be shown upside down.
bool IsFlipped(IDeckLinkVideoFrame* frame);

// True when src is a picture of the layout as it stands: its size, dst_format and line length,
// upright.
bool IsLayoutPicture(const PICTURE_SOURCE& src, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format, bool flip);

// The image library's conversion and scaling of src into the layout's picture at dst: S_OK, or
// E_FAIL when the library refuses it or throws (what it throws goes no further).
HRESULT ConvertPicture(IPicturo2* picturo, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format,
                       const PICTURE_SOURCE& src, uint8_t* dst, bool flip);

// Writes the layout's picture (lines line_bytes apart) at dst, upside down when flip is set:
// copied when src has the layout's size and dst_format, else converted.
HRESULT CopyPicture(IPicturo2* picturo, const FRAME_LAYOUT& layout, BMDPixelFormat dst_format,
                    const PICTURE_SOURCE& src, uint8_t* dst, bool flip);

// Black in 8-bit UYVY: width / 2 groups of U, Y, V, Y on each of height lines line_bytes apart.
void FillBlackUYVY(uint8_t* buffer, int32_t line_bytes, int32_t width, int32_t height);
