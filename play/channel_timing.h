// Timing of a capture channel: the frame rate it uses, its video pool size and the 90 kHz
// start time of a captured frame or block from its frame counter.
#pragma once

#include <cstdint>

struct CHANNEL_RATE {
    uint16_t num;
    uint16_t den;
};

// The signal's rate, or 25/1 when it has none (no signal) or one that cannot divide.
CHANNEL_RATE ChannelRate(bool has_signal, uint16_t num, uint16_t den);
// Frames a second: the numerator, or numerator / 1000 for a fractional rate; at least 1.
int VideoPoolSize(CHANNEL_RATE rate);
// (counter - first) * 90000 * den / num, unsigned.
uint64_t CaptureStartTime(uint64_t counter, uint64_t first, CHANNEL_RATE rate);

// The start times of one stream of a capture (video or audio), from its first frame counter.
struct CAPTURE_CLOCK {
    bool started;
    uint64_t first_counter;

    CAPTURE_CLOCK() : started(false), first_counter(0) {}
    void Reset() { started = false; }
    uint64_t StartTime(uint64_t counter, CHANNEL_RATE rate) {
        if (!started) {
            first_counter = counter;
            started = true;
        }
        return CaptureStartTime(counter, first_counter, rate);
    }
};
