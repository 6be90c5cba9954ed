// The time base and the interfaces of the clip decoder's decoding items (results and states
// are in the public header).
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/mediasample.h"
#include "testsignal/media_types.h"
#include "testsignal/testsignal.h"

// 90 kHz ticks per second, the time base of every interface.
constexpr int64_t kTicksPerSecond = 90000;

class IMediaItem {
public:
    virtual int Release() = 0;
    virtual int Open(const wchar_t* path, int streamIndex) = 0;
    virtual int Close() = 0;
    virtual int64_t GetDuration() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int Start() = 0;
    virtual int Seek(int64_t position90k) = 0;
    virtual int Stop() = 0;
    virtual int GetState() = 0;

protected:
    virtual ~IMediaItem() = default;
};

class IVideoMediaItem : public IMediaItem {
public:
    virtual int GetVideoFormat(BITMAPINFOHEADER* out, FrameRate_t* nativeRate) = 0;
    virtual int SetFrameRate(const FrameRate_t* rate) = 0;
    // Copies the record of the picture nearest to sample->pts_start into sample.
    virtual int GetFrame(MediaSample* sample) = 0;
    virtual int GetDecoderKind() = 0;
};

class IAudioMediaItem : public IMediaItem {
public:
    virtual const AUDIO_FORMAT* GetFormat() = 0;
    virtual int SetOutputFormat(const AUDIO_FORMAT* format) = 0;
    // Fills dst (width samples at rate height) from the item's clock; returns dst's data_bytes.
    virtual int ReadSamples(MediaSample* dst) = 0;
};
