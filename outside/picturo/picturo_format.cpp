/*
 * Holds the table of pixel formats and works out from it how a picture lies in memory: planes,
 * bytes per line, rows per plane and pixels per group. MakePicture checks a caller's planes and
 * strides against these sizes before it fills a Picture, and MakeTarget first refuses formats that
 * can only be read. FlipPicture then turns a finished Picture over by changing its pointers and
 * strides, without touching pixels.
 */
#include "outside/picturo/picturo_format.h"

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"

namespace picturo {

namespace {

// order[]: see Format.
const Format kFormats[] = {
    {FOURCC_UYVY, Family::Packed422, 8, 1, 0, 0, {1, 0, 3, 2}},
    {FOURCC_YUY2, Family::Packed422, 8, 1, 0, 0, {0, 1, 2, 3}},
    {FOURCC_V210, Family::V210, 10, 0, 0, 0, {0, 0, 0, 0}},
    {FOURCC_BGRA, Family::Rgb32, 8, 4, 0, 0, {2, 1, 0, 3}},
    {FOURCC_ARGB, Family::Rgb32, 8, 4, 0, 0, {1, 2, 3, 0}},
    {FOURCC_RGBA, Family::Rgb32, 8, 4, 0, 0, {0, 1, 2, 3}},
    {FOURCC_I420, Family::Planar, 8, 1, 1, 0, {0, 0, 0, 0}},
    {FOURCC_I422, Family::Planar, 8, 1, 0, 0, {0, 0, 0, 0}},
    {FOURCC_X010, Family::Planar, 10, 2, 1, 0, {0, 0, 0, 0}},
    {FOURCC_X210, Family::Planar, 10, 2, 0, 0, {0, 0, 0, 0}},
    {FOURCC_X012, Family::Planar, 12, 2, 1, 0, {0, 0, 0, 0}},
    {FOURCC_X212, Family::Planar, 12, 2, 0, 0, {0, 0, 0, 0}},
    {FOURCC_NV12, Family::SemiPlanar, 8, 1, 1, 0, {0, 1, 0, 0}},
    {FOURCC_NV21, Family::SemiPlanar, 8, 1, 1, 0, {1, 0, 0, 0}},
    {FOURCC_P010, Family::SemiPlanar, 10, 2, 1, 1, {0, 1, 0, 0}},
    {FOURCC_GRAY, Family::Gray, 8, 1, 0, 0, {0, 0, 0, 0}},
    {FOURCC_P411, Family::Planar411, 8, 1, 0, 0, {0, 0, 0, 0}},
    {FOURCC_RGB3, Family::Rgb24, 8, 3, 0, 0, {0, 1, 2, 0}},
    {FOURCC_BGR3, Family::Rgb24, 8, 3, 0, 0, {2, 1, 0, 0}},
    {FOURCC_R565, Family::Rgb16, 8, 2, 0, 0, {6, 0, 0, 0}},
    {FOURCC_R555, Family::Rgb16, 8, 2, 0, 0, {5, 0, 0, 0}},
};

}  // namespace

// The result points into the constant table, so equal pointers mean equal formats; an unknown code
// gives null.
const Format* FindFormat(uint32_t fourcc) {
    for (const Format& f : kFormats)
        if (f.fourcc == fourcc) return &f;
    return nullptr;
}

int PlaneCount(const Format& f) {
    switch (f.family) {
    case Family::Planar:
    case Family::Planar411: return 3;
    case Family::SemiPlanar: return 2;
    default: return 1;
    }
}

int32_t LineBytes(const Format& f, int plane, int32_t width) {
    // An odd last pixel still needs a full pair: width 5 makes 3 pairs, or 12 bytes of packed
    // 4:2:2.
    const int32_t pairs = (width + 1) / 2;
    switch (f.family) {
    case Family::Packed422: return pairs * 4;
    // Six pixels fill 16 bytes and a started group counts whole, so 1280 pixels take 214 groups,
    // or 3424 bytes.
    case Family::V210: return (width + 5) / 6 * 16;
    case Family::Rgb32: return width * 4;
    case Family::Planar: return (plane == 0 ? width : pairs) * f.sample_bytes;
    case Family::SemiPlanar: return (plane == 0 ? width : pairs * 2) * f.sample_bytes;
    case Family::Gray: return width;
    case Family::Planar411: return plane == 0 ? width : (width + 3) / 4;
    case Family::Rgb24:
    case Family::Rgb16: return width * f.sample_bytes;
    }
    return 0;
}

int32_t DefaultStride(const Format& f, int plane, int32_t width) {
    // Lines of v210 are padded to multiples of 128 bytes, which hold 48 pixels: width 1280 gives
    // 27 * 128 = 3456. The other formats get no padding.
    return f.family == Family::V210 ? (width + 47) / 48 * 128 : LineBytes(f, plane, width);
}

int32_t PlaneRows(const Format& f, int plane, int32_t height) {
    // Rounds up in 4:2:0, so 5 lines have 3 chroma rows; a shift of 0 leaves the height as it is.
    return plane == 0 ? height : (height + f.chroma_shift_y) >> f.chroma_shift_y;
}

int GroupPixels(const Format& f) {
    switch (f.family) {
    case Family::V210: return 6;
    case Family::Planar411: return 4;
    case Family::Rgb32:
    case Family::Rgb24:
    case Family::Rgb16: return 1;
    default: return 2;
    }
}

int32_t MakePicture(Picture* out, uint8_t* const planes[4], const int32_t strides[4], uint32_t fourcc,
                    int32_t width, int32_t height) {
    const Format* f = FindFormat(fourcc);
    if (!f) return PICTURO_E_FORMAT;
    if (!planes || !strides) return PICTURO_E_ARG;
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return PICTURO_E_SIZE;
    Picture p{};
    p.format = f;
    p.width = width;
    p.height = height;
    for (int i = 0; i < PlaneCount(*f); ++i) {
        if (!planes[i]) return PICTURO_E_ARG;
        // Refuses negative strides too, so an upside-down picture is made by calling FlipPicture
        // afterwards.
        if (strides[i] < LineBytes(*f, i, width)) return PICTURO_E_SIZE;
        p.planes[i] = planes[i];
        p.strides[i] = strides[i];
    }
    *out = p;
    return PICTURO_OK;
}

int32_t MakeTarget(Picture* out, uint8_t* const planes[4], const int32_t strides[4], uint32_t fourcc,
                   int32_t width, int32_t height) {
    const Format* f = FindFormat(fourcc);
    // An unknown format passes this test and is reported by MakePicture.
    if (f && IsSourceOnly(*f)) return PICTURO_E_FORMAT;
    return MakePicture(out, planes, strides, fourcc, width, height);
}

void FlipPicture(Picture* p) {
    for (int i = 0; i < PlaneCount(*p->format); ++i) {
        // The pointer must move to the last row before the stride changes sign. Flipping twice
        // restores the picture.
        p->planes[i] += p->strides[i] * (PlaneRows(*p->format, i, p->height) - 1);
        p->strides[i] = -p->strides[i];
    }
}

}  // namespace picturo
