/*
 * Reduces both ways of starting to a period in bytes, which the concrete clock then plays: 20 ms
 * become 1920.
 */
#include "decklink/clocks/sound_clock.h"

#include "decklink/clocks/clock_periods.h"

CSoundClock::CSoundClock() : m_wfx{WAVE_FORMAT_PCM, 1, 48000, kSilenceBytesPerSecond, 2, 16, 0} {}

void CSoundClock::Start(uint32_t period_ms) { StartWithPeriodBytes(SilencePeriodBytes(period_ms)); }

void CSoundClock::StartFrameRate(uint32_t scale, uint32_t duration) {
    StartWithPeriodBytes(FrameSilenceBytes(scale, duration));
}
