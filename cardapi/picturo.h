// The image library (Picturo) as the kit calls it: media-sample allocation and wrapping,
// pixel-format conversion and scaling, blends, fills and colour bars, all named by FOURCC.
// Results are int32: 0 for success, negative for a refused call (nothing is written then).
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

// The converter object; slots the kit does not call are the library's own.
class IPicturo2 {
public:
    virtual void Release() = 0;  // 0
    // 1: converts and scales between FOURCCs (callers pass mode 4, then 6, 1).
    virtual int32_t ConvertPlanes(uint8_t* const src_planes[PICTURO_PLANES], const int32_t src_strides[PICTURO_PLANES],
                                  uint32_t src_fourcc, int32_t src_width, int32_t src_height,
                                  uint8_t* const dst_planes[PICTURO_PLANES], const int32_t dst_strides[PICTURO_PLANES],
                                  uint32_t dst_fourcc, int32_t dst_width, int32_t dst_height, int32_t mode,
                                  uint8_t flip, int32_t arg1, int32_t arg2) = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    // 5: converts to the destination's FOURCC and size (callers pass 6, 0 last).
    virtual int32_t ConvertSample(const MediaSample* src, MediaSample* dst, int32_t mode, uint8_t flag,
                                  int32_t arg1, int32_t arg2) = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // 8: blends a BGRA overlay into the rectangle of the destination (callers pass -1 last).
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
PICTURO_EXPORT IPicturo2* ZRAPI_CALL Picturo2_CreateInstance();

// Blends a BGRA overlay (callers pass 0, 0 after its size) into the frame's rectangle.
PICTURO_EXPORT int32_t ZRAPI_CALL Picturo2_CG_AlphaBlend(const uint8_t* overlay, int32_t overlay_stride,
                                                         int32_t overlay_width, int32_t overlay_height,
                                                         int32_t overlay_x, int32_t overlay_y, uint8_t* frame,
                                                         int32_t frame_stride, int32_t frame_width,
                                                         int32_t frame_height, int32_t left, int32_t right,
                                                         int32_t top, int32_t bottom);
// Fills the picture with a constant colour (callers pass 0, 0, 255).
PICTURO_EXPORT int32_t ZRAPI_CALL Picturo2_InitData(uint8_t* const planes[PICTURO_PLANES],
                                                    const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                    int32_t width, int32_t height, int32_t c0, int32_t c1,
                                                    int32_t c2);

// Allocates the picture (reserved: 0) and fills planes, strides and sizes of the record.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_AllocSampleData(MediaSample* sample, uint32_t fourcc,
                                                                int32_t reserved, int32_t width, int32_t height);
// As YTMedia_Video_AllocSampleData, only when the FOURCC or the size differ (reserved2: 0).
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_CheckAndReAllocSample(MediaSample* sample, uint32_t fourcc,
                                                                      int32_t reserved, int32_t width,
                                                                      int32_t height, int32_t reserved2);
// Describes caller-owned packed memory (stride 0: the packed line size) without allocating.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_InitSampleData(MediaSample* sample, uint32_t fourcc,
                                                               int32_t reserved, int32_t width, int32_t stride,
                                                               int32_t height, uint8_t* buffer);
// Describes caller-owned planes without allocating.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Video_InitSampleData_plannar(MediaSample* sample, uint32_t fourcc,
                                                                       int32_t reserved, int32_t width,
                                                                       int32_t height,
                                                                       uint8_t* const planes[PICTURO_PLANES],
                                                                       const int32_t strides[PICTURO_PLANES]);
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_Audio_AllocSampleData(MediaSample* sample, const AUDIO_FORMAT* format,
                                                                int32_t sample_count);
// Frees what the library allocated for the record; the record stays the caller's.
PICTURO_EXPORT int32_t ZRAPI_CALL YTMedia_ReleaseSample(MediaSample* sample);

// Fills the rectangle with a colour whose bytes in memory are red, green, blue, alpha.
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_Color(uint8_t* const planes[PICTURO_PLANES],
                                                               const int32_t strides[PICTURO_PLANES],
                                                               uint32_t fourcc, int32_t width, int32_t height,
                                                               int32_t left, int32_t right, int32_t top,
                                                               int32_t bottom, uint32_t colour, uint8_t alpha);
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar(uint8_t* const planes[PICTURO_PLANES],
                                                                  const int32_t strides[PICTURO_PLANES],
                                                                  uint32_t fourcc, int32_t width, int32_t height);
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_75(uint8_t* const planes[PICTURO_PLANES],
                                                                     const int32_t strides[PICTURO_PLANES],
                                                                     uint32_t fourcc, int32_t width,
                                                                     int32_t height);
PICTURO_EXPORT int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_SMPTE(uint8_t* const planes[PICTURO_PLANES],
                                                                        const int32_t strides[PICTURO_PLANES],
                                                                        uint32_t fourcc, int32_t width,
                                                                        int32_t height);
// Copies a rectangle between two pictures (flag: 0).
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
