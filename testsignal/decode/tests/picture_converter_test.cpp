// The conversion of decoded pictures without a FOURCC: the samples of each frame in the nearest
// format the kit takes, through a stream that changes its format and size on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "testsignal/decode/picture_converter.h"
#include "testsignal/decode/pixel_formats.h"

namespace {

// The lines of one plane of a frame.
int PlaneLines(const AVFrame* f, int plane) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    const bool chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
}

// A frame whose upper half holds the component values `top` and lower half `bottom` (in the
// descriptor's order), its lines described top-down or, as FFmpeg's raw decoder hands out
// Windows bitmaps, bottom-up (each plane from its last line on, with a negative line size).
AVFrame* BandedFrame(AVPixelFormat format, int width, int height, std::vector<int> top, std::vector<int> bottom,
                     bool bottomUp = false) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) return f;
    for (AVBufferRef* b : f->buf)
        if (b) std::memset(b->data, 0, b->size);  // the line writer adds bits to what is there
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (bottomUp) {
        for (int i = 0; i < av_pix_fmt_count_planes(format); ++i) {
            f->data[i] += intptr_t(f->linesize[i]) * (PlaneLines(f, i) - 1);
            f->linesize[i] = -f->linesize[i];
        }
    }
    std::vector<uint16_t> line;
    for (int c = 0; c < d->nb_components; ++c) {
        const bool chroma = c == 1 || c == 2;
        const int w = chroma && !(d->flags & AV_PIX_FMT_FLAG_RGB) ? AV_CEIL_RSHIFT(width, d->log2_chroma_w) : width;
        const int h = chroma && !(d->flags & AV_PIX_FMT_FLAG_RGB) ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
        for (int y = 0; y < h; ++y) {
            line.assign(size_t(w), uint16_t((y < h / 2 ? top : bottom)[size_t(c)]));
            av_write_image_line2(line.data(), f->data, f->linesize, d, 0, y, c, w, 2);
        }
    }
    return f;
}

// A frame whose every pixel holds the same component values.
AVFrame* FlatFrame(AVPixelFormat format, int width, int height, std::vector<int> values) {
    return BandedFrame(format, width, height, values, values);
}

enum Half { WHOLE, UPPER, LOWER };

// The smallest and the largest value of one component over the whole picture or one half of
// its lines.
std::pair<int, int> Span(const AVFrame* f, int component, Half half = WHOLE) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    const bool chroma = (component == 1 || component == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int w = chroma ? AV_CEIL_RSHIFT(f->width, d->log2_chroma_w) : f->width;
    const int h = chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
    const uint8_t* planes[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    std::vector<uint16_t> line(static_cast<size_t>(w));
    std::pair<int, int> span(INT32_MAX, INT32_MIN);
    for (int y = half == LOWER ? h / 2 : 0; y < (half == UPPER ? h / 2 : h); ++y) {
        av_read_image_line2(line.data(), planes, f->linesize, d, 0, y, component, w, 0, 2);
        for (uint16_t v : line) span = {std::min(span.first, int(v)), std::max(span.second, int(v))};
    }
    return span;
}

std::string Name(int format) { return av_get_pix_fmt_name(AVPixelFormat(format)); }

TEST(PictureConverterTest, EachFrameInTheNearestFormatAsTheStreamChanges) {
    struct {
        AVPixelFormat from;
        int width, height;
        std::vector<int> in;
        AVPixelFormat to;
        std::vector<int> out;  // in the descriptor's order of `to`, to within `tolerance`
        AVColorRange range;
        int tolerance;
    } steps[] = {
        {AV_PIX_FMT_YUV444P, 64, 48, {100, 60, 200}, AV_PIX_FMT_YUV422P, {100, 60, 200}, AVCOL_RANGE_MPEG, 0},
        // Full range becomes limited range.
        {AV_PIX_FMT_YUVJ444P, 64, 48, {0, 255, 128}, AV_PIX_FMT_YUV422P, {16, 240, 128}, AVCOL_RANGE_MPEG, 1},
        {AV_PIX_FMT_YUV444P, 30, 16, {150, 90, 40}, AV_PIX_FMT_YUV422P, {150, 90, 40}, AVCOL_RANGE_MPEG, 0},
        // RGB keeps its alpha in BGRA...
        {AV_PIX_FMT_GBRAP, 30, 16, {30, 10, 20, 77}, AV_PIX_FMT_BGRA, {30, 10, 20, 77}, AVCOL_RANGE_UNSPECIFIED, 0},
        {AV_PIX_FMT_GBRP, 30, 16, {30, 10, 20}, AV_PIX_FMT_BGRA, {30, 10, 20, 255}, AVCOL_RANGE_UNSPECIFIED, 0},
        // ... and deep RGB becomes limited-range Y'CbCr: white, and a red of 1280 x 720 in the
        // image library's HD matrix.
        {AV_PIX_FMT_GBRP10LE, 64, 48, {1023, 1023, 1023}, AV_PIX_FMT_YUV422P10LE, {940, 512, 512}, AVCOL_RANGE_MPEG, 4},
        {AV_PIX_FMT_GBRP10LE, 1280, 720, {1023, 0, 0}, AV_PIX_FMT_YUV422P10LE, {250, 409, 960}, AVCOL_RANGE_MPEG, 4},
        {AV_PIX_FMT_YUVA444P12LE, 64, 48, {3000, 1000, 2000, 4095}, AV_PIX_FMT_YUV422P12LE, {3000, 1000, 2000},
         AVCOL_RANGE_MPEG, 0},
        {AV_PIX_FMT_YUV444P, 64, 48, {16, 128, 128}, AV_PIX_FMT_YUV422P, {16, 128, 128}, AVCOL_RANGE_MPEG, 0},
    };
    CPictureConverter converter;
    AVFrame* first = nullptr;  // held to the end, as the decoder holds its pictures
    for (const auto& s : steps) {
        AVFrame* f = FlatFrame(s.from, s.width, s.height, s.in);
        const std::string at = Name(s.from) + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
        ASSERT_TRUE(converter.Convert(f)) << at;
        ASSERT_EQ(f->format, s.to) << at;
        EXPECT_EQ(f->width, s.width) << at;
        EXPECT_EQ(f->height, s.height) << at;
        EXPECT_EQ(f->color_range, s.range) << at;
        for (size_t c = 0; c < s.out.size(); ++c) {
            const std::pair<int, int> span = Span(f, int(c));
            EXPECT_GE(span.first, s.out[c] - s.tolerance) << at << " component " << c;
            EXPECT_LE(span.second, s.out[c] + s.tolerance) << at << " component " << c;
        }
        if (first)
            av_frame_free(&f);
        else
            first = f;
    }
    EXPECT_EQ(Span(first, 0), std::make_pair(100, 100)) << "a picture handed out outlives the context it came from";
    av_frame_free(&first);

    // A picture with a FOURCC is left as it is; a hardware surface is refused untouched.
    AVFrame* own = FlatFrame(AV_PIX_FMT_YUV420P, 32, 16, {50, 60, 70});
    const uint8_t* data = own->data[0];
    EXPECT_TRUE(converter.Convert(own));
    EXPECT_EQ(own->data[0], data);
    av_frame_free(&own);
    AVFrame* surface = av_frame_alloc();
    surface->format = AV_PIX_FMT_D3D11;
    surface->width = 32;
    surface->height = 16;
    EXPECT_FALSE(converter.Convert(surface));
    EXPECT_EQ(surface->format, AV_PIX_FMT_D3D11);
    av_frame_free(&surface);
}

// Full-range Y'CbCr, with a FOURCC or without, reaches the caller in limited range whichever
// way the stream switches; a limited-range picture with a FOURCC stays untouched.
TEST(PictureConverterTest, FullRangeBecomesLimitedRange) {
    struct {
        AVPixelFormat from;
        AVColorRange range;
        std::vector<int> in;
        AVPixelFormat to;  // AV_PIX_FMT_NONE: the frame is left as it is
        std::vector<int> out;
        int tolerance;
    } steps[] = {
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, {0, 255, 128}, AV_PIX_FMT_YUV420P, {16, 240, 128}, 1},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, {255, 0, 128}, AV_PIX_FMT_YUV420P, {235, 16, 128}, 1},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, {255, 0, 128}, AV_PIX_FMT_NONE, {255, 0, 128}, 0},
        {AV_PIX_FMT_YUV444P, AVCOL_RANGE_JPEG, {0, 128, 255}, AV_PIX_FMT_YUV422P, {16, 128, 240}, 1},
        {AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG, {0, 128, 255}, AV_PIX_FMT_YUV422P, {0, 128, 255}, 0},
        {AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_JPEG, {255, 128, 0}, AV_PIX_FMT_YUV422P, {235, 128, 16}, 1},
        {AV_PIX_FMT_UYVY422, AVCOL_RANGE_JPEG, {0, 255, 0}, AV_PIX_FMT_UYVY422, {16, 240, 16}, 1},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, {255, 0, 255}, AV_PIX_FMT_NV12, {235, 16, 240}, 1},
        // Grey, which libswscale holds to be full range, is handed out as decoded.
        {AV_PIX_FMT_GRAY8, AVCOL_RANGE_JPEG, {255}, AV_PIX_FMT_NONE, {255}, 0},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_JPEG, {1023, 0, 512}, AV_PIX_FMT_YUV422P10LE, {940, 64, 512}, 4},
        {AV_PIX_FMT_YUV444P10LE, AVCOL_RANGE_JPEG, {0, 1023, 512}, AV_PIX_FMT_YUV422P10LE, {64, 960, 512}, 4},
    };
    CPictureConverter converter;
    for (const auto& s : steps) {
        AVFrame* f = FlatFrame(s.from, 64, 48, s.in);
        f->color_range = s.range;
        const uint8_t* data = f->data[0];
        const std::string at = Name(s.from) + (s.range == AVCOL_RANGE_JPEG ? " full" : " limited");
        ASSERT_TRUE(converter.Convert(f)) << at;
        if (s.to == AV_PIX_FMT_NONE) {
            EXPECT_EQ(f->data[0], data) << at;
            EXPECT_EQ(f->format, s.from) << at;
        } else {
            EXPECT_EQ(f->format, s.to) << at;
            EXPECT_EQ(f->color_range, AVCOL_RANGE_MPEG) << at;
        }
        for (size_t c = 0; c < s.out.size(); ++c) {
            const std::pair<int, int> span = Span(f, int(c));
            EXPECT_GE(span.first, s.out[c] - s.tolerance) << at << " component " << c;
            EXPECT_LE(span.second, s.out[c] + s.tolerance) << at << " component " << c;
        }
        av_frame_free(&f);
    }
}

// Pictures whose lines run bottom-up come out upright and top-down, in the format they reach
// the caller in: through the conversion they have anyway, else copied in their own format.
TEST(PictureConverterTest, BottomUpPicturesComeOutUpright) {
    struct {
        AVPixelFormat from;
        AVColorRange range;
        std::vector<int> top, bottom;
        AVPixelFormat to;
        std::vector<int> outTop, outBottom;
        int tolerance;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, {100, 60, 200}, {50, 150, 30}, AV_PIX_FMT_YUV420P, {100, 60, 200},
         {50, 150, 30}, 0},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, {100, 60, 200}, {50, 150, 30}, AV_PIX_FMT_NV12, {100, 60, 200},
         {50, 150, 30}, 0},
        {AV_PIX_FMT_P010LE, AVCOL_RANGE_MPEG, {400, 240, 800}, {200, 600, 120}, AV_PIX_FMT_P010LE, {400, 240, 800},
         {200, 600, 120}, 0},
        {AV_PIX_FMT_UYVY422, AVCOL_RANGE_MPEG, {100, 60, 200}, {50, 150, 30}, AV_PIX_FMT_UYVY422, {100, 60, 200},
         {50, 150, 30}, 0},
        {AV_PIX_FMT_BGR24, AVCOL_RANGE_UNSPECIFIED, {250, 20, 0}, {0, 20, 250}, AV_PIX_FMT_BGR24, {250, 20, 0},
         {0, 20, 250}, 0},
        // Grey keeps its samples.
        {AV_PIX_FMT_GRAY8, AVCOL_RANGE_JPEG, {255}, {0}, AV_PIX_FMT_GRAY8, {255}, {0}, 0},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, {0, 255, 128}, {255, 0, 128}, AV_PIX_FMT_YUV420P, {16, 240, 128},
         {235, 16, 128}, 1},
        {AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG, {100, 60, 200}, {50, 150, 30}, AV_PIX_FMT_YUV422P, {100, 60, 200},
         {50, 150, 30}, 0},
    };
    CPictureConverter converter;
    for (const auto& c : cases) {
        AVFrame* f = BandedFrame(c.from, 64, 48, c.top, c.bottom, true);
        f->color_range = c.range;
        const std::string at = Name(c.from);
        ASSERT_TRUE(converter.Convert(f)) << at;
        EXPECT_EQ(f->format, c.to) << at;
        for (int i = 0; i < av_pix_fmt_count_planes(AVPixelFormat(f->format)); ++i) EXPECT_GT(f->linesize[i], 0) << at;
        for (size_t k = 0; k < c.outTop.size(); ++k) {
            const std::pair<int, int> upper = Span(f, int(k), UPPER), lower = Span(f, int(k), LOWER);
            EXPECT_GE(upper.first, c.outTop[k] - c.tolerance) << at << " component " << k << " above";
            EXPECT_LE(upper.second, c.outTop[k] + c.tolerance) << at << " component " << k << " above";
            EXPECT_GE(lower.first, c.outBottom[k] - c.tolerance) << at << " component " << k << " below";
            EXPECT_LE(lower.second, c.outBottom[k] + c.tolerance) << at << " component " << k << " below";
        }
        av_frame_free(&f);
    }
}

}  // namespace
