// What the decoding items know of FFmpeg's pixel formats and decoders: the FOURCC of decoded
// pictures, the bit depth of a stream, and the names of the hardware decoders.
#pragma once

#include <cstdint>

// The FOURCC of pictures in an FFmpeg pixel format; FOURCC_NONE for formats without one.
uint32_t AVPixelFormatToFourCC(int pixelFormat);
// 10 or 12 for the deep formats the stream parameters name, else 8.
int PixelFormatBitDepth(int pixelFormat);
// FFmpeg's name of the hardware decoder of `kind` (VIDEO_DECODER_QSV or _CUVID) for a codec
// id; NULL when there is none.
const char* HardwareDecoderName(int codecId, int kind);
