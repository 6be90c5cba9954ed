// The four pixel formats the server takes from hosts: their image-library FOURCCs and the
// bytes one line of a given width needs.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"

// The image library's FOURCC of a host pixel format; 0xFFFFFFFF for any other format.
uint32_t ToPicturoFourCC(BMDPixelFormat format);
// Bytes of one line of width pixels (v210: 128 bytes for each started 48 pixels); 0 for a
// format outside the four or a width that is not positive.
int64_t MinRowBytes(BMDPixelFormat format, int64_t width);
// Bytes of a picture of height lines row bytes apart, or -1 when width, height or row bytes
// is not positive, a line of a known format does not fit the row bytes, or the picture with
// room bytes after it does not fit 31 bits.
int64_t PictureBytes(int width, int height, int row_bytes, BMDPixelFormat format, int64_t room);
