/*
 * Opens a media file, picks its video stream and hands out that stream's packets in the form a
 * decoder wants. OpenStream decides how packets are prepared: H.264 and HEVC from MP4-style
 * containers go through an Annex-B filter, and MPEG-4 gets its configuration put before the first
 * key packet. ReadPacket applies this and returns pointers into packets or a buffer the demuxer
 * owns, which PacketBuffer and PacketFlags then refer to. Seek and Rewind move the file position
 * and leave resetting the decoder to the caller.
 */
#include "testsignal/decode/ff_demuxer.h"

#include <cmath>
#include <cstring>

#include "testsignal/decode/clip_types.h"
#include "testsignal/decode/ff_media.h"

// Tries a whole rate, then n/1001, then the closest fraction. For example 12.5 fails the first two
// tests and becomes 25/2.
void FpsToRational(double fps, uint16_t* num, uint16_t* den) {
    if (!num || !den) return;
    if (!std::isfinite(fps) || fps <= 0 || fps > 65535) {
        *num = 25, *den = 1;
        return;
    }
    const double n = std::floor(fps + 0.5);
    if (std::fabs(n - fps) < 0.0001 && n >= 1 && n <= 65535) {
        *num = uint16_t(n), *den = 1;
        return;
    }
    // For 29.97, 29.97 * 1.001 rounds to 30, so m is 30000; 29.97 * 1001 is 29999.97, within 10 of
    // it, and the result is 30000/1001. A rate near 119.88 would need 120000, which does not fit
    // 16 bits, and goes on to the general fraction.
    const double m = std::floor(fps * 1.001 + 0.5) * 1000;
    if (std::fabs(m - fps * 1001) < 10 && m >= 1 && m <= 65535) {
        *num = uint16_t(m), *den = 1001;
        return;
    }
    const AVRational q = av_d2q(fps, 65535);
    if (q.num < 1 || q.den < 1 || q.num > 65535 || q.den > 65535) {
        *num = 25, *den = 1;
        return;
    }
    *num = uint16_t(q.num), *den = uint16_t(q.den);
}

namespace {

// Containers whose H.264 and HEVC are stored without start codes, by FFmpeg's long name.
const char* const kMp4StyleContainers[] = {"QuickTime / MOV", "FLV (Flash Video)", "Matroska / WebM"};

// Compares the whole long name, so a container whose name differs in any character counts as not
// MP4-style and gets neither filter nor configuration.
bool IsMp4Style(const AVInputFormat* f) {
    if (!f || !f->long_name) return false;
    for (const char* name : kMp4StyleContainers)
        if (std::strcmp(f->long_name, name) == 0) return true;
    return false;
}

}  // namespace

CFF_Demuxer::CFF_Demuxer()
    : m_pFormat(nullptr), m_pBsf(nullptr), m_pPrepend(nullptr), m_bPrependConfig(false),
      m_nStream(-1), m_pStream(nullptr), m_pkt(nullptr), m_pktFiltered(nullptr), m_nWidth(0), m_nHeight(0) {}

CFF_Demuxer::~CFF_Demuxer() { Close(); }

AVFormatContext* CFF_Demuxer::OpenInput(const wchar_t* path) {
    avformat_network_init();
    return OpenMediaFile(path, false);
}

// If the file cannot be opened, a file opened earlier stays open, since Close is called only in
// OpenStream.
int CFF_Demuxer::Open(const wchar_t* path, int streamIndex) {
    AVFormatContext* fmt = OpenInput(path);
    if (!fmt) return CLIP_E_FAIL;
    return OpenStream(fmt, streamIndex);
}

int CFF_Demuxer::OpenStream(AVFormatContext* context, int streamIndex) {
    if (!context) return CLIP_E_FAIL;
    // Closes the previous file before the new context is stored; from then on Close also frees the
    // new context on the error paths.
    Close();
    m_pFormat = context;
    avformat_find_stream_info(m_pFormat, nullptr);
    const int index = ChooseStream(m_pFormat, streamIndex, AVMEDIA_TYPE_VIDEO);
    m_pkt = av_packet_alloc();
    m_pktFiltered = av_packet_alloc();
    // Close resets the members, so the result is taken from the local index, which holds
    // ChooseStream's error code when negative.
    if (index < 0 || !m_pkt || !m_pktFiltered) {
        Close();
        return index < 0 ? index : CLIP_E_FAIL;
    }
    m_nStream = index;
    m_pStream = m_pFormat->streams[index];
    const AVCodecParameters* par = m_pStream->codecpar;
    m_nWidth = par->width;
    m_nHeight = par->height;
    if (IsMp4Style(m_pFormat->iformat)) {
        const char* filter = par->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                             : par->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                                 : nullptr;
        // A filter that this FFmpeg build does not have is an error, unlike one that exists but
        // fails to set up in MakeFilter.
        if (filter && !av_bsf_get_by_name(filter)) {
            Close();
            return CLIP_E_OPEN_DECODER;
        }
        if (filter) MakeFilter(filter);
        // MPEG-4 in these containers keeps its configuration in the extradata; ReadPacket puts it
        // in front of the first key packet.
        m_bPrependConfig = par->codec_id == AV_CODEC_ID_MPEG4 && par->extradata_size > 0 && par->extradata;
    }
    RepairStartTimes(m_pFormat, m_pStream);
    return CLIP_OK;
}

// A filter that cannot be set up is left out: the decoder takes the stored form as well.
void CFF_Demuxer::MakeFilter(const char* name) {
    if (av_bsf_alloc(av_bsf_get_by_name(name), &m_pBsf) < 0) {
        m_pBsf = nullptr;
        return;
    }
    if (avcodec_parameters_copy(m_pBsf->par_in, m_pStream->codecpar) < 0 || av_bsf_init(m_pBsf) < 0)
        av_bsf_free(&m_pBsf);
}

void CFF_Demuxer::FreeFilter() { av_bsf_free(&m_pBsf); }

void CFF_Demuxer::HandOut(const AVPacket* pkt, const uint8_t** data, int* size, int64_t* pts, int64_t* dts) const {
    *data = pkt->data;
    *size = pkt->size;
    if (pts) *pts = pkt->pts;
    if (dts) *dts = pkt->dts;
}

// One packet through the filter; false when the filter gives none for it.
bool CFF_Demuxer::Filter() {
    // av_bsf_send_packet takes over the reference in m_pkt, so after a successful send the data
    // lives in m_pktFiltered alone.
    av_packet_unref(m_pktFiltered);
    if (av_bsf_send_packet(m_pBsf, m_pkt) < 0) return false;
    return av_bsf_receive_packet(m_pBsf, m_pktFiltered) == 0 && m_pktFiltered->size > 0;
}

// Skips packets of other streams and those the filter gives nothing for. Any read failure ends it
// with false and a size of 0. The pointers handed out are not copies: the next call unreferences
// the packets behind them.
bool CFF_Demuxer::ReadPacket(const uint8_t** data, int* size, int64_t* pts, int64_t* dts) {
    if (!m_pFormat || !data || !size) return false;
    *size = 0;
    for (;;) {
        av_packet_unref(m_pkt);
        if (av_read_frame(m_pFormat, m_pkt) < 0) return false;
        if (m_pkt->stream_index != m_nStream) continue;
        if (!m_pBsf) break;
        if (!Filter()) continue;
        HandOut(m_pktFiltered, data, size, pts, dts);
        return true;
    }
    const bool key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
    // m_pPrepend doubles as the mark that the configuration has been sent: it stays set until
    // Close, so later key packets, also after a seek, go out unchanged.
    if (m_bPrependConfig && !m_pPrepend && key) {
        const int config = m_pStream->codecpar->extradata_size;
        // Keeps the sum of configuration, packet and padding within an int. If it would not fit,
        // or the allocation fails, the packet goes out without the configuration.
        if (m_pkt->size <= INT32_MAX - config - AV_INPUT_BUFFER_PADDING_SIZE) {
            const int total = config + m_pkt->size;
            m_pPrepend = static_cast<uint8_t*>(av_malloc(size_t(total) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_pPrepend) {
                std::memcpy(m_pPrepend, m_pStream->codecpar->extradata, size_t(config));
                std::memcpy(m_pPrepend + config, m_pkt->data, size_t(m_pkt->size));
                // FFmpeg's parsers may read past the end of the data, so the padding must be there
                // and zeroed.
                std::memset(m_pPrepend + total, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                HandOut(m_pkt, data, size, pts, dts);
                *data = m_pPrepend;
                *size = total;
                return true;
            }
        }
    }
    HandOut(m_pkt, data, size, pts, dts);
    return true;
}

// Data handed out from m_pPrepend matches neither packet and gives NULL, so the caller has to copy
// it.
AVBufferRef* CFF_Demuxer::PacketBuffer(const uint8_t* data) const {
    for (const AVPacket* p : {m_pktFiltered, m_pkt})
        if (p && p->buf && data && p->data == data) return p->buf;
    return nullptr;
}

// The filter decides which packet was handed out last. A prepended packet takes its flags from
// m_pkt, where they came from.
int CFF_Demuxer::PacketFlags() const {
    const AVPacket* p = m_pBsf ? m_pktFiltered : m_pkt;
    return p ? p->flags & (AV_PKT_FLAG_KEY | AV_PKT_FLAG_DISCARD) : 0;
}

void CFF_Demuxer::Seek(int64_t position90k) {
    if (!m_pFormat) return;
    const AVRational tb = m_pStream->time_base;
    int64_t target = Time90kToStream(position90k, tb, FileStartUs(m_pFormat));
    const int64_t start = m_pStream->start_time, duration = KnownDuration(m_pStream->duration);
    if (start >= target) {
        target = 0;
    } else if (duration > 0 && target >= start + duration) {
        // A position at or past the end goes to 43200 ticks, or 0.48 s, before it, so that there
        // is still something to read. With a time base of 1/12800 that is 6144 stream ticks.
        target = start + duration - av_rescale_q(43200, AVRational{1, int(kTicksPerSecond)}, tb);
        if (target < start) target = start;
    }
    av_seek_frame(m_pFormat, m_nStream, target, AVSEEK_FLAG_BACKWARD);
}

void CFF_Demuxer::Rewind() {
    if (!m_pFormat) return;
    // A stream without timestamps (a raw elementary stream) goes back by bytes.
    if (av_seek_frame(m_pFormat, m_nStream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_pFormat, -1, 0, AVSEEK_FLAG_BYTE);
}

// An unknown rate stays 0, which FpsToRational turns into 25/1.
void CFF_Demuxer::GetFrameRate(FrameRate_t* rate) const {
    if (!rate) return;
    double fps = 0;
    if (m_pFormat) {
        const AVRational r = av_guess_frame_rate(m_pFormat, m_pStream, nullptr);
        if (r.num > 0 && r.den > 0) fps = av_q2d(r);
    }
    FpsToRational(fps, &rate->num, &rate->den);
}

void CFF_Demuxer::CompleteDuration() {
    if (m_pFormat) CompleteStreamDuration(m_pFormat, m_pStream);
}

int CFF_Demuxer::GetCodecId() const { return m_pStream ? int(m_pStream->codecpar->codec_id) : 0; }

void CFF_Demuxer::SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
}

// Without a context there is nothing to free, because the packets, filter and buffer are made only
// after m_pFormat is set. Width and height keep their last values.
void CFF_Demuxer::Close() {
    if (!m_pFormat) return;
    av_packet_free(&m_pkt);
    av_packet_free(&m_pktFiltered);
    av_bsf_free(&m_pBsf);
    avformat_close_input(&m_pFormat);
    av_freep(&m_pPrepend);
    m_bPrependConfig = false;
    m_nStream = -1;
    m_pStream = nullptr;
}
