/*
 * Classifies FFmpeg pixel formats and names hardware decoders from constant tables, so no state is
 * kept and calls may come in any order. A full-range Y'CbCr format is first reduced to its
 * limited-range twin, then looked up among the FOURCCs. A format without a row there is sorted by
 * family and depth from FFmpeg's descriptor, which selects a conversion target. The decoding item
 * takes its FOURCC from the result, and the picture converter its target and range.
 */
#include "testsignal/decode/pixel_formats.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "cardapi/fourcc.h"

namespace {

struct FourccRow {
    AVPixelFormat format;
    uint32_t fourcc;
};

// Full-range formats are looked up by their twins.
const FourccRow kFourccs[] = {
    {AV_PIX_FMT_YUV420P, FOURCC_I420},     {AV_PIX_FMT_YUYV422, FOURCC_YUY2},
    {AV_PIX_FMT_RGB24, FOURCC_RGB3},       {AV_PIX_FMT_BGR24, FOURCC_BGR3},
    {AV_PIX_FMT_YUV422P, FOURCC_I422},     {AV_PIX_FMT_YUV411P, FOURCC_P411},
    {AV_PIX_FMT_GRAY8, FOURCC_GRAY},       {AV_PIX_FMT_UYVY422, FOURCC_UYVY},
    {AV_PIX_FMT_NV12, FOURCC_NV12},        {AV_PIX_FMT_NV21, FOURCC_NV21},
    {AV_PIX_FMT_ARGB, FOURCC_ARGB},        {AV_PIX_FMT_RGBA, FOURCC_RGBA},
    {AV_PIX_FMT_BGRA, FOURCC_BGRA},        {AV_PIX_FMT_BGR565LE, FOURCC_R565},
    {AV_PIX_FMT_BGR555LE, FOURCC_R555},    {AV_PIX_FMT_YUV420P10LE, FOURCC_X010},
    {AV_PIX_FMT_YUV422P10LE, FOURCC_X210}, {AV_PIX_FMT_P010LE, FOURCC_P010},
    {AV_PIX_FMT_YUV420P12LE, FOURCC_X012}, {AV_PIX_FMT_YUV422P12LE, FOURCC_X212},
};

struct TwinRow {
    AVPixelFormat full, limited;
};

const TwinRow kTwins[] = {
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}, {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
    {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
};

// The format the kit takes nearest to a format without a FOURCC, by its family and depth:
// 8-bit RGB keeps its alpha in BGRA; Y'CbCr keeps 4:2:0, any other subsampling becomes 4:2:2;
// deeper samples go to the 10-bit or 12-bit planar formats (alpha dropped).
enum Family { FAMILY_RGB, FAMILY_GREY, FAMILY_YUV420, FAMILY_YUV_OTHER, FAMILIES };
enum Depth { DEPTH_8, DEPTH_10, DEPTH_12, DEPTHS };

// Indexed by Family, then Depth, so the rows and columns must keep the enums' order. Each entry
// also needs a row in kFourccs, or DecodedPictureFormat would pair a target with FOURCC_NONE.
const AVPixelFormat kNearest[FAMILIES][DEPTHS] = {
    /* RGB          */ {AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P12LE},
    /* grey         */ {AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P12LE},
    /* 4:2:0        */ {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P12LE},
    /* other Y'CbCr */ {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P12LE},
};

// The flags are tested first because a palette format would otherwise be sorted by its component
// count. One or two components mean grey, with or without alpha.
Family FamilyOf(const AVPixFmtDescriptor* d) {
    if (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) return FAMILY_RGB;
    if (d->nb_components <= 2) return FAMILY_GREY;
    // 4:2:0 has both shifts at 1; 4:2:2 (1 and 0) and 4:4:4 (0 and 0) fall to the other family.
    return d->log2_chroma_w >= 1 && d->log2_chroma_h >= 1 ? FAMILY_YUV420 : FAMILY_YUV_OTHER;
}

// The deepest component decides: RGB565 (5, 6, 5) counts as 8-bit, 9 bits go to 10, and 16 bits go
// to 12.
Depth DepthOf(const AVPixFmtDescriptor* d) {
    int bits = 0;
    for (int i = 0; i < d->nb_components; ++i) bits = std::max(bits, d->comp[i].depth);
    return bits <= 8 ? DEPTH_8 : bits <= 10 ? DEPTH_10 : DEPTH_12;
}

// A null name means that kind has no decoder for the codec.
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

// These must equal kKindQsv and kKindCuvid in ff_video_item.cpp, whose kind is passed in here.
constexpr int kQsv = 1, kCuvid = 16;

}  // namespace

int LimitedRangeTwin(int pixelFormat) {
    for (const TwinRow& r : kTwins)
        if (r.full == pixelFormat) return r.limited;
    return pixelFormat;
}

uint32_t AVPixelFormatToFourCC(int pixelFormat) {
    const int twin = LimitedRangeTwin(pixelFormat);
    for (const FourccRow& r : kFourccs)
        if (r.format == twin) return r.fourcc;
    return FOURCC_NONE;
}

bool IsRgbFormat(int pixelFormat) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    return d && FamilyOf(d) == FAMILY_RGB;
}

bool IsGreyFormat(int pixelFormat) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    return d && FamilyOf(d) == FAMILY_GREY;
}

// A twinned format is full range whatever colorRange says; any other Y'CbCr or grey format depends
// on colorRange alone.
bool IsFullRangePicture(int pixelFormat, int colorRange) {
    if (!av_pix_fmt_desc_get(AVPixelFormat(pixelFormat)) || IsRgbFormat(pixelFormat)) return false;
    return LimitedRangeTwin(pixelFormat) != pixelFormat || colorRange == AVCOL_RANGE_JPEG;
}

// AV_PIX_FMT_NONE beside a valid FOURCC means no format change is needed. For example, YUV444P10LE
// has no row, is other Y'CbCr at 10 bits, and so gives YUV422P10LE with FOURCC_X210. Scaler
// support is asked of the twin because MakeScaler sets that as the source format.
PICTURE_FORMAT DecodedPictureFormat(int pixelFormat) {
    const uint32_t own = AVPixelFormatToFourCC(pixelFormat);
    if (own != FOURCC_NONE) return {own, AV_PIX_FMT_NONE};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    if (!d || !sws_isSupportedInput(AVPixelFormat(LimitedRangeTwin(pixelFormat))))
        return {FOURCC_NONE, AV_PIX_FMT_NONE};
    const AVPixelFormat nearest = kNearest[FamilyOf(d)][DepthOf(d)];
    return {AVPixelFormatToFourCC(nearest), nearest};
}

const char* HardwareDecoderName(int codecId, int kind) {
    for (const DecoderRow& r : kDecoders)
        if (r.codec == codecId) return kind == kQsv ? r.qsv : kind == kCuvid ? r.cuvid : nullptr;
    return nullptr;
}
