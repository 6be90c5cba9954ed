// AV_DATA: an item of the output pool (common/fifolist.h) owning one frame buffer in the send's
// pixel format and one audio sample whose data the image library allocates.
#pragma once

#include "cardapi/mediasample.h"
#include "common/fifolist.h"
#include "testsignal/media_types.h"

struct AUDIO_FORMAT;

struct AV_DATA {
    Buffer_t* buffer;     // NULL when it could not be allocated
    MediaSample* sample;  // NULL when it could not be allocated
    AV_DATA();
    ~AV_DATA();
    AV_DATA(const AV_DATA&) = delete;
    AV_DATA& operator=(const AV_DATA&) = delete;
    // Reserves the frame and allocates the audio; false when either cannot be had.
    bool Prepare(uint32_t frame_capacity, const AUDIO_FORMAT& format, int audio_samples);
    static AV_DATA* NewItem();
    static void DeleteItem(AV_DATA* item);
};

typedef CFifoList<AV_DATA> CAVDataPool;
