// Audio peak meters: CAudioPeakMeter turns a block of 16-bit samples into a level in dB (or 1
// for clipping); PlanMeterBar turns a level into the rows of one meter bar, with its falling
// hold bar.
#pragma once

#include <climits>
#include <cstdint>

enum {
    METER_LEVEL_SILENCE = -80,
    METER_LEVEL_CLIPPING = 1,
    METER_SLOTS = 33,
    METER_MAX_FILLS = METER_SLOTS + 2,  // background, slots, hold bar
};

class CAudioPeakMeter {
public:
    CAudioPeakMeter();
    virtual ~CAudioPeakMeter() = default;

    // One channel of count samples, every stride-th one, in channel slot 0.
    int MeasureMono(const int16_t* samples, int count, int stride = 1);
    // Interleaved stereo: count samples of each channel, channel 1 in slot 0 and channel 2 in
    // slot 1.
    void MeasureStereo(const int16_t* samples, int count, int* level1, int* level2);

private:
    int Measure(int slot, const int16_t* samples, int count, int stride);

    int32_t m_nLast[2];  // last sample that did not count toward a full-scale run
    int32_t m_nRun[2];   // length of the current full-scale run
};

// The level in dB of the loudest sample's magnitude (0 to 32768).
int PeakToDecibels(int magnitude);
// The number of lit slots of a level: -1 below -79, 31 at 0 dB, 32 when clipping.
int LitSlots(int level);

struct METER_BAR_STATE {
    int32_t lit;         // slots lit at the last draw
    int32_t hold_row;    // top row of the hold bar
    int32_t hold_count;  // draws left before the hold bar falls
    int32_t fall_step;   // rows of its next fall

    METER_BAR_STATE() : lit(-1), hold_row(INT_MAX), hold_count(0), fall_step(2) {}
};

// One filled band of a bar: rows [top, bottom) over its full width, colour bytes red, green,
// blue, alpha in memory order.
struct METER_FILL {
    int32_t top;
    int32_t bottom;
    uint32_t colour;
};

// The fills of a bar of the given height at a level, background first, each inside the bar;
// updates the state's lit slots and hold bar. Returns the number of fills.
int PlanMeterBar(METER_BAR_STATE* state, int level, int height, METER_FILL (&fills)[METER_MAX_FILLS]);
