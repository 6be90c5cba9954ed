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

// The numbers of the table of FFmpeg pixel formats are those of the 5.1 build the kit links.
TEST(PixelFormatTest, FormatNumbersAndFourccs) {
    struct {
        AVPixelFormat format;
        int number;
        uint32_t fourcc;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 0, FOURCC_I420},       {AV_PIX_FMT_YUVJ420P, 12, FOURCC_I420},
        {AV_PIX_FMT_YUYV422, 1, FOURCC_YUY2},       {AV_PIX_FMT_RGB24, 2, FOURCC_RGB3},
        {AV_PIX_FMT_BGR24, 3, FOURCC_BGR3},         {AV_PIX_FMT_YUV422P, 4, FOURCC_I422},
        {AV_PIX_FMT_YUV411P, 7, FOURCC_P411},       {AV_PIX_FMT_YUVJ411P, 138, FOURCC_P411},
        {AV_PIX_FMT_GRAY8, 8, FOURCC_GRAY},         {AV_PIX_FMT_UYVY422, 15, FOURCC_UYVY},
        {AV_PIX_FMT_NV12, 23, FOURCC_NV12},         {AV_PIX_FMT_NV21, 24, FOURCC_NV21},
        {AV_PIX_FMT_ARGB, 25, FOURCC_ARGB},         {AV_PIX_FMT_RGBA, 26, FOURCC_RGBA},
        {AV_PIX_FMT_BGRA, 28, FOURCC_BGRA},         {AV_PIX_FMT_BGR565LE, 41, FOURCC_R565},
        {AV_PIX_FMT_BGR555LE, 43, FOURCC_R555},     {AV_PIX_FMT_YUV420P10LE, 62, FOURCC_X010},
        {AV_PIX_FMT_YUV422P10LE, 64, FOURCC_X210},  {AV_PIX_FMT_P010LE, 159, FOURCC_P010},
        {AV_PIX_FMT_YUV420P12LE, 123, FOURCC_X012}, {AV_PIX_FMT_YUV422P12LE, 127, FOURCC_X212},
        {AV_PIX_FMT_YUV444P, 5, FOURCC_NONE},       {AV_PIX_FMT_NONE, -1, FOURCC_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(c.format), c.number);
        EXPECT_EQ(AVPixelFormatToFourCC(c.format), c.fourcc) << c.number;
    }
    struct {
        AVPixelFormat format;
        int number, depth;
    } depths[] = {{AV_PIX_FMT_YUV420P10LE, 62, 10}, {AV_PIX_FMT_YUV422P10LE, 64, 10}, {AV_PIX_FMT_YUV444P10LE, 68, 10},
                  {AV_PIX_FMT_GRAY10LE, 169, 10},   {AV_PIX_FMT_YUV420P12LE, 123, 12}, {AV_PIX_FMT_YUV444P12LE, 131, 12},
                  {AV_PIX_FMT_YUV420P, 0, 8},       {AV_PIX_FMT_P010LE, 159, 8}};
    for (const auto& d : depths) {
        EXPECT_EQ(int(d.format), d.number);
        EXPECT_EQ(PixelFormatBitDepth(d.format), d.depth) << d.number;
    }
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
