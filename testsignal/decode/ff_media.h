// FFmpeg helpers shared by the demuxer and the decoding items: opening a file by a wide path,
// choosing a stream, repairing start times and durations, and 90 kHz times.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

// The UTF-8 form of a wide path of any length; empty for NULL or a path that does not convert.
std::string PathToUtf8(const wchar_t* path);

// Opens the file with no forced format and no options; NULL on failure. `genpts` asks FFmpeg
// to generate missing timestamps.
AVFormatContext* OpenMediaFile(const wchar_t* path, bool genpts);

// The stream of `type` to use: `streamIndex` when it names a stream (its type is not looked
// at), else the first of that type in program order, else FFmpeg's best stream. The index, or
// CLIP_E_NO_STREAM (no such stream) or CLIP_E_NO_MEDIA (an empty slot).
int ChooseStream(AVFormatContext* fmt, int streamIndex, AVMediaType type);

// A file start time that is unset becomes the stream's (0 when that is unset or negative); a
// stream start time that is unset or negative becomes the file's. A negative file start (Opus
// and its codec delay start a file before 0) is the file's own: every stream counts from it.
void RepairStartTimes(AVFormatContext* fmt, AVStream* st);
// A stream duration that is unset or negative becomes the file's, or 0.
void CompleteStreamDuration(const AVFormatContext* fmt, AVStream* st);

// A duration that is unset or negative counts as 0.
inline int64_t KnownDuration(int64_t d) { return d == AV_NOPTS_VALUE || d < 0 ? 0 : d; }
// The file's duration in 90 kHz ticks, 0 when unknown.
int64_t FileDuration90k(const AVFormatContext* fmt);
// The file's start time in microseconds (negative when the file starts before 0), 0 when unset.
int64_t FileStartUs(const AVFormatContext* fmt);

// A stream timestamp as 90 kHz ticks from the start of the file, and back.
int64_t StreamTo90k(int64_t ts, AVRational tb, int64_t fileStartUs);
int64_t Time90kToStream(int64_t t90k, AVRational tb, int64_t fileStartUs);

// The frame's pts when set, else its best-effort timestamp when set, else `fallback`. A negative
// time is the frame's own (it lies before the start of the file) and is kept.
int64_t FrameTimestamp(const AVFrame* frame, int64_t fallback);
