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

// Y'CbCr becomes limited range in the same pass (a full-range format is read as its twin);
// RGB becomes limited-range Y'CbCr in the image library's matrix. The ranges are set before
// the context is made: for one format on both sides libswscale otherwise picks a plain copy,
// which a later range never undoes.
bool CPictureConverter::Prepare(const AVFrame* frame, int target, bool full) {
    if (m_pSws && frame->format == m_nFormat && frame->width == m_nWidth && frame->height == m_nHeight &&
        full == m_bFull)
        return true;
    Reset();
    m_pSws = sws_alloc_context();
    const int bytes = av_image_get_buffer_size(AVPixelFormat(target), frame->width, frame->height, kAlign);
    if (bytes > 0) m_pPool = av_buffer_pool_init(size_t(bytes), nullptr);
    const struct {
        const char* name;
        int64_t value;
    } options[] = {{"srcw", frame->width}, {"srch", frame->height}, {"src_format", LimitedRangeTwin(frame->format)},
                   {"dstw", frame->width}, {"dsth", frame->height}, {"dst_format", target},
                   {"src_range", full},    {"dst_range", 0},        {"sws_flags", SWS_BICUBIC}};
    bool made = m_pSws && m_pPool;
    for (const auto& o : options) made = made && av_opt_set_int(m_pSws, o.name, o.value, 0) >= 0;
    if (!made || sws_init_context(m_pSws, nullptr, nullptr) < 0) {
        Reset();
        return false;
    }
    if (!IsRgbFormat(target)) {
        const int* matrix = sws_getCoefficients(MatrixFor(frame->width, frame->height));
        sws_setColorspaceDetails(m_pSws, matrix, full, matrix, 0, 0, 1 << 16, 1 << 16);
    }
    m_nFormat = frame->format;
    m_nWidth = frame->width;
    m_nHeight = frame->height;
    m_bFull = full;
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
    if (to.convertTo == AV_PIX_FMT_NONE) return true;
    if (!m_pOut && !(m_pOut = av_frame_alloc())) return false;
    if (!Prepare(frame, to.convertTo, full)) return false;
    AVFrame* out = m_pOut;
    out->buf[0] = av_buffer_pool_get(m_pPool);
    if (!out->buf[0] || av_frame_copy_props(out, frame) < 0) {
        av_frame_unref(out);
        return false;
    }
    out->format = to.convertTo;
    out->width = frame->width;
    out->height = frame->height;
    av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, AVPixelFormat(to.convertTo), out->width,
                         out->height, kAlign);
    out->extended_data = out->data;
    sws_scale(m_pSws, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
    if (!IsRgbFormat(to.convertTo)) out->color_range = AVCOL_RANGE_MPEG;
    av_frame_unref(frame);
    av_frame_move_ref(frame, out);
    return true;
}
