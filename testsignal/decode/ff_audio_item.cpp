/*
 * Decodes one audio stream into a one-second holding buffer and copies from it into caller
 * samples, timed by a clock that counts output samples. The order of calls is Open, optionally
 * SetOutputFormat, Start, then Seek and ReadSamples. DecodeNext pulls a frame through m_feed, and
 * TakeFrame stamps it in 90 kHz time and puts it into m_held, resampled when its format differs
 * from the output format. ReadSamples compares the held time with the clock, fills gaps with
 * silence and drops late samples until both are in step, then copies straight through. Seek moves
 * the clock and leaves the frame that covers the new position in m_held.
 */
#include "testsignal/decode/ff_audio_item.h"

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "cardapi/picturo.h"
#include "testsignal/decode/ff_media.h"

namespace {

constexpr int64_t kResyncDistance = 450000;  // 5 s
// Decoding errors in a row after which the stream counts as ended.
constexpr int kMaxErrors = 100;

// FFmpeg's channel-layout bits of a layout; the default layout's for the channel count when
// the order is unspecified (plain PCM in WAV or Matroska).
uint64_t LayoutMask(const AVChannelLayout& layout) {
    // Layouts of any other order take the default layout of their channel count. A count without a
    // standard layout gives 0, which MakeResampler later turns into a default layout again.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) return layout.u.mask;
    AVChannelLayout def;
    av_channel_layout_default(&def, layout.nb_channels);
    const uint64_t mask = def.order == AV_CHANNEL_ORDER_NATIVE ? def.u.mask : 0;
    av_channel_layout_uninit(&def);
    return mask;
}

// The channel mask counts too, so a frame with the same channel count but other speaker positions
// goes through the resampler instead of being copied.
bool SameFormat(const AUDIO_FORMAT& a, const AUDIO_FORMAT& b) {
    return a.channelMask == b.channelMask && a.channels == b.channels && a.sampleRate == b.sampleRate &&
           a.sampleFormat == b.sampleFormat;
}

AUDIO_FORMAT FormatOf(const AVFrame* f) {
    AUDIO_FORMAT a{};
    a.channels = f->ch_layout.nb_channels;
    a.sampleRate = f->sample_rate;
    a.sampleFormat = f->format;
    a.channelMask = LayoutMask(f->ch_layout);
    return a;
}

// Unsigned 8-bit samples rest at their midpoint 0x80; the signed and floating-point formats are
// silent at zero.
uint8_t SilenceByte(int sampleFormat) {
    return sampleFormat == AV_SAMPLE_FMT_U8 || sampleFormat == AV_SAMPLE_FMT_U8P ? 0x80 : 0;
}

}  // namespace

CFF_AudioItem::CFF_AudioItem()
    : m_pFormat(nullptr), m_pCodec(nullptr), m_pFrame(nullptr), m_pStream(nullptr), m_nState(CLIP_STATE_CLOSED),
      m_fmtOutput(), m_nBytesPerSample(0), m_pResampler(nullptr), m_fmtSource(), m_nPositionAnchor(0),
      m_nPositionSamples(0), m_nNextPts(0), m_bSynced(false), m_nHeldCapacity(0), m_nHeldAnchor(0),
      m_nHeldDropped(0), m_bPlanarOutput(false) {}

// Close leaves m_held allocated, so its planes are released here.
CFF_AudioItem::~CFF_AudioItem() {
    Close();
    YTMedia_ReleaseSample(&m_held);
}

// There is no reference count: the item must come from new, and the pointer is dead after this
// call.
int CFF_AudioItem::Release() {
    delete this;
    return 0;
}

// May be called repeatedly, since the FFmpeg free functions null the pointers they are given.
// m_pStream points into the format context and has to be cleared along with it.
int CFF_AudioItem::Close() {
    av_frame_free(&m_pFrame);
    avcodec_free_context(&m_pCodec);
    avformat_close_input(&m_pFormat);
    swr_free(&m_pResampler);
    m_feed.Reset();
    m_pStream = nullptr;
    m_nState = CLIP_STATE_CLOSED;
    return CLIP_OK;
}

int CFF_AudioItem::Open(const wchar_t* path, int streamIndex) {
    Close();
    m_nState = CLIP_STATE_OPENING;
    const int r = OpenStream(path, streamIndex);
    if (r != CLIP_OK) {
        // Close sets the state to closed, so the failed state has to be written after it. After a
        // successful Open the state stays at opening until Start.
        Close();
        m_nState = CLIP_STATE_FAILED;
    }
    return r;
}

int CFF_AudioItem::OpenStream(const wchar_t* path, int streamIndex) {
    m_pFormat = OpenMediaFile(path, true);
    if (!m_pFormat) return CLIP_E_OPEN_INPUT;
    if (avformat_find_stream_info(m_pFormat, nullptr) < 0) return CLIP_E_STREAM_INFO;
    const int index = ChooseStream(m_pFormat, streamIndex, AVMEDIA_TYPE_AUDIO);
    if (index < 0) return index;
    AVStream* st = m_pFormat->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return CLIP_E_NO_DECODER;
    m_pCodec = avcodec_alloc_context3(codec);
    if (!m_pCodec || avcodec_parameters_to_context(m_pCodec, st->codecpar) < 0) return CLIP_E_OPEN_DECODER;
    // With the packets' time base the decoder moves a frame's timestamp past the samples that it
    // trims from its front (those an edit list or a codec delay puts before the start).
    m_pCodec->pkt_timebase = st->time_base;
    // avcodec_open2 replaces the dictionary with the entries it did not use, so it is freed
    // whether or not the decoder opened.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(m_pCodec, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return CLIP_E_OPEN_DECODER;
    m_pFrame = av_frame_alloc();
    if (!m_pFrame || !m_feed.Init()) return CLIP_E_FAIL;
    // Set once codec, frame and packet exist, because Seek tests m_pStream alone before it flushes
    // the codec.
    m_pStream = st;
    // Start and Seek take the stream's start_time as a real time, so a missing one must be filled
    // in here.
    RepairStartTimes(m_pFormat, st);
    CompleteStreamDuration(m_pFormat, st);
    m_fmtSource = AUDIO_FORMAT{};
    m_fmtSource.channels = m_pCodec->ch_layout.nb_channels;
    m_fmtSource.sampleRate = m_pCodec->sample_rate;
    m_fmtSource.sampleFormat = m_pCodec->sample_fmt;
    m_fmtSource.channelMask = LayoutMask(m_pCodec->ch_layout);
    // Each successful Open puts the output format back to the source's, so a caller's own format
    // must be set after Open.
    m_fmtOutput = m_fmtSource;
    return CLIP_OK;
}

int64_t CFF_AudioItem::GetDuration() { return FileDuration90k(m_pFormat); }

// The clock counts samples and converts them here, so rounding does not add up over many requests.
// At 48000 Hz, 1024 samples after the anchor are 1024 * 90000 / 48000 = 1920 ticks.
int64_t CFF_AudioItem::GetPosition() {
    if (!m_pFormat || OutputRate() <= 0) return 0;
    return m_nPositionAnchor + av_rescale(m_nPositionSamples, kTicksPerSecond, OutputRate());
}

// Call it between Open and Start: Start sizes the held planes and the bytes per sample from this
// format. NULL keeps the current format.
int CFF_AudioItem::SetOutputFormat(const AUDIO_FORMAT* format) {
    if (format) m_fmtOutput = *format;
    return CLIP_OK;
}

// Builds the held planes for the output format and sets the clock to 0. It does not move the file
// position, so a Seek to a wanted time comes after it; that Seek also needs the planes allocated
// here to decode its first frame.
int CFF_AudioItem::Start() {
    if (!m_pCodec) return CLIP_E_FAIL;
    swr_free(&m_pResampler);
    YTMedia_ReleaseSample(&m_held);
    m_held.Init();
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(m_fmtOutput.sampleFormat));
    m_bPlanarOutput = av_sample_fmt_is_planar(AVSampleFormat(m_fmtOutput.sampleFormat)) != 0;
    if (bytes <= 0 || OutputRate() <= 0 ||
        YTMedia_Audio_AllocSampleData(&m_held, &m_fmtOutput, OutputRate()) != PICTURO_OK)
        return CLIP_E_FAIL;
    // The planes take one second of output, for example 48000 samples at 48000 Hz.
    m_nHeldCapacity = OutputRate();
    // Bytes one sample step takes within one plane: packed 16-bit stereo has 2 * 2 = 4, planar
    // float stereo has 4 in each of its planes.
    m_nBytesPerSample = bytes * (m_bPlanarOutput ? 1 : m_fmtOutput.channels);
    EmptyHeld();
    m_nNextPts = m_pStream->start_time;
    m_nPositionAnchor = m_nPositionSamples = 0;
    m_bSynced = false;
    m_nState = CLIP_STATE_STARTED;
    return CLIP_OK;
}

// Resets the counts and times and keeps the plane memory for the next frame.
void CFF_AudioItem::EmptyHeld() {
    m_held.width = 0;
    m_held.pts_start = 0;
    for (uint32_t& b : m_held.plane_bytes) b = 0;
    m_held.data_bytes = 0;
    m_nHeldAnchor = m_nHeldDropped = 0;
}

// Time of the first sample still held. With an anchor of 90000 and 480 samples dropped at 48000 Hz
// it is 90000 + 900 = 90900.
int64_t CFF_AudioItem::HeldStart() const {
    return m_nHeldAnchor + av_rescale(m_nHeldDropped, kTicksPerSecond, OutputRate());
}

// Discards what is held before decoding, so callers use up m_held first. A result of 1 may still
// leave width at 0, after a damaged frame or a failed resampler, and callers must then call again.
int CFF_AudioItem::DecodeNext() {
    EmptyHeld();
    if (!m_pCodec || !m_held.planes[0]) return -1;
    auto read = [this](AVPacket* p) {
        for (;;) {
            // Any read failure counts as the end of the input, so the decoder is drained and gives
            // out the frames it still holds.
            if (av_read_frame(m_pFormat, p) < 0) return int(CDecoderFeed::INPUT_END);
            if (p->stream_index == m_pStream->index) return int(CDecoderFeed::INPUT_PACKET);
            // The packet belongs to another stream; its reference must be dropped before the next
            // read overwrites it.
            av_packet_unref(p);
        }
    };
    // A received frame returns at once, so the count covers errors in a row within one call.
    for (int errors = 0; errors < kMaxErrors; ++errors) {
        const int r = m_feed.Receive(m_pCodec, m_pFrame, read);
        if (r == AVERROR_EOF) return -1;
        if (r < 0) continue;
        TakeFrame();
        av_frame_unref(m_pFrame);
        return 1;
    }
    return -1;
}

void CFF_AudioItem::TakeFrame() {
    const AVFrame* f = m_pFrame;
    const AVRational tb = m_pStream->time_base;
    if (f->decode_error_flags == 0 && f->nb_samples > 0) {
        // m_nNextPts is the time expected from the frames before and stands in when this frame has
        // no timestamp of its own.
        m_nNextPts = FrameTimestamp(f, m_nNextPts);
        m_nHeldAnchor = StreamTo90k(m_nNextPts, tb, FileStartUs(m_pFormat));
        m_nHeldDropped = 0;
        m_held.pts_start = m_nHeldAnchor;
        const int added = SameFormat(FormatOf(f), m_fmtOutput) ? AppendDirect() : AppendResampled();
        // Added after the append, because both append methods use the old width as their write
        // offset.
        m_held.width += added;
        const int planes = m_bPlanarOutput ? m_held.channels : 1;
        m_held.data_bytes = 0;
        for (int i = 0; i < planes && i < MEDIASAMPLE_MAX_PLANES; ++i) {
            if (!m_held.planes[i]) continue;
            m_held.plane_bytes[i] = uint32_t(m_held.width) * uint32_t(m_nBytesPerSample);
            m_held.data_bytes += m_held.plane_bytes[i];
        }
    }
    // Runs for damaged frames too, so that later frames without timestamps keep their place. With
    // a time base of 1/90000, 1024 samples at 48000 Hz advance it by 1920.
    if (f->sample_rate > 0 && tb.num > 0)
        m_nNextPts += av_rescale(f->nb_samples, tb.den, int64_t(f->sample_rate) * tb.num);
}

// The frame's samples as they are, as many as the held planes have room for.
int CFF_AudioItem::AppendDirect() {
    const AVFrame* f = m_pFrame;
    const int room = m_nHeldCapacity - m_held.width;
    const int count = f->nb_samples < room ? f->nb_samples : room;
    const int planes = m_bPlanarOutput ? f->ch_layout.nb_channels : 1;
    for (int i = 0; i < planes && i < MEDIASAMPLE_MAX_PLANES; ++i)
        if (m_held.planes[i] && f->extended_data[i])
            std::memcpy(m_held.planes[i] + size_t(m_held.width) * m_nBytesPerSample, f->extended_data[i],
                        size_t(count) * m_nBytesPerSample);
    return count;
}

// Builds the resampler from the current frame's format to the output format. On failure
// m_pResampler is NULL, so AppendResampled tries again with the next frame.
bool CFF_AudioItem::MakeResampler() {
    swr_free(&m_pResampler);
    const AVFrame* f = m_pFrame;
    AVChannelLayout in{}, out{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, f->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &f->ch_layout) < 0)
        return false;
    // A mask of 0, or one whose channel count disagrees with the format, is replaced by the
    // default layout; otherwise the resampler would write a different number of channels than the
    // planes were made for.
    if (av_channel_layout_from_mask(&out, m_fmtOutput.channelMask) < 0 || out.nb_channels != m_fmtOutput.channels) {
        av_channel_layout_uninit(&out);
        av_channel_layout_default(&out, m_fmtOutput.channels);
    }
    const int made = swr_alloc_set_opts2(&m_pResampler, &out, AVSampleFormat(m_fmtOutput.sampleFormat), OutputRate(),
                                         &in, AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || !m_pResampler || swr_init(m_pResampler) < 0) {
        swr_free(&m_pResampler);
        return false;
    }
    return true;
}

// The frame through the resampler into the held planes after the held samples; an error
// counts as no samples.
int CFF_AudioItem::AppendResampled() {
    const AVFrame* f = m_pFrame;
    const AUDIO_FORMAT source = FormatOf(f);
    // The stream may change its format midway, and the resampler is then rebuilt. m_fmtSource
    // follows the change, which GetFormat and the valid_channels set in ReadSamples also see.
    if (!m_pResampler || !SameFormat(source, m_fmtSource)) {
        m_fmtSource = source;
        if (!MakeResampler()) return 0;
    }
    uint8_t* out[MEDIASAMPLE_MAX_PLANES] = {};
    const int planes = m_bPlanarOutput ? m_held.channels : 1;
    for (int i = 0; i < planes && i < MEDIASAMPLE_MAX_PLANES; ++i)
        out[i] = m_held.planes[i] ? m_held.planes[i] + size_t(m_held.width) * m_nBytesPerSample : nullptr;
    // A mono source lands in plane 0, not in the centre channel.
    if (source.channels == 1 && planes >= 3) std::swap(out[0], out[2]);
    // The limit is the room left in the held planes; swresample keeps input that does not fit for
    // a later call.
    const int converted = swr_convert(m_pResampler, out, m_nHeldCapacity - m_held.width,
                                      const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    return converted > 0 ? converted : 0;
}

// Removes samples from the front and moves the rest down, so the first held sample stays at offset
// 0. Dropping 480 of 1024 leaves 544 and moves the held time on by 480 samples. The two ranges may
// overlap, hence memmove.
void CFF_AudioItem::DropHeld(int count) {
    if (count >= m_held.width) {
        m_nHeldDropped += m_held.width;
        m_held.width = 0;
    } else {
        m_held.width -= count;
        m_nHeldDropped += count;
        const int planes = m_bPlanarOutput ? m_held.channels : 1;
        for (int i = 0; i < planes && i < MEDIASAMPLE_MAX_PLANES; ++i)
            if (m_held.planes[i])
                std::memmove(m_held.planes[i], m_held.planes[i] + size_t(count) * m_nBytesPerSample,
                             size_t(m_held.width) * m_nBytesPerSample);
    }
    m_held.pts_start = HeldStart();
}

// Positions and counts are in samples, and the caller keeps at + count within dst. The byte steps
// are those of the output format, so dst must have that format too. Planes of dst that the held
// sample lacks get silence.
void CFF_AudioItem::Put(MediaSample* dst, int at, int from, int count) const {
    if (count <= 0) return;
    const int heldPlanes = m_bPlanarOutput ? m_held.channels : 1;
    const size_t bytes = size_t(count) * m_nBytesPerSample, offset = size_t(at) * m_nBytesPerSample;
    for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i) {
        if (!dst->planes[i]) continue;
        if (from >= 0 && i < heldPlanes && m_held.planes[i])
            std::memcpy(dst->planes[i] + offset, m_held.planes[i] + size_t(from) * m_nBytesPerSample, bytes);
        else
            std::memset(dst->planes[i] + offset, SilenceByte(m_fmtOutput.sampleFormat), bytes);
    }
}

int CFF_AudioItem::ReadSamples(MediaSample* dst) {
    if (!dst) return 0;
    // Without a successful Start nothing is written to dst.
    if (m_nState != CLIP_STATE_STARTED || m_nBytesPerSample <= 0) return int(dst->data_bytes);
    // No more samples than every plane of dst holds.
    int n = dst->width > 0 ? dst->width : 0;
    for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i)
        if (dst->planes[i] && int64_t(dst->plane_bytes[i]) / m_nBytesPerSample < n)
            n = int(dst->plane_bytes[i] / uint32_t(m_nBytesPerSample));
    // From here on r counts the samples still to write and n - r is the write position. Each pass
    // decodes, drops, writes or gets in step, and the clock advances by exactly what was written.
    const int rate = OutputRate();
    dst->pts_start = GetPosition();
    dst->pts_end = dst->pts_start + av_rescale(n, kTicksPerSecond, rate);
    int r = n;
    while (r > 0) {
        const int at = n - r;
        if (m_held.width == 0) {
            if (DecodeNext() < 0) break;
            continue;
        }
        // Held samples more than 5 s from the clock: the stream's times jumped.
        if (m_bSynced && std::llabs(HeldStart() - GetPosition()) > kResyncDistance) m_bSynced = false;
        // In step: held samples are copied on without comparing times sample by sample, so small
        // timestamp rounding causes no gaps or drops.
        if (m_bSynced) {
            const int c = r < m_held.width ? r : m_held.width;
            Put(dst, at, 0, c);
            Advance(c);
            DropHeld(c);
            r -= c;
            continue;
        }
        const int64_t position = GetPosition(), held = HeldStart();
        if (position < held) {
            // Silence up to the first held sample; the clock is in step once it gets there.
            const int64_t gap = av_rescale(held - position, rate, kTicksPerSecond);
            const int h = gap < r ? int(gap) : r;
            Put(dst, at, -1, h);
            Advance(h);
            r -= h;
            // A gap longer than the request leaves the item out of step, and the next call goes on
            // with the silence. A gap that rounds to 0 samples, such as one tick at 44100 Hz (0.49
            // samples), writes nothing but sets the flag, so the loop still moves on.
            m_bSynced = gap <= h;
            continue;
        }
        // Held samples that lie before the clock. A clock 1800 ticks ahead at 48000 Hz gives 960:
        // of 1024 held samples the last 64 are usable, while a frame of 960 or fewer is dropped
        // whole.
        const int64_t before = av_rescale(position - held, rate, kTicksPerSecond);
        if (m_held.width - before <= 0) {
            DropHeld(m_held.width);
            continue;
        }
        const int f = int(before), c = m_held.width - f < r ? m_held.width - f : r;
        Put(dst, at, f, c);
        Advance(c);
        DropHeld(f + c);
        r -= c;
        m_bSynced = true;
    }
    // After the last sample: silence, and the clock goes on.
    Put(dst, n - r, -1, r);
    Advance(r);
    // Lowered when the source has fewer channels than dst, such as 1 for mono in a stereo sample;
    // otherwise the field is left as it was.
    if (m_fmtSource.channels < dst->channels) dst->valid_channels = m_fmtSource.channels;
    return int(dst->data_bytes);
}

// The clock takes the exact position, while the file is read from a little earlier; ReadSamples
// later trims the held frame to the clock.
int CFF_AudioItem::Seek(int64_t position90k) {
    m_nPositionAnchor = position90k;
    m_nPositionSamples = 0;
    m_bSynced = false;
    if (!m_pStream) return CLIP_OK;
    const AVRational tb = m_pStream->time_base;
    const int64_t target = Time90kToStream(position90k, tb, FileStartUs(m_pFormat));
    // 2/25 s, or 80 ms, in stream ticks: 48000 * 2 / 1 / 25 = 3840 for a time base of 1/48000. A
    // target within that distance of the start reads from the start itself.
    const int64_t back = tb.num > 0 ? int64_t(tb.den) * 2 / tb.num / 25 : 0;
    const int64_t start = m_pStream->start_time;
    const int64_t point = start + back < target ? target - back : start;
    m_nNextPts = point;
    av_seek_frame(m_pFormat, m_pStream->index, point, AVSEEK_FLAG_ANY);
    // The decoder and the feed must be reset together: a kept packet or the drained state from
    // before the seek would otherwise carry over to the new position.
    avcodec_flush_buffers(m_pCodec);
    m_feed.Reset();
    // Decodes up to the first frame that ends after the position or starts at or beyond it, and
    // leaves that frame held for ReadSamples.
    while (DecodeNext() == 1) {
        if (m_held.width <= 0) continue;
        const int64_t end = HeldStart() + av_rescale(m_held.width, kTicksPerSecond, OutputRate());
        if (HeldStart() >= position90k || end > position90k) return CLIP_OK;
    }
    EmptyHeld();
    // Nothing was found at or after the position. The seek still succeeds, and the -1 marks the
    // held sample as having no time.
    m_held.pts_start = -1;
    return CLIP_OK;
}
