// Pixel formats by FOURCC, their plane geometry, and a checked view of a caller's picture.
#pragma once

#include <cstdint>

namespace picturo {

enum class Family : uint8_t {
    Packed422,   // 8-bit 4:2:2, two pixels in four bytes
    V210,        // 10-bit 4:2:2, six pixels in 16 bytes
    Rgb32,       // 8-bit RGB with alpha, four bytes a pixel
    Planar,      // Y, U, V planes
    SemiPlanar,  // Y plane, interleaved U/V plane
    // Formats of decoded pictures that the library takes as conversion sources only:
    Gray,        // Y plane alone (grey, neutral chroma)
    Planar411,   // Y, U, V planes, one chroma sample for four pixels of a line
    Rgb24,       // 8-bit RGB, three bytes a pixel
    Rgb16,       // RGB in 16-bit little-endian words, red in the low 5 bits
};

struct Format {
    uint32_t fourcc;
    Family family;
    uint8_t depth;           // significant bits of a sample
    uint8_t sample_bytes;    // bytes of one sample in a plane (planar, semi-planar)
    uint8_t chroma_shift_y;  // 1: one chroma line for two picture lines (4:2:0)
    uint8_t msb_aligned;     // 16-bit samples that keep their bits at the top (P010)
    uint8_t order[4];        // Packed422: bytes of Y0, U, Y1, V; Rgb32, Rgb24: bytes of R, G, B, A;
                             // SemiPlanar: bytes of U and V in a pair; Rgb16: bits of green
};

// Formats that pictures are converted from but never drawn or converted into.
inline bool IsSourceOnly(const Format& f) { return f.family >= Family::Gray; }

// NULL for a FOURCC the library does not handle.
const Format* FindFormat(uint32_t fourcc);

inline bool IsYuv(const Format& f) {
    return f.family != Family::Rgb32 && f.family != Family::Rgb24 && f.family != Family::Rgb16;
}
int PlaneCount(const Format& f);
// Bytes of one line of the plane, the smallest stride accepted.
int32_t LineBytes(const Format& f, int plane, int32_t width);
// The stride of pictures that the library allocates: the line bytes, and for v210 lines of
// whole 48-pixel blocks (128 bytes each).
int32_t DefaultStride(const Format& f, int plane, int32_t width);
int32_t PlaneRows(const Format& f, int plane, int32_t height);
// Pixels that share one unit of storage horizontally: 6 for v210, 4 for 4:1:1, 2 for other
// 4:2:2 and 4:2:0 formats and grey, 1 for RGB. Rectangles that start on this grid copy as bytes.
int GroupPixels(const Format& f);

// Widths and heights from 1 to this; larger sizes are refused.
enum { kMaxDimension = 16384 };

// A caller's picture, checked. Strides are negative in a flipped view.
struct Picture {
    const Format* format;
    int32_t width;
    int32_t height;
    uint8_t* planes[4];
    intptr_t strides[4];

    uint8_t* Row(int plane, int y) const { return planes[plane] + strides[plane] * y; }
};

// Checks the FOURCC, the size, the planes the format needs and their strides. Result 0 or a
// negative picturo result; `out` is filled only on success.
int32_t MakePicture(Picture* out, uint8_t* const planes[4], const int32_t strides[4], uint32_t fourcc,
                    int32_t width, int32_t height);
// MakePicture for a picture that is written: formats taken only as sources are refused.
int32_t MakeTarget(Picture* out, uint8_t* const planes[4], const int32_t strides[4], uint32_t fourcc,
                   int32_t width, int32_t height);
// The same picture seen bottom line first.
void FlipPicture(Picture* p);

}  // namespace picturo
