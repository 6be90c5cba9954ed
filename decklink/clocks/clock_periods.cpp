/*
 * Every period here comes from one guarded division, so the callers need no checks of their own.
 */
#include "decklink/clocks/clock_periods.h"

namespace {

uint32_t Period(uint64_t units_per_second, uint32_t scale, uint32_t duration) {
    if (scale == 0) return 0;
    // For 30000/1001, 96000 * 1001 / 30000 is 3203.2, which becomes 3203 bytes.
    const uint64_t period = units_per_second * duration / scale;
    return period > UINT32_MAX ? 0 : uint32_t(period);
}

}  // namespace

uint32_t FramePeriodMs(uint32_t scale, uint32_t duration) { return Period(1000, scale, duration); }

uint32_t SilencePeriodBytes(uint32_t period_ms) { return Period(kSilenceBytesPerSecond, 1000, period_ms); }

uint32_t FrameSilenceBytes(uint32_t scale, uint32_t duration) {
    return Period(kSilenceBytesPerSecond, scale, duration);
}
