#include "testsignal/decode/ff_video_item.h"

#include <cstdio>
#include <new>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/decode/ff_media.h"
#include "testsignal/decode/pixel_formats.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kKindQsv = 1, kKindCuvid = 16, kKindSoftware = 256;
constexpr int64_t kNoPicture = -1, kEnded = -100;
// Packets one DecodeNext reads before it gives the stream up.
constexpr int kMaxPacketsPerPicture = 201;
constexpr int64_t kSeekBackStep = 43200;   // 0.48 s
constexpr int64_t kSeekBackLimit = 900000; // 10 s
constexpr AVRational kVc1CuvidTimeBase = {1, 10000000};

// 90 kHz ticks of one frame at `rate`; a rate without both fields counts as 25/1.
int64_t TicksPerFrame(const FrameRate_t& rate) {
    if (rate.num == 0 || rate.den == 0) return kTicksPerSecond / 25;
    return av_rescale(kTicksPerSecond, rate.den, rate.num);
}

int FieldOrder(const AVFrame* f) {
    if (!f->interlaced_frame) return MEDIASAMPLE_PROGRESSIVE;
    return f->top_field_first ? MEDIASAMPLE_TOP_FIELD_FIRST : MEDIASAMPLE_BOTTOM_FIELD_FIRST;
}

// Describes the frame's planes in a record, with the range the file had; false for a frame
// whose format has no FOURCC or that the image library cannot describe.
bool Wrap(const AVFrame* f, bool fullRange, MediaSample* s) {
    const uint32_t fourcc = AVPixelFormatToFourCC(f->format);
    if (fourcc == FOURCC_NONE) return false;
    uint8_t* planes[PICTURO_PLANES];
    int32_t strides[PICTURO_PLANES];
    for (int i = 0; i < PICTURO_PLANES; ++i) {
        planes[i] = f->data[i];
        strides[i] = f->linesize[i];
    }
    if (YTMedia_Video_InitSampleData_plannar(s, fourcc, 0, f->width, f->height, planes, strides) != PICTURO_OK)
        return false;
    s->full_range = fullRange ? 1 : 0;
    return true;
}

// The debugger lines of the decoder's open, each with the file's URL and a name.
const char kUsingLine[] = "[%s] \xE8\xA7\xA3\xE7\xA0\x81\xE4\xBD\xBF\xE7\x94\xA8 %s   \n";
const char kNoDecoderLine[] = "[%s] no decoder for the codec %s\n";
const char kNoPictureLine[] = "[%s] the decoder %s gives no picture\n";
const char kPixelFormatLine[] = "[%s] pictures in the pixel format %s cannot be converted\n";

void DebugLine(const char* format, const char* url, const char* name) {
    char line[1200];
    std::snprintf(line, sizeof line, format, url ? url : "", name ? name : "?");
    wchar_t wide[1200];
    if (MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, 1200) > 0) OutputDebugStringW(wide);
}

}  // namespace

CFF_VideoItemBase::CFF_VideoItemBase()
    : m_pDemuxer(nullptr), m_nDecoderKind(kKindSoftware), m_nDecodeState(0),
      m_pPrev(new (std::nothrow) MediaSample), m_pCur(new (std::nothrow) MediaSample), m_nFourCC(FOURCC_NONE),
      m_nPosition(0), m_nStep(kTicksPerSecond / 25), m_nNextPts(0), m_nFrameDuration(0) {
    m_frOutput.Set(0, 1);
    for (MediaSample* r : {m_pPrev, m_pCur})
        if (r) r->pts_start = kNoPicture;
}

CFF_VideoItemBase::~CFF_VideoItemBase() {
    delete m_pPrev;
    delete m_pCur;
}

int64_t CFF_VideoItemBase::GetDuration() { return m_pDemuxer ? FileDuration90k(m_pDemuxer->Format()) : 0; }

int CFF_VideoItemBase::GetVideoFormat(BITMAPINFOHEADER* out, FrameRate_t* nativeRate) {
    if (out) {
        ZeroMemory(out, sizeof *out);
        out->biSize = sizeof *out;
        out->biWidth = m_pDemuxer ? m_pDemuxer->Width() : 0;
        out->biHeight = m_pDemuxer ? m_pDemuxer->Height() : 0;
        out->biPlanes = 1;
        out->biCompression = m_nFourCC;
    }
    if (nativeRate) *nativeRate = m_frNative;
    return CLIP_OK;
}

int CFF_VideoItemBase::SetFrameRate(const FrameRate_t* rate) {
    if (rate) m_frOutput = *rate;
    return CLIP_OK;
}

int CFF_VideoItemBase::GetFrame(MediaSample* sample) {
    if (!sample || !m_pPrev || !m_pCur || !m_pDemuxer) return CLIP_E_FAIL;
    const int64_t a = sample->pts_start, s = m_nStep;
    m_nPosition = a;
    // The picture whose own span holds the wanted time; in a gap between two spans the
    // nearer one (a tie goes to the older).
    const MediaSample* pick = nullptr;
    while (!pick) {
        const int64_t b = m_pPrev->pts_start, c = m_pCur->pts_start;
        if (b == kEnded && c == kNoPicture) return CLIP_E_FAIL;
        if (b != kNoPicture && c != kNoPicture) {
            const int64_t bEnd = m_pPrev->pts_end, cEnd = m_pCur->pts_end;
            if (b == kEnded)
                pick = m_pCur;
            else if (a < bEnd)
                pick = m_pPrev;
            else if (a < c)
                pick = c - a >= a - bEnd ? m_pPrev : m_pCur;
            else if (a < cEnd)
                pick = m_pCur;
        }
        if (!pick && !DecodeNext()) m_pPrev->pts_start = kEnded;
    }
    *sample = *pick;
    sample->pts_start = a;
    sample->pts_end = a + s;
    sample->frame_ref = nullptr;
    m_nPosition = a + s;
    return CLIP_OK;
}

int CFF_VideoItemBase::Seek(int64_t target) {
    if (!m_pDemuxer) return CLIP_E_FAIL;
    m_nPosition = target;
    int64_t p = target;
    for (;;) {
        m_pDemuxer->Seek(p);
        Flush();
        if (DecodeNext()) break;
        if (p <= 0 || target - p > kSeekBackLimit) return CLIP_E_FAIL;
        p = p - kSeekBackStep > 0 ? p - kSeekBackStep : 0;
    }
    if (p <= 0) return CLIP_OK;
    // A seek that lands inside a group of pictures (MPEG-TS seeks to a packet, not to a
    // keyframe) gives the next group's first picture, so a step back that gives the same one may
    // still lie in the group; the steps go on to the start or the limit.
    int64_t q = target;
    while (m_pCur->pts_start > target && q > 0 && target - q < kSeekBackLimit) {
        q = q - kSeekBackStep > 0 ? q - kSeekBackStep : 0;
        m_pDemuxer->Seek(q);
        Flush();
        if (!DecodeNext()) return CLIP_E_FAIL;
    }
    return CLIP_OK;
}

CFF_VideoItem::CFF_VideoItem() : m_pCodec(nullptr) {}

CFF_VideoItem::~CFF_VideoItem() { Close(); }

int CFF_VideoItem::Release() {
    delete this;
    return 0;
}

int CFF_VideoItem::Open(const wchar_t* path, int streamIndex) {
    CFF_Demuxer* d = new (std::nothrow) CFF_Demuxer;
    if (!d) return CLIP_E_FAIL;
    if (d->Open(path, streamIndex) != CLIP_OK || OpenWithDemuxer(d) != CLIP_OK) {
        delete d;
        return CLIP_E_FAIL;
    }
    return CLIP_OK;
}

int CFF_VideoItem::OpenWithDemuxer(CFF_Demuxer* d) { return OpenDecoder(d, kKindSoftware); }

int CFF_VideoItem::Close() {
    Stop();
    avcodec_free_context(&m_pCodec);
    m_feed.Reset();
    m_converter.Reset();
    delete m_pDemuxer;
    m_pDemuxer = nullptr;
    return CLIP_OK;
}

int CFF_VideoItem::OpenDecoder(CFF_Demuxer* d, int kind) {
    Close();
    if (!d || !d->Stream() || !m_pPrev || !m_pCur) return CLIP_E_FAIL;
    const bool hardware = kind == kKindQsv || kind == kKindCuvid;
    const AVCodec* codec = nullptr;
    const char* hardwareName = nullptr;
    if (hardware) {
        hardwareName = HardwareDecoderName(d->GetCodecId(), kind);
        if (!hardwareName) return CLIP_E_FAIL;
        codec = avcodec_find_decoder_by_name(hardwareName);
    } else {
        codec = avcodec_find_decoder(AVCodecID(d->GetCodecId()));
    }
    if (!codec) {
        if (!hardware) DebugLine(kNoDecoderLine, d->Format()->url, avcodec_get_name(AVCodecID(d->GetCodecId())));
        return CLIP_E_NO_DECODER;
    }
    m_pCodec = avcodec_alloc_context3(codec);
    if (!m_pCodec || !m_feed.Init() || avcodec_parameters_to_context(m_pCodec, d->Stream()->codecpar) < 0) {
        Close();
        return CLIP_E_OPEN_DECODER;
    }
    if (m_pCodec->pix_fmt == AV_PIX_FMT_NONE) m_pCodec->pix_fmt = AV_PIX_FMT_YUV420P;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(m_pCodec, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        Close();
        return CLIP_E_OPEN_DECODER;
    }
    // The decoder takes the packets in their stored form.
    d->FreeFilter();
    const bool sized = m_pCodec->width > 0 && m_pCodec->height > 0;
    int format = AV_PIX_FMT_NONE;
    if (!ProbeFirstPicture(d, &format)) {
        DebugLine(kNoPictureLine, d->Format()->url, codec->name);
        Close();
        return sized ? CLIP_E_NO_PICTURE : CLIP_E_PROBE_SIZE;
    }
    m_nFourCC = DecodedPictureFormat(format).fourcc;
    if (m_nFourCC == FOURCC_NONE) {
        DebugLine(kPixelFormatLine, d->Format()->url, av_get_pix_fmt_name(AVPixelFormat(format)));
        Close();
        return CLIP_E_PIXEL_FORMAT;
    }
    DebugLine(kUsingLine, d->Format()->url, hardware ? hardwareName : "ffmpeg");
    d->GetFrameRate(&m_frNative);
    m_frOutput = m_frNative;
    const bool vc1Cuvid = kind == kKindCuvid && d->GetCodecId() == AV_CODEC_ID_VC1;
    const AVRational tb = vc1Cuvid ? kVc1CuvidTimeBase : d->Stream()->time_base;
    m_nFrameDuration = av_rescale_q(1, AVRational{m_frNative.den, m_frNative.num}, tb);
    m_pDemuxer = d;
    m_nDecoderKind = kind;
    m_nDecodeState = 0;
    return CLIP_OK;
}

int CFF_VideoItem::ReadInto(AVPacket* p, int* packets, int limit) {
    if (*packets >= limit) return CDecoderFeed::INPUT_STOP;
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t pts = 0, dts = 0;
    if (!m_pDemuxer->ReadPacket(&data, &size, &pts, &dts)) return CDecoderFeed::INPUT_END;
    p->data = const_cast<uint8_t*>(data);
    p->size = size;
    // A reference to the demuxer's buffer spares the decoder a copy of the data (and, for large
    // pictures, the page faults of a fresh allocation every packet).
    if (AVBufferRef* buf = m_pDemuxer->PacketBuffer(data)) p->buf = av_buffer_ref(buf);
    p->pts = pts;
    p->dts = dts;
    // A decoder whose pictures may build on the one before reads that from the key flag (PNG adds
    // a packet without it to the previous picture); it decodes a packet marked discard (one that
    // an MP4 edit list puts before the clip's start) as a reference and shows nothing of it.
    p->flags = m_pDemuxer->PacketFlags();
    ++*packets;
    return CDecoderFeed::INPUT_PACKET;
}

bool CFF_VideoItem::ProbeFirstPicture(CFF_Demuxer* d, int* format) {
    AVFrame* f = av_frame_alloc();
    if (!f) return false;
    m_pDemuxer = d;  // lent for the reads; owned only once the open succeeds
    const bool sized = m_pCodec->width > 0 && m_pCodec->height > 0;
    int packets = 0, errors = 0;
    bool found = false;
    auto read = [&](AVPacket* p) { return ReadInto(p, &packets, kMaxPacketsPerPicture); };
    while (!found && errors <= kMaxPacketsPerPicture) {
        const int r = m_feed.Receive(m_pCodec, f, read);
        if (r == AVERROR_EOF || r == AVERROR(EAGAIN)) break;
        if (r != 0) {
            ++errors;
            continue;
        }
        found = !(f->flags & AV_FRAME_FLAG_CORRUPT) && f->width > 0 && f->height > 0;
        if (found) *format = f->format;
        if (found && !sized) {
            d->Stream()->codecpar->width = m_pCodec->width = f->width;
            d->Stream()->codecpar->height = m_pCodec->height = f->height;
            d->SetSize(f->width, f->height);
        }
        av_frame_unref(f);
    }
    m_pDemuxer = nullptr;
    av_frame_free(&f);
    m_feed.Reset();
    d->Rewind();
    avcodec_flush_buffers(m_pCodec);
    return found;
}

int CFF_VideoItem::Start() {
    Stop();
    m_nPosition = 0;
    m_nDecodeState = 0;
    m_nStep = TicksPerFrame(m_frOutput);
    for (int i = 0; i < 3; ++i) {
        AVFrame* f = av_frame_alloc();
        if (!f) return CLIP_E_FAIL;
        m_vecFramePool.push_back(f);
    }
    if (m_pDemuxer) m_nNextPts = m_pDemuxer->Stream()->start_time;
    return CLIP_OK;
}

int CFF_VideoItem::Stop() {
    Flush();
    for (AVFrame*& f : m_vecFramePool) av_frame_free(&f);
    m_vecFramePool.clear();
    return CLIP_OK;
}

void CFF_VideoItem::GiveBack(MediaSample* record) {
    if (record && record->frame_ref) {
        AVFrame* f = static_cast<AVFrame*>(record->frame_ref);
        av_frame_unref(f);
        m_vecFramePool.push_back(f);
    }
    if (record) {
        record->Init();
        record->pts_start = kNoPicture;
    }
}

void CFF_VideoItem::Flush() {
    GiveBack(m_pPrev);
    GiveBack(m_pCur);
    // A context whose decoder refused to open has nothing to flush (and no internals to do it with).
    if (m_pCodec && avcodec_is_open(m_pCodec)) avcodec_flush_buffers(m_pCodec);
    m_feed.Reset();
    m_nDecodeState = 0;
}

AVRational CFF_VideoItem::TimeBase() const {
    if (m_nDecoderKind == kKindCuvid && m_pDemuxer->GetCodecId() == AV_CODEC_ID_VC1) return kVc1CuvidTimeBase;
    return m_pDemuxer->Stream()->time_base;
}

bool CFF_VideoItem::PictureTime(const AVFrame* f, int64_t* t) {
    const int64_t pts = FrameTimestamp(f, m_nNextPts);
    m_nNextPts = pts + m_nFrameDuration;
    *t = StreamTo90k(pts, TimeBase(), FileStartUs(m_pDemuxer->Format()));
    return *t + TicksPerFrame(m_frNative) > 0;
}

int CFF_VideoItem::DecodeNext() {
    if (m_nDecodeState == 2 || !m_pCodec || !m_pDemuxer || m_vecFramePool.empty()) return 0;
    AVFrame* f = m_vecFramePool.back();
    MediaSample wrapped;
    int packets = 0, errors = 0;
    int64_t t = 0;
    bool got = false;
    while (!got && m_nDecodeState != 2) {
        const int r =
            m_feed.Receive(m_pCodec, f, [&](AVPacket* p) { return ReadInto(p, &packets, kMaxPacketsPerPicture); });
        if (r == 0) {
            const bool full = IsFullRangePicture(f->format, f->color_range);
            const bool bad = (f->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            const bool beforeStart = !bad && !PictureTime(f, &t);
            got = !bad && !beforeStart && m_converter.Convert(f) && Wrap(f, full, &wrapped);
            if (!got) av_frame_unref(f);
            // A bad frame while draining ends the stream.
            if (!got && !beforeStart && m_feed.Draining()) m_nDecodeState = 2;
        } else if (r == AVERROR_EOF || r == AVERROR(EAGAIN) || ++errors > kMaxPacketsPerPicture) {
            m_nDecodeState = 2;
        }
        if (m_nDecodeState == 0 && m_feed.Draining()) m_nDecodeState = 1;
    }
    if (!got) return 0;
    m_vecFramePool.pop_back();

    MediaSample* older = m_pPrev;
    m_pPrev = m_pCur;
    m_pCur = older;
    GiveBack(m_pCur);
    *m_pCur = wrapped;
    m_pCur->frame_ref = f;
    m_pCur->pts_start = t > 0 ? t : 0;  // one that began before the clip shows from its start
    m_pCur->pts_end = t + TicksPerFrame(m_frNative);
    m_pCur->field_order = FieldOrder(f);
    return 1;
}
