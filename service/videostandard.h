// Geometry, rate and scan of the card's video standards, and the byte layout of one output
// frame with its audio. Ids outside the table have size 0 and rate 0/1.
#pragma once

#include <cstdint>

#include "cardapi/layout_check.h"

struct FRAME_LAYOUT {
    int32_t video_standard;
    int32_t width;
    int32_t height;             // lines of the whole frame (both fields when interlaced)
    int32_t rate_num;
    int32_t rate_den;
    int32_t interlaced;
    int32_t video_sample_bits;  // 8 (UYVY) or 10 (v210)
    int32_t large_frame;        // 1 when frame_bytes exceeds 62,914,560
    int32_t line_bytes;
    int32_t frame_bytes;
    int32_t audio_samples;      // 48 kHz samples one frame's audio buffer must hold
    int32_t block_bytes;        // frame with its audio area, a multiple of 4,096
};

ZR_ASSERT_SIZE(FRAME_LAYOUT, 48, 48);
ZR_ASSERT_OFFSET(FRAME_LAYOUT, line_bytes, 32, 32);
ZR_ASSERT_OFFSET(FRAME_LAYOUT, block_bytes, 44, 44);

int GetVideoStandardWidth(int id);
int GetVideoStandardHeight(int id);
int GetVideoStandardRateNum(int id);
int GetVideoStandardRateDen(int id);
bool IsVideoStandardProgressive(int id);

// Fills every field and returns 1. An id with rate 0 gives no audio samples of its own (only
// the one spare sample) instead of dividing by zero.
int FillFrameLayout(FRAME_LAYOUT* layout, int id, int bits);
