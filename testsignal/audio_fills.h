// The audio test signals: routines that write one plane of 16-bit or 24-bit little-endian
// samples and carry their counter from buffer to buffer.
#pragma once

#include <cstdint>

typedef void (*AudioFillProc)(uint8_t* plane, int bytes, int sampleRate, int amplitude, int frequencyHz,
                              uint32_t* counter);

// The routine of signal `type` at `bitsPerSample` (16 or 24); NULL when the type has none.
AudioFillProc AudioFillFor(int type, int bitsPerSample);
// Whether the routine of `type` divides the sample rate by the frequency (sine, sawtooth):
// such a routine needs 1 <= frequencyHz <= sampleRate.
bool AudioFillNeedsPeriod(int type);

// One period of the fixed 1 kHz sine at 48 kHz, 20-bit values.
extern const int32_t kSine1kTable[48];
