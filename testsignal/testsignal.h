// libTestSignal: video test patterns and still images, audio test signals and WAV playback,
// timecode glyphs and media-file decoding, each behind a factory and an abstract interface.
// Objects are ended only by their Release; the caller's allocator never frees them.
#pragma once

// Before the interfaces, so that LoadImage means the same in every file (windows.h maps it).
#include <windows.h>

#include <cstdint>

#include "cardapi/mediasample.h"
#include "testsignal/media_types.h"

#ifdef TESTSIGNAL_BUILD
#define TESTSIGNAL_API extern "C" __declspec(dllexport)
#else
#define TESTSIGNAL_API extern "C" __declspec(dllimport)
#endif

// Orders in which the clip decoder tries video-decoder kinds (GetVideoModuleSequenceName).
enum VideoModuleSequence : int {
    VIDEO_SEQUENCE_NVIDIA_INTEL_CPU = 0,
    VIDEO_SEQUENCE_NVIDIA_CPU = 1,
    VIDEO_SEQUENCE_CPU = 2,
    VIDEO_SEQUENCE_INTEL_NVIDIA_CPU = 3,
    VIDEO_SEQUENCE_INTEL_CPU = 4,
};

enum VideoDecoderKind : int {
    VIDEO_DECODER_QSV = 1,
    VIDEO_DECODER_CUVID = 16,
    VIDEO_DECODER_SOFTWARE = 256,
};

// The ids of the test application's video list.
enum VideoPatternId : int {
    VIDEO_PATTERN_COLORBAR_100 = 0,
    VIDEO_PATTERN_COLORBAR_75 = 1,
    VIDEO_PATTERN_COLORBAR_SMPTE = 2,
    VIDEO_PATTERN_TEST_PATTERN = 3,
    VIDEO_PATTERN_ONES = 4,
    VIDEO_PATTERN_RAMP = 5,
    VIDEO_PATTERN_COUNTER = 6,
    VIDEO_PATTERN_IMAGE_FILE = 8,
};

// The ids of the test application's audio list; any other id is no signal.
enum AudioSignalType : int {
    AUDIO_SIGNAL_NONE = 0,
    AUDIO_SIGNAL_SINE = 1,
    AUDIO_SIGNAL_SINE_1K = 2,
    AUDIO_SIGNAL_SAWTOOTH = 3,
    AUDIO_SIGNAL_ZERO_TO_MAX = 4,
    AUDIO_SIGNAL_ZERO_TO_N = 5,
    AUDIO_SIGNAL_8_FRAME = 6,
    AUDIO_SIGNAL_FRAME_INDEX = 7,
    AUDIO_SIGNAL_WAVE_FILE = 8,
};

class IVideoGenerator {
public:
    virtual int Release() = 0;
    // The output size and packed FOURCC (UYVY, YUY2 or v210); pattern 0, pictures emptied.
    virtual bool Init(int width, int height, uint32_t fourcc) = 0;
    virtual bool CheckImageFile(const wchar_t* path, int, int) = 0;
    // Prepares a still image for SetPattern(VIDEO_PATTERN_IMAGE_FILE).
    virtual bool LoadImage(const wchar_t* path) = 0;
    virtual void SetPattern(int id) = 0;
    virtual void ResetPattern() = 0;
    // Writes one packed frame of the Init size and FOURCC into dst.
    virtual bool GetFrame(uint8_t* dst, int width, int height) = 0;
    virtual int GetPattern() = 0;

protected:
    virtual ~IVideoGenerator() = default;
};

class IAudioGenerator {
public:
    virtual int Release() = 0;
    // 48000 Hz, 16 or 24 bits; the level sets the amplitude of the sine and the sawtooth.
    virtual bool Init(int sampleRate, int bitsPerSample, double levelDb) = 0;
    virtual bool CheckWaveFile(const wchar_t* path) = 0;
    virtual bool SetWaveFile(const wchar_t* path) = 0;
    virtual void SetSignalType(int type) = 0;
    virtual void Reset() = 0;
    // Writes `samples` samples into each of the first `channels` planes (one channel a
    // plane) and their byte counts into planeBytes.
    virtual void Fill(uint8_t** planes, int* planeBytes, int channels, int samples, int frequencyHz) = 0;

protected:
    virtual ~IAudioGenerator() = default;
};

class ITimeCodeGenerator {
public:
    virtual int Release() = 0;
    // Renders the glyphs of "0"-"9", "-", ":" and blank in cells of the given size; 1 or -1.
    virtual int Init(int glyphWidth, int glyphHeight, uint32_t fourcc) = 0;
    // Copies one glyph cell per character of text into the picture from (x, y) on.
    virtual void Draw(uint8_t** planes, int* strides, uint32_t fourcc, int width, int height, int x, int y,
                      const wchar_t* text) = 0;
    virtual void Uninit() = 0;

protected:
    virtual ~ITimeCodeGenerator() = default;
};

// Results of the clip decoder and its items: 1 for success, negative for failures.
enum ClipResult : int {
    CLIP_OK = 1,
    CLIP_E_FAIL = -1,
    CLIP_E_OPEN_INPUT = -2,
    CLIP_E_STREAM_INFO = -3,
    CLIP_E_NO_STREAM = -4,
    CLIP_E_NO_MEDIA = -5,
    CLIP_E_NO_DECODER = -6,
    CLIP_E_OPEN_DECODER = -7,
    CLIP_E_PROBE_SIZE = -8,
    CLIP_E_NO_PICTURE = -9,    // the video's decoder gives no picture
    CLIP_E_PIXEL_FORMAT = -10, // the video's pictures can be neither handed out nor converted
};

enum ClipDecoderState : int {
    CLIP_STATE_CLOSED = 0,
    CLIP_STATE_OPENING = 1,
    CLIP_STATE_STARTED = 2,
    CLIP_STATE_FAILED = 4,
};

enum ClipReadBits : int {
    CLIP_READ_VIDEO = 1,
    CLIP_READ_AUDIO = 2,
};

// A media file as paired pictures and audio samples at an output frame rate; times in 90 kHz
// ticks from the start of the file.
class IClipDecoder {
public:
    virtual int Release() = 0;
    // A NULL or empty path skips that item; stream -1 picks the stream. 1, -1 or -5.
    virtual int Open(const wchar_t* videoPath, const wchar_t* audioPath, int videoStream, int audioStream) = 0;
    virtual int Close() = 0;
    virtual int SetTag(int tag) = 0;
    virtual int64_t GetDuration() = 0;
    // NULL without video; valid until the next Open or Close.
    virtual const BITMAPINFOHEADER* GetVideoFormat(FrameRate_t* nativeRate) = 0;
    virtual int SetFrameRate(int num, int den) = 0;
    virtual int SetConvertMode(int mode) = 0;
    virtual int SetSpeed(float speed) = 0;
    virtual const AUDIO_FORMAT* GetAudioFormat() = 0;
    virtual int SetAudioFormat(const AUDIO_FORMAT* format) = 0;
    virtual int64_t GetPosition() = 0;
    virtual int Start() = 0;
    virtual int Seek(int64_t position) = 0;
    // As ReadFrame, with the picture converted into video's FOURCC and size.
    virtual int ReadConverted(MediaSample* video, bool flag, MediaSample* audio) = 0;
    // CLIP_READ_VIDEO and CLIP_READ_AUDIO bits of what was delivered.
    virtual int ReadFrame(MediaSample* video, MediaSample* audio) = 0;
    virtual int Stop() = 0;
    virtual int GetState() = 0;
    virtual int SetVideoModuleSequence(int id) = 0;
    virtual int GetDecoderKind() = 0;

protected:
    virtual ~IClipDecoder() = default;
};

TESTSIGNAL_API IVideoGenerator* VideoGenerator_CreateInstance();
TESTSIGNAL_API IAudioGenerator* AudioGenerator_CreateInstance();
TESTSIGNAL_API ITimeCodeGenerator* TimeCodeGenerator_CreateInstance();
TESTSIGNAL_API IClipDecoder* ClipDecoder_CreateInstance();
// The number of sequence ids usable on this machine; copied into out when capacity allows.
TESTSIGNAL_API int GetSupportVideoModuleSequence(int* out, int capacity);
// The name of a sequence id, NULL outside 0 to 4; static, never freed by the caller.
TESTSIGNAL_API const wchar_t* GetVideoModuleSequenceName(int id);
