/*
 * Writes one plane of test audio per call and chooses the routine for a signal and a sample depth.
 * Both lookups search one table, whose rows pair the 16-bit and 24-bit forms of a routine. The
 * caller owns the counter: a routine takes its phase, value or buffer number from it and stores
 * where it stopped, so the signal runs on across buffers. ZeroToN ignores the counter and starts
 * at 0 in each buffer.
 */
#include "testsignal/audio_fills.h"

#include <cmath>

#include "testsignal/testsignal.h"

const int32_t kSine1kTable[48] = {
    0,      -6842,  -13568, -20062, -26214, -31914, -37072, -41592, -45404, -48436, -50641, -51978,
    -52428, -51978, -50641, -48436, -45404, -41592, -37072, -31914, -26214, -20062, -13568, -6842,
    0,      6841,   13568,  20061,  26213,  31913,  37071,  41592,  45403,  48435,  50640,  51977,
    52428,  51977,  50640,  48435,  45403,  41592,  37071,  31913,  26213,  20061,  13568,  6841,
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// N bytes a sample: 2 (16-bit) or 3 (24-bit), the low bits of v, little-endian.
template <int N>
void Put(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    if (N == 3) p[2] = uint8_t(v >> 16);
}

template <int N>
constexpr uint32_t MaxCode() {
    return N == 2 ? 0xFFFFu : 0xFFFFFFu;
}

template <int N>
void Sine(uint8_t* plane, int bytes, int rate, int amplitude, int hz, uint32_t* counter) {
    // Whole samples in a period: 48000 / 1000 gives 48. The division truncates, so 7000 Hz gets 6
    // samples and its phase jumps when k returns to 0.
    const uint32_t period = uint32_t(rate / hz);
    uint32_t k = *counter;
    for (int i = 0; i + N <= bytes; i += N) {
        Put<N>(plane + i, int32_t(amplitude * std::sin(2 * kPi * hz / rate * k)));
        if (++k >= period) k = 0;
    }
    *counter = k;
}

template <int N>
void Sine1k(uint8_t* plane, int bytes, int, int, int, uint32_t* counter) {
    // k indexes the table, so the incoming counter is first brought into 0 to 47.
    uint32_t k = *counter % 48;
    for (int i = 0; i + N <= bytes; i += N) {
        // From 20 bits to the sample's depth: 52428 becomes 3276 in 16 bits and 838848 in 24.
        Put<N>(plane + i, N == 2 ? kSine1kTable[k] >> 4 : kSine1kTable[k] * 16);
        k = k < 47 ? k + 1 : 0;
    }
    *counter = k;
}

template <int N>
void Sawtooth(uint8_t* plane, int bytes, int rate, int amplitude, int hz, uint32_t* counter) {
    const uint32_t period = uint32_t(rate / hz);
    uint32_t k = *counter % period;
    for (int i = 0; i + N <= bytes; i += N) {
        // The ramp stops one step short of the amplitude: 32767 over a period of 48 ends at 32084.
        Put<N>(plane + i, int32_t(double(amplitude) * k / period));
        k = (k + 1) % period;
    }
    *counter = k;
}

template <int N>
void ZeroToMax(uint8_t* plane, int bytes, int, int, int, uint32_t* counter) {
    uint32_t k = *counter;
    for (int i = 0; i + N <= bytes; i += N) {
        Put<N>(plane + i, int32_t(k));
        k = k >= MaxCode<N>() ? 0 : k + 1;
    }
    *counter = k;
}

template <int N>
void ZeroToN(uint8_t* plane, int bytes, int, int, int, uint32_t*) {
    for (int i = 0, n = 0; i + N <= bytes; i += N, ++n) Put<N>(plane + i, n);
}

// Fills bytes, not samples, so one routine serves both depths. The counter moves once a buffer
// from 0 to 8, nine buffers a round.
void EightFrame(uint8_t* plane, int bytes, int, int, int, uint32_t* counter) {
    for (int i = 0; i < bytes; ++i) plane[i] = uint8_t(*counter);
    *counter = *counter >= 8 ? 0 : *counter + 1;
}

template <int N>
void FrameIndex(uint8_t* plane, int bytes, int, int, int, uint32_t* counter) {
    for (int i = 0; i + N <= bytes; i += N) Put<N>(plane + i, int32_t(*counter));
    *counter = *counter >= MaxCode<N>() ? 0 : *counter + 1;
}

struct FillRow {
    int type;
    AudioFillProc bits16, bits24;
    bool needsPeriod;
};

const FillRow kFills[] = {
    {AUDIO_SIGNAL_SINE, Sine<2>, Sine<3>, true},
    {AUDIO_SIGNAL_SINE_1K, Sine1k<2>, Sine1k<3>, false},
    {AUDIO_SIGNAL_SAWTOOTH, Sawtooth<2>, Sawtooth<3>, true},
    {AUDIO_SIGNAL_ZERO_TO_MAX, ZeroToMax<2>, ZeroToMax<3>, false},
    {AUDIO_SIGNAL_ZERO_TO_N, ZeroToN<2>, ZeroToN<3>, false},
    {AUDIO_SIGNAL_8_FRAME, EightFrame, EightFrame, false},
    {AUDIO_SIGNAL_FRAME_INDEX, FrameIndex<2>, FrameIndex<3>, false},
};

const FillRow* RowOf(int type) {
    for (const FillRow& r : kFills)
        if (r.type == type) return &r;
    return nullptr;
}

}  // namespace

AudioFillProc AudioFillFor(int type, int bitsPerSample) {
    const FillRow* r = RowOf(type);
    if (!r) return nullptr;
    // A depth other than 16 or 24 gives NULL, as the generator gets before Init, when its depth is
    // 0.
    return bitsPerSample == 24 ? r->bits24 : bitsPerSample == 16 ? r->bits16 : nullptr;
}

bool AudioFillNeedsPeriod(int type) {
    const FillRow* r = RowOf(type);
    return r && r->needsPeriod;
}
