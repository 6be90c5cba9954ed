// The frame-rate fractions, the pixel-format numbers and FOURCCs, and the decoder names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "cardapi/fourcc.h"
#include "testsignal/decode/ff_demuxer.h"
#include "testsignal/decode/pixel_formats.h"

namespace {

TEST(FpsToRationalTest, RatesBecomeFractionsThatFitSixteenBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct {
        double fps;
        uint16_t num, den;
    } cases[] = {
        {25.0, 25, 1},         {30000.0 / 1001, 30000, 1001}, {24000.0 / 1001, 24000, 1001},
        {60000.0 / 1001, 60000, 1001}, {50.0, 50, 1},  {12.5, 25, 2},
        {0.0, 25, 1},          {-3.0, 25, 1},          {nan, 25, 1},
        {inf, 25, 1},          {1e9, 25, 1},           {1e-9, 25, 1},
    };
    for (const auto& c : cases) {
        uint16_t num = 0, den = 0;
        FpsToRational(c.fps, &num, &den);
        EXPECT_EQ(num, c.num) << c.fps;
        EXPECT_EQ(den, c.den) << c.fps;
    }
    // 120000/1001 does not fit: the closest fraction that does.
    uint16_t num = 0, den = 0;
    FpsToRational(120000.0 / 1001, &num, &den);
    ASSERT_GT(den, 0);
    EXPECT_NEAR(double(num) / den, 120000.0 / 1001, 1e-5);
    FpsToRational(25.0, nullptr, &den);  // nothing to write
}

// What a decoded picture of each pixel format reaches the caller as: the FOURCC of the table
// (numbers of the 5.1 build the kit links), a full-range format that of its twin, and any
// other format the nearest one the kit takes, into which it is converted first: 8-bit RGB to
// BGRA (alpha kept), 8-bit Y'CbCr to I422 (I420 when it is 4:2:0), deeper samples to the 10-
// and 12-bit planar formats. A format that libswscale cannot read is refused.
TEST(PixelFormatTest, EveryDecodedFormatReachesTheCallerAsAFourcc) {
    constexpr AVPixelFormat kAsIs = AV_PIX_FMT_NONE;
    struct {
        AVPixelFormat format;
        int number;
        uint32_t fourcc;
        AVPixelFormat convertTo;
        bool full;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 0, FOURCC_I420, kAsIs, false},        {AV_PIX_FMT_YUVJ420P, 12, FOURCC_I420, kAsIs, true},
        {AV_PIX_FMT_YUYV422, 1, FOURCC_YUY2, kAsIs, false},        {AV_PIX_FMT_RGB24, 2, FOURCC_RGB3, kAsIs, false},
        {AV_PIX_FMT_BGR24, 3, FOURCC_BGR3, kAsIs, false},          {AV_PIX_FMT_YUV422P, 4, FOURCC_I422, kAsIs, false},
        {AV_PIX_FMT_YUVJ422P, 13, FOURCC_I422, kAsIs, true},       {AV_PIX_FMT_YUV411P, 7, FOURCC_P411, kAsIs, false},
        {AV_PIX_FMT_YUVJ411P, 138, FOURCC_P411, kAsIs, true},      {AV_PIX_FMT_GRAY8, 8, FOURCC_GRAY, kAsIs, false},
        {AV_PIX_FMT_UYVY422, 15, FOURCC_UYVY, kAsIs, false},       {AV_PIX_FMT_NV12, 23, FOURCC_NV12, kAsIs, false},
        {AV_PIX_FMT_NV21, 24, FOURCC_NV21, kAsIs, false},          {AV_PIX_FMT_ARGB, 25, FOURCC_ARGB, kAsIs, false},
        {AV_PIX_FMT_RGBA, 26, FOURCC_RGBA, kAsIs, false},          {AV_PIX_FMT_BGRA, 28, FOURCC_BGRA, kAsIs, false},
        {AV_PIX_FMT_BGR565LE, 41, FOURCC_R565, kAsIs, false},      {AV_PIX_FMT_BGR555LE, 43, FOURCC_R555, kAsIs, false},
        {AV_PIX_FMT_YUV420P10LE, 62, FOURCC_X010, kAsIs, false},   {AV_PIX_FMT_YUV422P10LE, 64, FOURCC_X210, kAsIs, false},
        {AV_PIX_FMT_P010LE, 159, FOURCC_P010, kAsIs, false},       {AV_PIX_FMT_YUV420P12LE, 123, FOURCC_X012, kAsIs, false},
        {AV_PIX_FMT_YUV422P12LE, 127, FOURCC_X212, kAsIs, false},
        // 8-bit Y'CbCr: H.264 and VP9 4:4:4, full-range JPEG 4:4:4 and 4:4:0, alpha, 4:1:0.
        {AV_PIX_FMT_YUV444P, 5, FOURCC_I422, AV_PIX_FMT_YUV422P, false},
        {AV_PIX_FMT_YUVJ444P, 14, FOURCC_I422, AV_PIX_FMT_YUV422P, true},
        {AV_PIX_FMT_YUV440P, 31, FOURCC_I422, AV_PIX_FMT_YUV422P, false},
        {AV_PIX_FMT_NV24, 189, FOURCC_I422, AV_PIX_FMT_YUV422P, false},
        {AV_PIX_FMT_YUVA422P, 78, FOURCC_I422, AV_PIX_FMT_YUV422P, false},
        {AV_PIX_FMT_YUVA420P, 33, FOURCC_I420, AV_PIX_FMT_YUV420P, false},
        {AV_PIX_FMT_YUV410P, 6, FOURCC_I420, AV_PIX_FMT_YUV420P, false},
        // 8-bit RGB: VP9 and H.264 RGB, FFV1, palettes.
        {AV_PIX_FMT_GBRP, 71, FOURCC_BGRA, AV_PIX_FMT_BGRA, false},
        {AV_PIX_FMT_GBRAP, 111, FOURCC_BGRA, AV_PIX_FMT_BGRA, false},
        {AV_PIX_FMT_BGR0, 121, FOURCC_BGRA, AV_PIX_FMT_BGRA, false},
        {AV_PIX_FMT_PAL8, 11, FOURCC_BGRA, AV_PIX_FMT_BGRA, false},
        {AV_PIX_FMT_BGR565BE, 40, FOURCC_BGRA, AV_PIX_FMT_BGRA, false},
        // Deeper: ProRes 4444, 4:4:4 and 16-bit streams, deep RGB and grey.
        {AV_PIX_FMT_YUVA444P10LE, 91, FOURCC_X210, AV_PIX_FMT_YUV422P10LE, false},
        {AV_PIX_FMT_YUVA444P12LE, 188, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_YUV444P10LE, 68, FOURCC_X210, AV_PIX_FMT_YUV422P10LE, false},
        {AV_PIX_FMT_YUV444P12LE, 131, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_YUV444P16LE, 49, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_Y210LE, 193, FOURCC_X210, AV_PIX_FMT_YUV422P10LE, false},
        {AV_PIX_FMT_YUV420P9LE, 60, FOURCC_X010, AV_PIX_FMT_YUV420P10LE, false},
        {AV_PIX_FMT_YUV420P16LE, 45, FOURCC_X012, AV_PIX_FMT_YUV420P12LE, false},
        {AV_PIX_FMT_P016LE, 170, FOURCC_X012, AV_PIX_FMT_YUV420P12LE, false},
        {AV_PIX_FMT_GBRP10LE, 75, FOURCC_X210, AV_PIX_FMT_YUV422P10LE, false},
        {AV_PIX_FMT_RGB48LE, 35, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_GBRPF32LE, 176, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_GRAY10LE, 169, FOURCC_X210, AV_PIX_FMT_YUV422P10LE, false},
        {AV_PIX_FMT_GRAY16LE, 30, FOURCC_X212, AV_PIX_FMT_YUV422P12LE, false},
        {AV_PIX_FMT_YA8, 56, FOURCC_GRAY, AV_PIX_FMT_GRAY8, false},
        {AV_PIX_FMT_MONOBLACK, 10, FOURCC_GRAY, AV_PIX_FMT_GRAY8, false},
        // Hardware surfaces, and no format at all.
        {AV_PIX_FMT_CUDA, 117, FOURCC_NONE, kAsIs, false},
        {AV_PIX_FMT_D3D11, 172, FOURCC_NONE, kAsIs, false},
        {AV_PIX_FMT_NONE, -1, FOURCC_NONE, kAsIs, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(c.format), c.number);
        const PICTURE_FORMAT got = DecodedPictureFormat(c.format);
        EXPECT_EQ(got.fourcc, c.fourcc) << c.number;
        EXPECT_EQ(got.convertTo, int(c.convertTo)) << c.number;
        EXPECT_EQ(IsFullRangePicture(c.format, AVCOL_RANGE_UNSPECIFIED), c.full) << c.number;
        if (c.convertTo != kAsIs) {
            EXPECT_EQ(DecodedPictureFormat(c.convertTo).convertTo, int(kAsIs)) << c.number << " converts once";
        }
    }
    // A stream that says it is full range is; RGB has no range of its own.
    EXPECT_TRUE(IsFullRangePicture(AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG));
    EXPECT_TRUE(IsFullRangePicture(AV_PIX_FMT_YUV444P10LE, AVCOL_RANGE_JPEG));
    EXPECT_FALSE(IsFullRangePicture(AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG));
    EXPECT_FALSE(IsFullRangePicture(AV_PIX_FMT_GBRP, AVCOL_RANGE_JPEG));
}

// Every NVIDIA decoder of the table is in the FFmpeg build; Intel's are not (their dispatcher
// is not on these machines).
TEST(PixelFormatTest, HardwareDecoderNames) {
    EXPECT_STREQ(HardwareDecoderName(27, 1), "h264_qsv");
    EXPECT_STREQ(HardwareDecoderName(173, 16), "hevc_cuvid");
    EXPECT_STREQ(HardwareDecoderName(12, 16), "mpeg4_cuvid");
    EXPECT_EQ(HardwareDecoderName(12, 1), nullptr);   // MPEG-4 Part 2 has no Intel decoder
    EXPECT_EQ(HardwareDecoderName(1, 16), nullptr);   // MPEG-1 has none at all
    EXPECT_EQ(HardwareDecoderName(27, 256), nullptr);
    for (AVCodecID codec : {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_VC1, AV_CODEC_ID_VP8,
                            AV_CODEC_ID_VP9, AV_CODEC_ID_HEVC}) {
        const char* nvidia = HardwareDecoderName(codec, 16);
        ASSERT_NE(nvidia, nullptr) << codec;
        EXPECT_NE(avcodec_find_decoder_by_name(nvidia), nullptr) << nvidia;
        if (const char* intel = HardwareDecoderName(codec, 1)) {
            EXPECT_EQ(avcodec_find_decoder_by_name(intel), nullptr) << intel;
        }
    }
}

}  // namespace
