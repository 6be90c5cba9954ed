// The image library (Picturo) as the kit calls it: media-sample allocation and wrapping,
// pixel-format conversion and scaling, blends, fills and colour bars, all named by FOURCC.
//
// FOURCCs (cardapi/fourcc.h): UYVY, YUY2, v210, BGRA, ARGB, RGBA, I420, I422, NV12, NV21, P010,
// and X010, X210, X012, X212 (FFmpeg's yuv420p10le, yuv422p10le, yuv420p12le, yuv422p12le).
// As conversion sources and sample records only (never drawn or converted into): GRAY, P411,
// RGB3, BGR3, R565, R555 (FFmpeg's gray, yuv411p, rgb24, bgr24, bgr565le, bgr555le).
// Any other FOURCC, 0xFFFFFFFF included, is refused. Planes: packed formats and GRAY one,
// NV12/NV21/P010 two (Y, interleaved chroma), the planar ones three (Y, Cb, Cr; P411 one
// chroma sample for four pixels); strides are positive and at least the line's bytes (v210:
// 16 bytes for each 6 pixels). Sizes run from 1 to 16384. GRAY is Y' with neutral chroma.
//
// Y'CbCr is limited range, with BT.709 for pictures wider than 720 or taller than 576 and
// BT.601 otherwise; RGB is full range. Rectangles are left, right, top, bottom with right and
// bottom excluded; those reaching past a picture are cut to it. Fills, bars and copies write
// the chroma sited on the pixels they cover: that of the even pixel of each pair, and in 4:2:0
// that of the even line of each pair of lines.
#pragma once

#include <cstdint>

#include "cardapi/mediasample.h"
#include "cardapi/platform_types.h"

#ifdef PICTURO_BUILD
#define PICTURO_EXPORT __declspec(dllexport)
#else
#define PICTURO_EXPORT
#endif

enum { PICTURO_PLANES = 4 };

// Results of every call: 0 for success, negative for a refused call (nothing is written then).
enum PICTURO_RESULT : int32_t {
    PICTURO_OK = 0,
    PICTURO_E_ARG = -1,     // a NULL pointer or record
    PICTURO_E_FORMAT = -2,  // a FOURCC (or pair of FOURCCs) the library does not handle
    PICTURO_E_SIZE = -3,    // a size, stride or rectangle out of range
    PICTURO_E_MEMORY = -4,  // no memory for the data or the work rows
};

// The converter object; slots the kit does not call are the library's own and do nothing.
// Conversions scale to the destination's size (bilinear when enlarging, an area filter when
// reducing); the mode and the two trailing constants are accepted as the callers pass them.
class IPicturo2 {
public:
    virtual void Release() = 0;  // 0
    // 1: converts and scales between FOURCCs; flip 1 turns the picture upside down (callers
    // pass mode 4, then 6, 1).
    virtual int32_t ConvertPlanes(uint8_t* const src_planes[PICTURO_PLANES], const int32_t src_strides[PICTURO_PLANES],
                                  uint32_t src_fourcc, int32_t src_width, int32_t src_height,
                                  uint8_t* const dst_planes[PICTURO_PLANES], const int32_t dst_strides[PICTURO_PLANES],
                                  uint32_t dst_fourcc, int32_t dst_width, int32_t dst_height, int32_t mode,
                                  uint8_t flip, int32_t arg1, int32_t arg2) = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    // 5: converts the source's planes into the destination's FOURCC and size; a flag of 1
    // flips as in ConvertPlanes (callers pass 6, 0 last).
    virtual int32_t ConvertSample(const MediaSample* src, MediaSample* dst, int32_t mode, uint8_t flag,
                                  int32_t arg1, int32_t arg2) = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // 8: blends a straight-alpha BGRA overlay into the rectangle of a BGRA destination, from
    // the overlay's top-left pixel (callers pass -1 last, which is not used).
    virtual int32_t BlendSample(const MediaSample* overlay, MediaSample* dst, int32_t left, int32_t right,
                                int32_t top, int32_t bottom, int32_t arg) = 0;
    virtual void Reserved9() = 0;
    // 10: as ConvertSample.
    virtual int32_t ConvertSampleEx(const MediaSample* src, MediaSample* dst, int32_t mode, uint8_t flag,
                                    int32_t arg1, int32_t arg2) = 0;

protected:
    ~IPicturo2() = default;
};

extern "C" {

PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_GlobalInit();
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_GlobalUninit();
// NULL when memory is lacking.
PICTURO_EXPORT IPicturo2* ZRAPI_CALL Picturo2_CreateInstance();

// Blends a straight-alpha BGRA overlay, from its pixel (overlay_x, overlay_y) on (callers pass
// 0, 0), into the rectangle of a BGRA frame.
PICTURO_EXPORT int32_t ZRAPI_CALL Picturo2_CG_AlphaBlend(const uint8_t* overlay, int32_t overlay_stride,
                                                         int32_t overlay_width, int32_t overlay_height,
                                                         int32_t overlay_x, int32_t overlay_y, uint8_t* frame,
                                                         int32_t frame_stride, int32_t frame_width,
                                                         int32_t frame_height, int32_t left, int32_t right,
                                                         int32_t top, int32_t bottom);
// Fills the picture with the colour red, green, blue (0..255 each; callers pass 0, 0, 255),
// opaque.
PICTURO_EXPORT int32_t ZRAPI_CALL Picturo2_InitData(uint8_t* const planes[PICTURO_PLANES],
                                                    const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                    int32_t width, int32_t height, int32_t red, int32_t green,
                                                    int32_t blue);

// Allocates the picture, black, and fills planes, strides, plane sizes, buffer, data size,
// FOURCC and size of the record (reserved: 0). The planes lie one after the other in the
// buffer; v210 lines take whole 48-pixel blocks of 128 bytes. Data the library allocated for
// the record before is released.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_AllocSampleData(MediaSample* sample, uint32_t fourcc,
                                                                int32_t reserved, int32_t width, int32_t height);
// As YTMedia_Video_AllocSampleData, only when the record has no buffer or the FOURCC or the
// size differ (reserved2: 0).
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_CheckAndReAllocSample(MediaSample* sample, uint32_t fourcc,
                                                                      int32_t reserved, int32_t width,
                                                                      int32_t height, int32_t reserved2);
// Describes caller-owned memory without allocating (stride 0: the stride of an allocated
// picture); planar formats lie one plane after the other. A NULL buffer describes the frame
// with NULL planes, for the caller to set.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_InitSampleData(MediaSample* sample, uint32_t fourcc,
                                                               int32_t reserved, int32_t width, int32_t stride,
                                                               int32_t height, uint8_t* buffer);
// Describes caller-owned planes without allocating.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_InitSampleData_plannar(MediaSample* sample, uint32_t fourcc,
                                                                       int32_t reserved, int32_t width,
                                                                       int32_t height,
                                                                       uint8_t* const planes[PICTURO_PLANES],
                                                                       const int32_t strides[PICTURO_PLANES]);
// Allocates silence for sample_count samples of each channel: one plane a channel for planar
// sample formats (at most 8), one interleaved plane otherwise. The record gets the planes and
// their sizes, width = sample_count, height = rate, channels, and fourcc = the sample format.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Audio_AllocSampleData(MediaSample* sample, const AUDIO_FORMAT* format,
                                                                int32_t sample_count);
// Frees what the library allocated for the record and clears its planes, sizes and buffer;
// memory the record only describes stays the caller's. The record stays the caller's.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_ReleaseSample(MediaSample* sample);

// Fills the rectangle with a colour whose bytes in memory are red, green, blue, alpha; the
// alpha argument (the same byte) goes into RGB formats with alpha.
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_Color(uint8_t* const planes[PICTURO_PLANES],
                                                               const int32_t strides[PICTURO_PLANES],
                                                               uint32_t fourcc, int32_t width, int32_t height,
                                                               int32_t left, int32_t right, int32_t top,
                                                               int32_t bottom, uint32_t colour, uint8_t alpha);
// 100 % bars (100/0/100/0): white, yellow, cyan, green, magenta, red, blue, black; bar i spans
// columns [i * width / 8, (i + 1) * width / 8), rounded down.
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar(uint8_t* const planes[PICTURO_PLANES],
                                                                  const int32_t strides[PICTURO_PLANES],
                                                                  uint32_t fourcc, int32_t width, int32_t height);
// The same eight bars at 75 % (75/0/75/0).
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_75(uint8_t* const planes[PICTURO_PLANES],
                                                                     const int32_t strides[PICTURO_PLANES],
                                                                     uint32_t fourcc, int32_t width,
                                                                     int32_t height);
// SMPTE bars: seven 75 % bars over 2/3 of the height, the reversed blue row to 3/4, then -I,
// white, +Q, black and the PLUGE (4 % below black, black, 4 % above black) on 84ths of the width.
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_SMPTE(uint8_t* const planes[PICTURO_PLANES],
                                                                        const int32_t strides[PICTURO_PLANES],
                                                                        uint32_t fourcc, int32_t width,
                                                                        int32_t height);
// Copies a rectangle between two pictures of one FOURCC, cut to both (flag: 0, not used).
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_CopyImage_Rect(uint8_t* const src_planes[PICTURO_PLANES],
                                                           const int32_t src_strides[PICTURO_PLANES],
                                                           uint32_t src_fourcc, int32_t src_width,
                                                           int32_t src_height, int32_t src_x, int32_t src_y,
                                                           uint8_t* const dst_planes[PICTURO_PLANES],
                                                           const int32_t dst_strides[PICTURO_PLANES],
                                                           uint32_t dst_fourcc, int32_t dst_width,
                                                           int32_t dst_height, int32_t dst_x, int32_t dst_y,
                                                           int32_t copy_width, int32_t copy_height, uint8_t flag);

}  // extern "C"
