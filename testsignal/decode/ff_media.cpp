/*
 * Helpers shared by the demuxer and the audio item: opening a file by its wide path, choosing a
 * stream, and converting between stream ticks and 90 kHz time counted from the file's start.
 * RepairStartTimes belongs before the conversions, since they subtract or add the file's start.
 */
#include "testsignal/decode/ff_media.h"

#include <windows.h>

#include "testsignal/decode/clip_types.h"

std::string PathToUtf8(const wchar_t* path) {
    if (!path || !*path) return std::string();
    // The length includes the terminating zero: "ab" gives 3, and the string is cut back to 2
    // below. An empty string is returned for a NULL or empty path and for a failed conversion.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string out(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, &out[0], bytes, nullptr, nullptr) != bytes) return std::string();
    out.resize(size_t(bytes) - 1);
    return out;
}

AVFormatContext* OpenMediaFile(const wchar_t* path, bool genpts) {
    const std::string utf8 = PathToUtf8(path);
    if (utf8.empty()) return nullptr;
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return nullptr;
    if (genpts) fmt->flags |= AVFMT_FLAG_GENPTS;
    if (avformat_open_input(&fmt, utf8.c_str(), nullptr, nullptr) < 0) return nullptr;  // frees fmt
    return fmt;
}

int ChooseStream(AVFormatContext* fmt, int streamIndex, AVMediaType type) {
    // An index given by the caller is checked for range but not for its media type.
    if (streamIndex >= 0) {
        if (unsigned(streamIndex) >= fmt->nb_streams) return CLIP_E_NO_STREAM;
        return fmt->streams[streamIndex] ? streamIndex : CLIP_E_NO_MEDIA;
    }
    // In a file with programs, the first matching stream in program order wins. If none matches,
    // the result is an error and streams outside the programs are not tried.
    if (fmt->nb_programs > 0) {
        for (unsigned p = 0; p < fmt->nb_programs; ++p) {
            const AVProgram* prog = fmt->programs[p];
            for (unsigned i = 0; prog && i < prog->nb_stream_indexes; ++i) {
                const unsigned s = prog->stream_index[i];
                if (s < fmt->nb_streams && fmt->streams[s] && fmt->streams[s]->codecpar->codec_type == type)
                    return int(s);
            }
        }
        return CLIP_E_NO_STREAM;
    }
    const int best = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    return best < 0 ? CLIP_E_NO_STREAM : best;
}

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

// Negative times count as missing, just like AV_NOPTS_VALUE.
bool Usable(int64_t t) { return t != AV_NOPTS_VALUE && t >= 0; }

}  // namespace

// The file's start is settled first, because the stream's may then be derived from it. A stream
// start of 1024 at 1/12800 gives a file start of 80000 microseconds; with both missing, both
// become 0.
void RepairStartTimes(AVFormatContext* fmt, AVStream* st) {
    if (fmt->start_time == AV_NOPTS_VALUE)
        fmt->start_time = Usable(st->start_time) ? av_rescale_q(st->start_time, st->time_base, kMicroseconds) : 0;
    if (!Usable(st->start_time)) st->start_time = av_rescale_q(fmt->start_time, kMicroseconds, st->time_base);
}

void CompleteStreamDuration(const AVFormatContext* fmt, AVStream* st) {
    if (Usable(st->duration)) return;
    st->duration = av_rescale_q(KnownDuration(fmt->duration), kMicroseconds, st->time_base);
}

int64_t FileDuration90k(const AVFormatContext* fmt) {
    return fmt ? av_rescale(KnownDuration(fmt->duration), kTicksPerSecond, 1000000) : 0;
}

int64_t FileStartUs(const AVFormatContext* fmt) { return fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0; }

// With a time base of 1/12800 and a file start of 80000 us, tick 13824 is 1080000 us, less the
// start 1000000 us, or 90000.
int64_t StreamTo90k(int64_t ts, AVRational tb, int64_t fileStartUs) {
    return av_rescale(av_rescale_q(ts, tb, kMicroseconds) - fileStartUs, kTicksPerSecond, 1000000);
}

// The inverse of StreamTo90k: 90000 gives 13824 again in that example. Both round, so a round trip
// may differ slightly in coarse time bases.
int64_t Time90kToStream(int64_t t90k, AVRational tb, int64_t fileStartUs) {
    return av_rescale_q(av_rescale(t90k, 1000000, kTicksPerSecond) + fileStartUs, kMicroseconds, tb);
}

// The frame's own pts comes first, then FFmpeg's estimate, then the time the caller expects.
int64_t FrameTimestamp(const AVFrame* frame, int64_t fallback) {
    if (frame->pts != AV_NOPTS_VALUE) return frame->pts;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) return frame->best_effort_timestamp;
    return fallback;
}
