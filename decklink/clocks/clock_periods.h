// Periods of the reference clocks: the timer's in milliseconds, the sound clocks' in bytes of
// their mono 48 kHz 16-bit silence. Products are taken in 64 bits; every division truncates.
// 0 stands for no period (a time scale of 0, or a period beyond 32 bits): the clock does not
// tick.
#pragma once

#include <cstdint>

constexpr uint32_t kSilenceBytesPerSecond = 96000;

// One frame of duration / scale seconds in milliseconds.
uint32_t FramePeriodMs(uint32_t scale, uint32_t duration);
// period_ms of silence in bytes.
uint32_t SilencePeriodBytes(uint32_t period_ms);
// One frame of duration / scale seconds of silence in bytes.
uint32_t FrameSilenceBytes(uint32_t scale, uint32_t duration);
