// The clip decoder: a media file as paired pictures and audio samples at an output frame rate.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/mediasample.h"
#include "testsignal/media_types.h"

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

// A new clip decoder, allocated zeroed and constructed; NULL when memory runs out.
IClipDecoder* CreateClipDecoder();
