#include "testsignal/decode/pixel_formats.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include "cardapi/fourcc.h"

namespace {

struct FourccRow {
    AVPixelFormat format;
    uint32_t fourcc;
};

const FourccRow kFourccs[] = {
    {AV_PIX_FMT_YUV420P, FOURCC_I420},     {AV_PIX_FMT_YUVJ420P, FOURCC_I420},
    {AV_PIX_FMT_YUYV422, FOURCC_YUY2},     {AV_PIX_FMT_RGB24, FOURCC_RGB3},
    {AV_PIX_FMT_BGR24, FOURCC_BGR3},       {AV_PIX_FMT_YUV422P, FOURCC_I422},
    {AV_PIX_FMT_YUV411P, FOURCC_P411},     {AV_PIX_FMT_YUVJ411P, FOURCC_P411},
    {AV_PIX_FMT_GRAY8, FOURCC_GRAY},       {AV_PIX_FMT_UYVY422, FOURCC_UYVY},
    {AV_PIX_FMT_NV12, FOURCC_NV12},        {AV_PIX_FMT_NV21, FOURCC_NV21},
    {AV_PIX_FMT_ARGB, FOURCC_ARGB},        {AV_PIX_FMT_RGBA, FOURCC_RGBA},
    {AV_PIX_FMT_BGRA, FOURCC_BGRA},        {AV_PIX_FMT_BGR565LE, FOURCC_R565},
    {AV_PIX_FMT_BGR555LE, FOURCC_R555},    {AV_PIX_FMT_YUV420P10LE, FOURCC_X010},
    {AV_PIX_FMT_YUV422P10LE, FOURCC_X210}, {AV_PIX_FMT_P010LE, FOURCC_P010},
    {AV_PIX_FMT_YUV420P12LE, FOURCC_X012}, {AV_PIX_FMT_YUV422P12LE, FOURCC_X212},
};

struct DepthRow {
    AVPixelFormat format;
    int depth;
};

const DepthRow kDepths[] = {
    {AV_PIX_FMT_YUV420P10LE, 10}, {AV_PIX_FMT_YUV422P10LE, 10}, {AV_PIX_FMT_YUV444P10LE, 10},
    {AV_PIX_FMT_GRAY10LE, 10},    {AV_PIX_FMT_YUV420P12LE, 12}, {AV_PIX_FMT_YUV444P12LE, 12},
};

struct DecoderRow {
    AVCodecID codec;
    const char* qsv;
    const char* cuvid;
};

const DecoderRow kDecoders[] = {
    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2_qsv", "mpeg2_cuvid"}, {AV_CODEC_ID_MPEG4, nullptr, "mpeg4_cuvid"},
    {AV_CODEC_ID_H264, "h264_qsv", "h264_cuvid"},         {AV_CODEC_ID_VC1, "vc1_qsv", "vc1_cuvid"},
    {AV_CODEC_ID_VP8, "vp8_qsv", "vp8_cuvid"},            {AV_CODEC_ID_VP9, "vp9_qsv", "vp9_cuvid"},
    {AV_CODEC_ID_HEVC, "hevc_qsv", "hevc_cuvid"},
};

constexpr int kQsv = 1, kCuvid = 16;

}  // namespace

uint32_t AVPixelFormatToFourCC(int pixelFormat) {
    for (const FourccRow& r : kFourccs)
        if (r.format == pixelFormat) return r.fourcc;
    return FOURCC_NONE;
}

int PixelFormatBitDepth(int pixelFormat) {
    for (const DepthRow& r : kDepths)
        if (r.format == pixelFormat) return r.depth;
    return 8;
}

const char* HardwareDecoderName(int codecId, int kind) {
    for (const DecoderRow& r : kDecoders)
        if (r.codec == codecId) return kind == kQsv ? r.qsv : kind == kCuvid ? r.cuvid : nullptr;
    return nullptr;
}
