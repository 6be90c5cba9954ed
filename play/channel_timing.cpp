/*
 * Derives a channel's rate, pool size and start times with integer arithmetic.
 */
#include "play/channel_timing.h"

namespace {
const CHANNEL_RATE kDefaultRate = {25, 1};
}

CHANNEL_RATE ChannelRate(bool has_signal, uint16_t num, uint16_t den) {
    if (!has_signal || num == 0 || den == 0) return kDefaultRate;
    return {num, den};
}

int VideoPoolSize(CHANNEL_RATE rate) {
    // 30000/1001 gives 30; 500/1001 would give 0 and so becomes 25.
    int size = rate.den == 1 ? rate.num : rate.num / 1000;
    return size > 0 ? size : kDefaultRate.num;
}

uint64_t CaptureStartTime(uint64_t counter, uint64_t first, CHANNEL_RATE rate) {
    // Multiplying first keeps the precision: 10 frames at 30000/1001 give 900000 * 1001 / 30000 =
    // 30030.
    return (counter - first) * 90000ull * rate.den / rate.num;
}
