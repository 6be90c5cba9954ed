// The engine's time conversions against values worked out in exact rational arithmetic, at the
// scales hosts pass and at the far ends of 64 bits.
#include <gtest/gtest.h>

#include <climits>

#include "decklink/engine/engine_times.h"

namespace {

const int64_t k2To62 = int64_t(1) << 62;

// t / scale x 1000 + 0.5, truncated toward zero.
TEST(EngineTimes, AHostTimeBecomesTheMsThatExactArithmeticRoundsItTo) {
    const struct {
        BMDTimeValue t;
        BMDTimeScale scale;
        int64_t ms;
    } cases[] = {
        {3003, 90000, 33},
        {1602, 48000, 33},
        {1, 2000, 1},  // exactly half a ms rounds up
        {-1, 2000, 0},
        {-3, 2000, -1},
        {-2001, 2000, -1000},
        // Near 2^62 at 10^9 a double keeps no more than a tenth of a ms: this one it rounds up.
        {4611686018424499181, 1000000000, 4611686018424},
        {k2To62, 1000000000, 4611686018427},
        {-k2To62, 1000000000, -4611686018426},
        {k2To62, 1000, k2To62},
        // Beyond the engine's largest time, held there.
        {k2To62, 999, kMaxEngineMs},
        {INT64_MIN, 1, -kMaxEngineMs},
        {INT64_MAX, INT64_MAX, 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(HostTimeMs(c.t, c.scale), c.ms) << c.t << " / " << c.scale;
    EXPECT_EQ(HostSpanEndMs(kMaxEngineMs, k2To62, 1000), INT64_MAX);
    EXPECT_EQ(HostSpanEndMs(40, 3003, 90000), 73);
}

// ms x scale / 1000 and the counter's ticks in a host's scale, truncated toward zero; held at
// the ends of 64 bits when they do not fit.
TEST(EngineTimes, MsAndCounterTicksBecomeHostTimeWithoutOverflow) {
    const struct {
        int64_t value, mul, div, want;
    } cases[] = {
        {33, 90000, 1000, 2970},
        {-33, 90000, 1000, -2970},
        {999, 1001, 1000, 999},
        {4611686018424, 1000000000, 1000, 4611686018424000000},
        {-4611686018424, 1000000000, 1000, -4611686018424000000},
        {k2To62, 1000000000, 1000, INT64_MAX},
        {-k2To62, 1000000000, 1000, INT64_MIN},
        {123456789012345, 1000000000, 10000000, 12345678901234500},  // a counter of 10 MHz
        {INT64_MAX, 1001, 60000, 153876590148193843},                // a frame at 59.94
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDivTrunc(c.value, c.mul, c.div), c.want) << c.value << " x " << c.mul << " / " << c.div;
    EXPECT_EQ(MsToHostTime(HostTimeMs(4611686018424499181, 1000000000), 1000000000), 4611686018424000000);
}

}  // namespace
