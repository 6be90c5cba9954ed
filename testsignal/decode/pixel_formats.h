// What the decoding items know of FFmpeg's pixel formats and decoders: what a decoded picture
// reaches the caller as and the names of the hardware decoders.
#pragma once

#include <cstdint>

// The FOURCC of pictures in an FFmpeg pixel format (a full-range format has its limited-range
// twin's); FOURCC_NONE for formats without one.
uint32_t AVPixelFormatToFourCC(int pixelFormat);

// What a decoded picture of a pixel format reaches the caller as: its own FOURCC, or that of
// the format the kit takes that is nearest to it, into which each picture is converted first.
struct PICTURE_FORMAT {
    uint32_t fourcc;  // FOURCC_NONE: the picture can be neither handed out nor converted
    int convertTo;    // the FFmpeg pixel format to convert into; -1 when handed out as it is
};
PICTURE_FORMAT DecodedPictureFormat(int pixelFormat);

// The limited-range twin of a full-range (JPEG) format; any other format is its own.
int LimitedRangeTwin(int pixelFormat);
// Whether the format holds RGB (or palette) samples rather than Y'CbCr or grey.
bool IsRgbFormat(int pixelFormat);
// Whether the format holds grey samples alone (with or without alpha).
bool IsGreyFormat(int pixelFormat);
// Whether a picture of the format and FFmpeg colour range holds full-range Y'CbCr or grey.
bool IsFullRangePicture(int pixelFormat, int colorRange);

// FFmpeg's name of the hardware decoder of `kind` (VIDEO_DECODER_QSV or _CUVID) for a codec
// id; NULL when there is none.
const char* HardwareDecoderName(int codecId, int kind);
