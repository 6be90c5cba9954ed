// The library's exports: the converter object and the free functions on pictures.
#include <new>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "outside/picturo/picturo_convert.h"
#include "outside/picturo/picturo_draw.h"
#include "outside/picturo/picturo_format.h"
#include "outside/picturo/picturo_simd.h"

using namespace picturo;

namespace {

// `target`: the picture is written, so formats taken only as sources are refused.
int32_t PictureOf(const MediaSample* s, Picture* p, bool target) {
    if (!s) return PICTURO_E_ARG;
    const int32_t strides[4] = {s->strides[0], s->strides[1], s->strides[2], s->strides[3]};
    return (target ? MakeTarget : MakePicture)(p, s->planes, strides, s->fourcc, s->width, s->height);
}

// The source is checked before the destination, so when both are unusable the caller gets the
// source's error. ConvertPicture runs only when both passed, and a nonzero flip of whatever value
// counts as true.
int32_t ConvertSamples(const MediaSample* src, MediaSample* dst, uint8_t flip) {
    Picture in{}, out{};
    int32_t r = PictureOf(src, &in, false);
    if (r == PICTURO_OK) r = PictureOf(dst, &out, true);
    return r == PICTURO_OK ? ConvertPicture(in, out, flip != 0) : r;
}

// A rectangle given as left, right, top, bottom: inverted ones are refused, the rest is cut
// to the picture. Result: PICTURO_OK with *draw telling whether anything is left.
int32_t CheckRect(Rect* r, int32_t width, int32_t height, bool* draw) {
    // Only inverted edges are an error. A rectangle with left equal to right passes here, and
    // ClipRect then tells whether there is anything to draw.
    if (r->right < r->left || r->bottom < r->top) return PICTURO_E_SIZE;
    *draw = ClipRect(r, width, height);
    return PICTURO_OK;
}

// Blends over_w x over_h BGRA pixels, starting at (ox, oy) of the overlay, into the frame's
// rectangle; the part of the overlay beyond the rectangle or the frame is left out.
int32_t Blend(const uint8_t* over, int32_t over_stride, int32_t over_w, int32_t over_h, int32_t ox, int32_t oy,
              uint8_t* frame, int32_t frame_stride, int32_t frame_w, int32_t frame_h, Rect r) {
    if (!over || !frame) return PICTURO_E_ARG;
    // The size limits stand before the stride tests, so over_w * 4 and frame_w * 4 are computed
    // only for widths up to kMaxDimension. A stride shorter than a row of 4-byte pixels is
    // refused, which also rules out negative strides, and the starting point must lie inside the
    // overlay.
    if (over_w < 1 || over_h < 1 || frame_w < 1 || frame_h < 1 || over_w > kMaxDimension ||
        over_h > kMaxDimension || frame_w > kMaxDimension || frame_h > kMaxDimension || over_stride < over_w * 4 ||
        frame_stride < frame_w * 4 || ox < 0 || oy < 0 || ox >= over_w || oy >= over_h)
        return PICTURO_E_SIZE;
    // CheckRect cuts r in place, so the rectangle as given is kept to tell how much was cut off at
    // the left and top.
    const Rect asked = r;
    bool draw = false;
    const int32_t res = CheckRect(&r, frame_w, frame_h, &draw);
    if (res != PICTURO_OK || !draw) return res;
    // What was cut from the rectangle's left and top is skipped in the overlay too, so the visible
    // part stays where it belongs instead of sliding into the frame. With left = -10 and ox = 5,
    // clipping moves r.left to 0 and sx becomes 15.
    const int32_t sx = ox + (r.left - asked.left), sy = oy + (r.top - asked.top);
    // The skip can pass the overlay's end: with over_w = 12, an sx of 15 leaves no pixel. That is
    // success with nothing drawn, and returning here keeps w and h below positive.
    if (sx >= over_w || sy >= over_h) return PICTURO_OK;
    // The smaller of the clipped rectangle and the rest of the overlay wins; the overlay is not
    // stretched. With sx = 15, an overlay 100 wide has 85 pixels left, so a rectangle 200 wide
    // gets w = 85.
    const int32_t w = r.right - r.left < over_w - sx ? r.right - r.left : over_w - sx;
    const int32_t h = r.bottom - r.top < over_h - sy ? r.bottom - r.top : over_h - sy;
    BlendBgra(over + intptr_t(over_stride) * sy + 4 * intptr_t(sx), over_stride,
              frame + intptr_t(frame_stride) * r.top + 4 * intptr_t(r.left), frame_stride, w, h);
    return PICTURO_OK;
}

// Shared by the three colour-bar exports, which differ only in the kind they pass. Nothing is
// drawn unless MakeTarget accepts the destination.
int32_t BarsInto(uint8_t* const planes[PICTURO_PLANES], const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
             int32_t width, int32_t height, picturo::Bars kind) {
    Picture p{};
    const int32_t r = MakeTarget(&p, planes, strides, fourcc, width, height);
    if (r == PICTURO_OK) DrawBars(p, kind);
    return r;
}

int32_t Fill(uint8_t* const planes[PICTURO_PLANES], const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
             int32_t width, int32_t height, Rect rect, int red, int green, int blue, int alpha) {
    Picture p{};
    int32_t r = MakeTarget(&p, planes, strides, fourcc, width, height);
    bool draw = false;
    if (r == PICTURO_OK) r = CheckRect(&rect, width, height, &draw);
    if (r != PICTURO_OK || !draw) return r;
    // The matrix follows from the size of the whole picture, not of the rectangle, so a small
    // patch gets the same colour as a full fill of that picture. Codes 0 to 255 become 0 to 1, for
    // example 128 about 0.502.
    const Colour c = ColourFromRgb(red / 255.0, green / 255.0, blue / 255.0, MatrixFor(width, height));
    FillRect(p, rect, c, alpha);
    return PICTURO_OK;
}

// The object has no fields, so a call leaves nothing in it for the next one. Release deletes it at
// once without a reference count: it must come from new, be released once and not be used
// afterwards.
class CPicturo2 final : public IPicturo2 {
public:
    void Release() override { delete this; }

    // The unnamed arguments are ignored; only the two pictures and the flip reach ConvertPicture.
    int32_t ConvertPlanes(uint8_t* const src_planes[PICTURO_PLANES], const int32_t src_strides[PICTURO_PLANES],
                          uint32_t src_fourcc, int32_t src_width, int32_t src_height,
                          uint8_t* const dst_planes[PICTURO_PLANES], const int32_t dst_strides[PICTURO_PLANES],
                          uint32_t dst_fourcc, int32_t dst_width, int32_t dst_height, int32_t, uint8_t flip, int32_t,
                          int32_t) override {
        Picture in{}, out{};
        int32_t r = MakePicture(&in, src_planes, src_strides, src_fourcc, src_width, src_height);
        if (r == PICTURO_OK) r = MakeTarget(&out, dst_planes, dst_strides, dst_fourcc, dst_width, dst_height);
        return r == PICTURO_OK ? ConvertPicture(in, out, flip != 0) : r;
    }
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    // Here too the unnamed arguments have no effect, and ConvertSampleEx does exactly the same
    // work through ConvertSamples.
    int32_t ConvertSample(const MediaSample* src, MediaSample* dst, int32_t, uint8_t flag, int32_t,
                          int32_t) override {
        return ConvertSamples(src, dst, flag);
    }
    void Reserved6() override {}
    void Reserved7() override {}
    int32_t BlendSample(const MediaSample* overlay, MediaSample* dst, int32_t left, int32_t right, int32_t top,
                        int32_t bottom, int32_t) override {
        // Both pointers are tested here because the formats are read before Blend is called. Blend
        // itself is told no format and counts 4 bytes per pixel, hence the BGRA test.
        if (!overlay || !dst) return PICTURO_E_ARG;
        if (overlay->fourcc != FOURCC_BGRA || dst->fourcc != FOURCC_BGRA) return PICTURO_E_FORMAT;
        return Blend(overlay->planes[0], overlay->strides[0], overlay->width, overlay->height, 0, 0, dst->planes[0],
                     dst->strides[0], dst->width, dst->height, Rect{left, right, top, bottom});
    }
    void Reserved9() override {}
    int32_t ConvertSampleEx(const MediaSample* src, MediaSample* dst, int32_t, uint8_t flag, int32_t,
                            int32_t) override {
        return ConvertSamples(src, dst, flag);
    }
};

}  // namespace

extern "C" {

int32_t ZRAPI_CALL ImageFunc_GlobalInit() {
    SimdEnabled();
    return PICTURO_OK;
}

int32_t ZRAPI_CALL ImageFunc_GlobalUninit() { return PICTURO_OK; }

// With nothrow, running out of memory gives null instead of an exception leaving a C function. The
// caller owns the object and ends it with Release.
IPicturo2* ZRAPI_CALL Picturo2_CreateInstance() { return new (std::nothrow) CPicturo2; }

// Takes bare pointers without a format, so both pictures must already be BGRA. Unlike BlendSample,
// it lets the caller start at a chosen pixel of the overlay.
int32_t ZRAPI_CALL Picturo2_CG_AlphaBlend(const uint8_t* overlay, int32_t overlay_stride, int32_t overlay_width,
                                          int32_t overlay_height, int32_t overlay_x, int32_t overlay_y,
                                          uint8_t* frame, int32_t frame_stride, int32_t frame_width,
                                          int32_t frame_height, int32_t left, int32_t right, int32_t top,
                                          int32_t bottom) {
    return Blend(overlay, overlay_stride, overlay_width, overlay_height, overlay_x, overlay_y, frame, frame_stride,
                 frame_width, frame_height, Rect{left, right, top, bottom});
}

int32_t ZRAPI_CALL Picturo2_InitData(uint8_t* const planes[PICTURO_PLANES], const int32_t strides[PICTURO_PLANES],
                                     uint32_t fourcc, int32_t width, int32_t height, int32_t red, int32_t green,
                                     int32_t blue) {
    // Out-of-range colours are refused, not clamped, and with the same code as a bad size.
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return PICTURO_E_SIZE;
    return Fill(planes, strides, fourcc, width, height, Rect{0, width, 0, height}, red, green, blue, 255);
}

int32_t ZRAPI_CALL ImageFunc_PatternImage_Color(uint8_t* const planes[PICTURO_PLANES],
                                                const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                int32_t width, int32_t height, int32_t left, int32_t right,
                                                int32_t top, int32_t bottom, uint32_t colour, uint8_t alpha) {
    // Red sits in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255. The top byte of
    // colour is ignored, since opacity comes in alpha.
    return Fill(planes, strides, fourcc, width, height, Rect{left, right, top, bottom}, colour & 0xFF,
                (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alpha);
}

int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar(uint8_t* const planes[PICTURO_PLANES],
                                                   const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                   int32_t width, int32_t height) {
    return BarsInto(planes, strides, fourcc, width, height, picturo::Bars::Full);
}

int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_75(uint8_t* const planes[PICTURO_PLANES],
                                                      const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                      int32_t width, int32_t height) {
    return BarsInto(planes, strides, fourcc, width, height, picturo::Bars::Percent75);
}

int32_t ZRAPI_CALL ImageFunc_PatternImage_ColorBar_SMPTE(uint8_t* const planes[PICTURO_PLANES],
                                                         const int32_t strides[PICTURO_PLANES], uint32_t fourcc,
                                                         int32_t width, int32_t height) {
    return BarsInto(planes, strides, fourcc, width, height, picturo::Bars::Smpte);
}

int32_t ZRAPI_CALL ImageFunc_CopyImage_Rect(uint8_t* const src_planes[PICTURO_PLANES],
                                            const int32_t src_strides[PICTURO_PLANES], uint32_t src_fourcc,
                                            int32_t src_width, int32_t src_height, int32_t src_x, int32_t src_y,
                                            uint8_t* const dst_planes[PICTURO_PLANES],
                                            const int32_t dst_strides[PICTURO_PLANES], uint32_t dst_fourcc,
                                            int32_t dst_width, int32_t dst_height, int32_t dst_x, int32_t dst_y,
                                            int32_t copy_width, int32_t copy_height, uint8_t) {
    // Both whole pictures are checked before CopyRect gets the positions and the copy size. The
    // final, unnamed argument is not used.
    Picture in{}, out{};
    int32_t r = MakePicture(&in, src_planes, src_strides, src_fourcc, src_width, src_height);
    if (r == PICTURO_OK) r = MakeTarget(&out, dst_planes, dst_strides, dst_fourcc, dst_width, dst_height);
    return r == PICTURO_OK ? CopyRect(in, src_x, src_y, out, dst_x, dst_y, copy_width, copy_height) : r;
}

}  // extern "C"
