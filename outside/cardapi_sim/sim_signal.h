// The input signal of a simulated capture port: none, a video standard, or a non-standard
// signal with its own size, scan and rate.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

struct SIM_SIGNAL {
    uint32_t standard;     // 0 none, a video standard id, or VIDEO_STANDARD_NON_STANDARD
    uint32_t width;
    uint32_t height;
    uint32_t progressive;  // 1 progressive
    uint32_t rate_num;
    uint32_t rate_den;
};

// "ID" for no signal (0) or a known video standard, "4097 W H PROGRESSIVE NUM DEN" for a
// non-standard signal (sizes and numerator not 0, denominator 1 or more, each at most 65535).
bool ParseSignal(const char* text, SIM_SIGNAL* out);
// The media information of the signal; all zero without one.
void FillVideoInfo(const SIM_SIGNAL& signal, ZRAPI_VIDEO_INFO* info);
// Whether a capture of the signal delivers pictures: only a video standard with a frame rate
// (not ASI) does; with no signal or a non-standard one a capture runs but delivers nothing.
bool SignalHasPicture(const SIM_SIGNAL& signal);
