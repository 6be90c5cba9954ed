// Time arithmetic of the output engine: host times in ms and the performance counter in a
// host's time scale.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"
#include "service/videostandard.h"

// A host time in ms: t / scale x 1000 + 0.5 in double precision, truncated. Only for scale > 0.
inline int64_t HostTimeMs(BMDTimeValue t, BMDTimeScale scale) {
    return int64_t(double(t) / double(scale) * 1000.0 + 0.5);
}

// One frame of the layout's rate in ms, truncated.
inline int64_t FrameMs(const FRAME_LAYOUT& layout) { return int64_t(layout.rate_den) * 1000 / layout.rate_num; }

// The performance counter in a host's time scale (scale > 0), truncated.
inline int64_t CounterToHostTime(BMDTimeScale scale) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const int64_t f = frequency.QuadPart;
    return count.QuadPart / f * scale + count.QuadPart % f * scale / f;
}

// ms in a host's time scale, 64-bit integer arithmetic truncated.
inline int64_t MsToHostTime(int64_t ms, BMDTimeScale scale) { return scale * ms / 1000; }

