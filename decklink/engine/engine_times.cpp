#include "decklink/engine/engine_times.h"

#include <climits>

namespace {

// Beyond this scale 2000 x (t % scale) + scale no longer fits: a unit of the host's time is
// then less than a femtosecond, and the double formula's rounding is all that is left.
const int64_t kExactScaleMax = (INT64_MAX - 1) / 2001;

int64_t Saturated(bool negative) { return negative ? INT64_MIN : INT64_MAX; }

int64_t EngineMs(int64_t ms) { return ms > kMaxEngineMs ? kMaxEngineMs : ms < -kMaxEngineMs ? -kMaxEngineMs : ms; }

}  // namespace

int64_t HostTimeMs(BMDTimeValue t, BMDTimeScale scale) {
    if (scale > kExactScaleMax) return int64_t(double(t) / double(scale) * 1000.0 + 0.5);
    const int64_t units = t / scale, rest = t % scale;  // rest has the sign of t
    if (units > kMaxEngineMs / 1000) return kMaxEngineMs;
    if (units < -kMaxEngineMs / 1000) return -kMaxEngineMs;
    // t / scale x 1000 + 1/2 = whole + half / (2 x scale)
    const int64_t whole = units * 1000, half = 2000 * rest + scale, twice = 2 * scale;
    if (t >= 0) return EngineMs(whole + half / twice);
    // Below 0 the truncation rounds up: nothing within half a ms of 0, else the whole ms
    // above the value.
    if (whole == 0 && half >= 0) return 0;
    return EngineMs(whole + (half > 0 ? 1 : half / twice));
}

int64_t HostSpanEndMs(int64_t start_ms, BMDTimeValue duration, BMDTimeScale scale) {
    int64_t end = 0;
    return __builtin_add_overflow(start_ms, HostTimeMs(duration, scale), &end) ? Saturated(start_ms < 0) : end;
}

int64_t MulDivTrunc(int64_t value, int64_t mul, int64_t div) {
    // value x mul / div = units x mul + rest x (mul / div) + rest x (mul % div) / div, every
    // part with the sign of the whole, so the truncations add up to the whole one.
    const int64_t units = value / div, rest = value % div;
    const bool negative = (value < 0) != (mul < 0);
    int64_t result = 0, part = 0;
    if (__builtin_mul_overflow(units, mul, &result) || __builtin_mul_overflow(rest, mul / div, &part) ||
        __builtin_add_overflow(result, part, &result) ||
        __builtin_add_overflow(result, rest * (mul % div) / div, &result))
        return Saturated(negative);
    return result;
}
