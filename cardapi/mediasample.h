// The image library's media-sample and audio-format records. Sample data is allocated,
// wrapped and released only through the image library (cardapi/picturo.h).
#pragma once

#include <cstdint>

#include "cardapi/layout_check.h"

enum { MEDIASAMPLE_MAX_PLANES = 8 };

enum MEDIASAMPLE_FIELD_ORDER : int32_t {
    MEDIASAMPLE_PROGRESSIVE = 0,
    MEDIASAMPLE_TOP_FIELD_FIRST = 1,
    MEDIASAMPLE_BOTTOM_FIELD_FIRST = 2,
};

struct MediaSample {
    uint32_t reserved0;
    uint32_t reserved1;                           // not touched by Init
    uint8_t* planes[MEDIASAMPLE_MAX_PLANES];      // video planes, or one audio channel each
    uint32_t plane_bytes[MEDIASAMPLE_MAX_PLANES]; // audio: bytes of samples in each plane
    int32_t strides[MEDIASAMPLE_MAX_PLANES];      // bytes per line of each video plane
    uint8_t* buffer;                              // the sample's own data buffer
    uint32_t reserved2;
    uint32_t data_bytes;                          // one frame's data (audio: all planes)
    uint64_t frame_number;                        // capture frame counter
    int64_t pts_start;                            // 90 kHz ticks
    int64_t pts_end;                              // 90 kHz ticks
    uint32_t tag;                                 // caller's tag
    uint32_t fourcc;                              // video pixel format
    void* frame_ref;                              // decoder frame kept alive by a wrapped sample
    int32_t width;                                // video pixels; audio: samples per channel
    int32_t height;                               // video lines; audio: sample rate in Hz
    int32_t channels;                             // audio channel planes in use
    int32_t field_order;                          // MEDIASAMPLE_FIELD_ORDER
    int32_t reserved3;                            // 1 after Init
    int32_t reserved4;                            // 1 after Init
    int32_t valid_channels;                       // 1 after Init; source channels when fewer
    uint32_t reserved5;                           // not touched by Init
    int32_t full_range;                           // video: 1 for full-range Y'CbCr (0-255 in 8 bits);
                                                  // the image library converts as limited
    uint8_t reserved6[36];

    MediaSample() { Init(); }

    // Zeroes every field but the three that start at 1; reserved1 and reserved5 keep their bytes.
    void Init() {
        reserved0 = 0;
        for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i) {
            planes[i] = nullptr;
            plane_bytes[i] = 0;
            strides[i] = 0;
        }
        buffer = nullptr;
        reserved2 = 0;
        data_bytes = 0;
        frame_number = 0;
        pts_start = 0;
        pts_end = 0;
        tag = 0;
        fourcc = 0;
        frame_ref = nullptr;
        width = 0;
        height = 0;
        channels = 0;
        field_order = MEDIASAMPLE_PROGRESSIVE;
        reserved3 = 1;
        reserved4 = 1;
        valid_channels = 1;
        full_range = 0;
        for (uint8_t& b : reserved6) b = 0;
    }
};

ZR_ASSERT_SIZE(MediaSample, 264, 232);
ZR_ASSERT_OFFSET(MediaSample, planes, 8, 8);
ZR_ASSERT_OFFSET(MediaSample, plane_bytes, 72, 40);
ZR_ASSERT_OFFSET(MediaSample, strides, 104, 72);
ZR_ASSERT_OFFSET(MediaSample, buffer, 136, 104);
ZR_ASSERT_OFFSET(MediaSample, data_bytes, 148, 112);
ZR_ASSERT_OFFSET(MediaSample, frame_number, 152, 120);
ZR_ASSERT_OFFSET(MediaSample, pts_start, 160, 128);
ZR_ASSERT_OFFSET(MediaSample, pts_end, 168, 136);
ZR_ASSERT_OFFSET(MediaSample, tag, 176, 144);
ZR_ASSERT_OFFSET(MediaSample, fourcc, 180, 148);
ZR_ASSERT_OFFSET(MediaSample, frame_ref, 184, 152);
ZR_ASSERT_OFFSET(MediaSample, width, 192, 156);
ZR_ASSERT_OFFSET(MediaSample, height, 196, 160);
ZR_ASSERT_OFFSET(MediaSample, channels, 200, 164);
ZR_ASSERT_OFFSET(MediaSample, field_order, 204, 168);
ZR_ASSERT_OFFSET(MediaSample, reserved3, 208, 172);
ZR_ASSERT_OFFSET(MediaSample, reserved4, 212, 176);
ZR_ASSERT_OFFSET(MediaSample, valid_channels, 216, 180);
ZR_ASSERT_OFFSET(MediaSample, full_range, 224, 188);
ZR_ASSERT_OFFSET(MediaSample, reserved6, 228, 192);

struct AUDIO_FORMAT {
    int32_t channels;
    int32_t sampleRate;
    int32_t sampleFormat;   // FFmpeg sample format: 1 s16 interleaved, 6 s16 planar
    int32_t reserved;
    uint64_t channelMask;   // FFmpeg channel-layout bits (3 = front left and right)
};

ZR_ASSERT_SIZE(AUDIO_FORMAT, 24, 24);
ZR_ASSERT_OFFSET(AUDIO_FORMAT, sampleFormat, 8, 8);
ZR_ASSERT_OFFSET(AUDIO_FORMAT, channelMask, 16, 16);
