#include "testsignal/decode/picture_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "cardapi/fourcc.h"
#include "testsignal/decode/pixel_formats.h"

namespace {

// Line alignment of the converted pictures.
constexpr int kAlign = 32;

// The image library's Y'CbCr matrix for a picture of this size.
int MatrixFor(int width, int height) { return width > 720 || height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601; }

// Whether a plane's lines run bottom-up (a negative line size, as FFmpeg hands out Windows
// bitmaps), which the image library cannot describe.
bool RunsBottomUp(const AVFrame* frame) {
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->data[i]; ++i)
        if (frame->linesize[i] < 0) return true;
    return false;
}

}  // namespace

CPictureConverter::CPictureConverter()
    : m_pSws(nullptr), m_pPool(nullptr), m_pOut(nullptr), m_nFormat(AV_PIX_FMT_NONE), m_nWidth(0), m_nHeight(0),
      m_bFull(false) {}

CPictureConverter::~CPictureConverter() {
    Reset();
    av_frame_free(&m_pOut);
}

void CPictureConverter::Reset() {
    sws_freeContext(m_pSws);
    m_pSws = nullptr;
    av_buffer_pool_uninit(&m_pPool);
    m_nFormat = AV_PIX_FMT_NONE;
    m_nWidth = m_nHeight = 0;
}

// The pool of converted pictures, and the scaling context unless the pass is a copy of the
// lines in their own format.
bool CPictureConverter::Prepare(const AVFrame* frame, int target, bool full, bool copy) {
    if (m_pPool && frame->format == m_nFormat && frame->width == m_nWidth && frame->height == m_nHeight &&
        full == m_bFull && copy == !m_pSws)
        return true;
    Reset();
    const int bytes = av_image_get_buffer_size(AVPixelFormat(target), frame->width, frame->height, kAlign);
    if (bytes > 0) m_pPool = av_buffer_pool_init(size_t(bytes), nullptr);
    if (!m_pPool || (!copy && !MakeScaler(frame, target, full))) {
        Reset();
        return false;
    }
    m_nFormat = frame->format;
    m_nWidth = frame->width;
    m_nHeight = frame->height;
    m_bFull = full;
    return true;
}

// Y'CbCr becomes limited range in the same pass (a full-range format is read as its twin);
// RGB becomes limited-range Y'CbCr in the image library's matrix. The ranges are set before
// the context is made: for one format on both sides libswscale otherwise picks a plain copy,
// which a later range never undoes.
bool CPictureConverter::MakeScaler(const AVFrame* frame, int target, bool full) {
    m_pSws = sws_alloc_context();
    const struct {
        const char* name;
        int64_t value;
    } options[] = {{"srcw", frame->width}, {"srch", frame->height}, {"src_format", LimitedRangeTwin(frame->format)},
                   {"dstw", frame->width}, {"dsth", frame->height}, {"dst_format", target},
                   {"src_range", full},    {"dst_range", 0},        {"sws_flags", SWS_BICUBIC}};
    bool made = m_pSws != nullptr;
    for (const auto& o : options) made = made && av_opt_set_int(m_pSws, o.name, o.value, 0) >= 0;
    if (!made || sws_init_context(m_pSws, nullptr, nullptr) < 0) return false;
    if (!IsRgbFormat(target)) {
        const int* matrix = sws_getCoefficients(MatrixFor(frame->width, frame->height));
        sws_setColorspaceDetails(m_pSws, matrix, full, matrix, 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

bool CPictureConverter::Convert(AVFrame* frame) {
    PICTURE_FORMAT to = DecodedPictureFormat(frame->format);
    if (to.fourcc == FOURCC_NONE) return false;
    const bool full = IsFullRangePicture(frame->format, frame->color_range);
    // A full-range Y'CbCr picture with a FOURCC becomes its limited-range twin. Grey is not
    // converted: libswscale holds every grey format to be full range on either side.
    if (to.convertTo == AV_PIX_FMT_NONE && full && !IsGreyFormat(frame->format))
        to.convertTo = LimitedRangeTwin(frame->format);
    // Lines stored bottom-up come out top-down from the same pass; with nothing else to change
    // it copies them in the frame's own format (libswscale's own copy of one format to itself
    // leaves out the chroma of NV12, NV21 and P010).
    const bool copy = to.convertTo == AV_PIX_FMT_NONE && RunsBottomUp(frame);
    if (to.convertTo == AV_PIX_FMT_NONE && !copy) return true;
    const int target = copy ? frame->format : to.convertTo;
    if (!m_pOut && !(m_pOut = av_frame_alloc())) return false;
    if (!Prepare(frame, target, full, copy)) return false;
    AVFrame* out = m_pOut;
    out->buf[0] = av_buffer_pool_get(m_pPool);
    if (!out->buf[0] || av_frame_copy_props(out, frame) < 0) {
        av_frame_unref(out);
        return false;
    }
    out->format = target;
    out->width = frame->width;
    out->height = frame->height;
    av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, AVPixelFormat(target), out->width, out->height,
                         kAlign);
    out->extended_data = out->data;
    if (copy) {
        av_image_copy(out->data, out->linesize, const_cast<const uint8_t**>(frame->data), frame->linesize,
                      AVPixelFormat(target), out->width, out->height);
    } else {
        sws_scale(m_pSws, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
        if (!IsRgbFormat(target)) out->color_range = AVCOL_RANGE_MPEG;
    }
    av_frame_unref(frame);
    av_frame_move_ref(frame, out);
    return true;
}
