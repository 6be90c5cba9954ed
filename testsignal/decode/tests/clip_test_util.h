// What the clip decoder's tests share: the made clips' paths, the frame number a picture
// shows, and caller buffers with guard bytes around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardapi/mediasample.h"

namespace clip_test {

// The Windows path of a clip that make_clips.sh made.
std::wstring ClipPath(const char* name);
// A copy of a clip under another name in the clip folder (for broken variants).
std::wstring CopyClip(const char* name, const std::wstring& copyName);

// The time of a clip's first picture from the start of the file: muxers may start the video
// a little after the audio.
int64_t VideoStart(const char* clip);
// The picture of a ramp clip at `rate` pictures a second, starting at `start`, whose span
// holds time t.
inline int PictureAt(int64_t start, int64_t t, int rate) { return t < start ? 0 : int((t - start) * rate / 90000); }

// The frame number that a ramp picture shows (its luma is 16 + 2 n); -1 for a sample without
// planes.
int FrameNumber(const MediaSample& picture);
// The mean 8-bit luma of the 3 x 3 pixels around (x, y): UYVY, v210, or the first plane's bytes.
int LumaAround(const MediaSample& picture, int x, int y);
// The mean luma at the centre of a picture in 8 bits.
int CentreLuma(const MediaSample& picture);
// Every sample of a picture, plane by plane and line by line without the stride's padding, as
// a raw video file holds them: I422, BGRA (bytes) and X212 (16-bit words).
std::vector<int> PictureSamples(const MediaSample& picture);
// The samples of the pictures in the host ffmpeg's conversion beside a clip (<clip>.ref) in the
// same layout; empty when there is none.
std::vector<int> ReferenceSamples(const char* clip, uint32_t fourcc);
// The host ffmpeg's decode of a clip's picture centre, one mean 8-bit luma a picture, from the
// .luma file beside the clip; empty when there is none.
std::vector<double> ReferenceLuma(const char* clip);

// A picture that the host's ffmpeg shows of a ramp clip: the frame number drawn into it and its
// time in 90 kHz ticks from the start of the file.
struct SHOWN_PICTURE {
    int frame;
    int64_t time;
};
// The pictures that the host's ffmpeg shows of a ramp clip, in order, from the .luma and .times
// files beside it; empty when they are missing or do not match.
std::vector<SHOWN_PICTURE> ShownPictures(const char* clip);

// Audio planes of 16-bit samples in caller memory with guard bytes after each plane.
class AudioBuffer {
public:
    AudioBuffer(int channels, int samples, int rate);
    MediaSample& Sample() { return m_sample; }
    int16_t At(int channel, int index) const;
    // Largest magnitude of the channel's samples.
    int Peak(int channel) const;
    bool GuardsIntact() const;
    void Fill(int16_t value);

private:
    std::vector<std::vector<uint8_t>> m_planes;
    int m_bytes;
    MediaSample m_sample;
};

// A packed picture in caller memory with guard bytes after it.
class PictureBuffer {
public:
    PictureBuffer(uint32_t fourcc, int width, int height);
    MediaSample& Sample() { return m_sample; }
    bool GuardsIntact() const;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_size;
    MediaSample m_sample;
};

}  // namespace clip_test
