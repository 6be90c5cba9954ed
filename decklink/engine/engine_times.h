// Time arithmetic of the output engine: host times in ms and the engine's ms, the performance
// counter and frame periods in a host's time scale. The conversions are exact in 64-bit
// integers (no product that can overflow is formed) and hold a result too large for its type
// at the largest value it can take.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"
#include "service/videostandard.h"

// The largest engine time, 2^62 ms (about 146 million years): every host time up to 2^62 in a
// scale of 1000 or more fits; one beyond it is held there.
const int64_t kMaxEngineMs = int64_t(1) << 62;

// A host time in ms: t / scale x 1000 + 0.5 truncated toward zero, as exact rational
// arithmetic gives it, within +-kMaxEngineMs. Only for scale > 0; exact up to a scale of about
// 4.6 x 10^15 (a unit of a fifth of a femtosecond), in double precision beyond.
int64_t HostTimeMs(BMDTimeValue t, BMDTimeScale scale);
// The end of a host span in ms: start_ms + HostTimeMs (duration, scale), held at the largest
// int64 when that does not fit.
int64_t HostSpanEndMs(int64_t start_ms, BMDTimeValue duration, BMDTimeScale scale);

// value x mul / div truncated toward zero, exactly; the largest or smallest int64 when that
// does not fit. For 0 < div < 2^31.
int64_t MulDivTrunc(int64_t value, int64_t mul, int64_t div);

// ms in a host's time scale, truncated.
inline int64_t MsToHostTime(int64_t ms, BMDTimeScale scale) { return MulDivTrunc(ms, scale, 1000); }

// One frame of the layout's rate in ms, truncated.
inline int64_t FrameMs(const FRAME_LAYOUT& layout) { return int64_t(layout.rate_den) * 1000 / layout.rate_num; }

// One frame of the layout's rate in a host's time scale, truncated.
inline int64_t FrameTicks(const FRAME_LAYOUT& layout, BMDTimeScale scale) {
    return MulDivTrunc(scale, layout.rate_den, layout.rate_num);
}

// The performance counter in a host's time scale (scale > 0), truncated.
inline int64_t CounterToHostTime(BMDTimeScale scale) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return MulDivTrunc(count.QuadPart, scale, frequency.QuadPart);
}
