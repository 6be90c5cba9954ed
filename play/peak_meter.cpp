/*
 * Measures the peak of a sample block, maps it to decibels by table, and plans the coloured bands
 * that show it. Measure keeps a little state per channel slot between blocks, so one meter must
 * stay with one stream. PlanMeterBar draws nothing itself: it returns bands in painting order and
 * keeps the hold bar's position in the caller's state, which advances by one step per call.
 */
#include "play/peak_meter.h"

#include <algorithm>

namespace {

struct PEAK_ROW {
    int upper;
    int db;
};

// Upper bounds are inclusive and ascending, and the first row that fits wins: a magnitude of 1000
// passes 870, fits 1161 and gives -30.
const PEAK_ROW kPeakTable[] = {
    {26, -80},    {37, -60},    {54, -57},    {76, -54},    {108, -51},   {154, -48},   {217, -45},
    {308, -42},   {435, -39},   {616, -36},   {870, -33},   {1161, -30},  {1462, -28},  {1841, -26},
    {2318, -24},  {2919, -22},  {3675, -20},  {4627, -18},  {5825, -16},  {7334, -14},  {9233, -12},
    {10974, -10}, {12314, -9},  {13816, -8},  {15502, -7},  {17394, -6},  {19517, -5},  {21898, -4},
    {24570, -3},  {27568, -2},  {30933, -1},  {32767, 0},
};

const int kSlotThresholds[METER_SLOTS] = {-79, -60, -57, -54, -51, -48, -45, -42, -39, -36, -33,
                                          -30, -28, -26, -24, -22, -20, -18, -16, -14, -12, -10,
                                          -9,  -8,  -7,  -6,  -5,  -4,  -3,  -2,  -1,  0,   1};

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

const uint32_t kGreen = Rgba(0, 255, 0, 190);
const uint32_t kYellow = Rgba(243, 246, 0, 190);
const uint32_t kOrange = Rgba(255, 109, 0, 190);
const uint32_t kBackground = Rgba(100, 100, 100, 80);
const uint32_t kHold = Rgba(160, 160, 160, 190);

// Slot 31, the only orange one, is painted only at the clipping level, since a level of 0 lights
// slots 0 to 30.
uint32_t SlotColour(int slot) { return slot <= 20 ? kGreen : slot <= 30 ? kYellow : kOrange; }

const int kFullScale = 32767;
// Counted in calls of PlanMeterBar, so the time it lasts depends on the drawing rate.
const int kHoldDraws = 10;
const int kFirstFallStep = 2;

}  // namespace

int PeakToDecibels(int magnitude) {
    for (const PEAK_ROW& row : kPeakTable) {
        if (row.upper >= magnitude) return row.db;
    }
    // Reached by 32768, the magnitude of the lowest sample, which is one above the last row.
    return kPeakTable[sizeof kPeakTable / sizeof kPeakTable[0] - 1].db;
}

// The index of the highest threshold reached serves as the count: -60 reaches index 1, so one slot
// is lit.
int LitSlots(int level) {
    for (int slot = METER_SLOTS - 1; slot >= 0; --slot) {
        if (kSlotThresholds[slot] <= level) return slot;
    }
    return -1;
}

CAudioPeakMeter::CAudioPeakMeter() : m_nLast{0, 0}, m_nRun{0, 0} {}

int CAudioPeakMeter::MeasureMono(const int16_t* samples, int count, int stride) {
    return Measure(0, samples, count, stride);
}

void CAudioPeakMeter::MeasureStereo(const int16_t* samples, int count, int* level1, int* level2) {
    *level1 = Measure(0, samples, count, 2);
    *level2 = Measure(1, samples + 1, count, 2);
}

int CAudioPeakMeter::Measure(int slot, const int16_t* samples, int count, int stride) {
    int peak = 0;
    for (int i = 0; i < count; ++i) {
        int16_t s = samples[size_t(i) * size_t(stride)];
        if (uint16_t(s) >= kFullScale && m_nLast[slot] == kFullScale) {
            // With no run yet, three samples of 32767 in a row report clipping: the first is
            // stored in m_nLast, the second makes the run 1 and the third makes it 2. The rest of
            // the block is then skipped.
            if (++m_nRun[slot] >= 2) {
                m_nRun[slot] = 0;
                m_nLast[slot] = 0;
                return METER_LEVEL_CLIPPING;
            }
        } else {
            m_nLast[slot] = s;
        }
        // Widened before the sign change, because 32768 does not fit 16 bits.
        int magnitude = s < 0 ? -int(s) : int(s);
        peak = std::max(peak, magnitude);
    }
    // A run never carries over to the next block, but m_nLast does.
    m_nRun[slot] = 0;
    return PeakToDecibels(peak);
}

int PlanMeterBar(METER_BAR_STATE* state, int level, int height, METER_FILL (&fills)[METER_MAX_FILLS]) {
    const int h = std::max(height, 0);
    int n = 0;
    fills[n++] = {0, h, kBackground};
    const int lit = LitSlots(level);
    state->lit = lit;
    // A height of 330 gives a pitch of 10, slots of 9 rows and a hold bar of 5. Below 33 rows the
    // pitch is 0 and no slot is painted.
    const int pitch = h / METER_SLOTS;
    const int slot_height = pitch * 9 / 10;
    const int hold_height = std::max(pitch / 2, 1);
    for (int j = 0; j < lit; ++j) {
        int bottom = h - j * pitch;
        int top = bottom - slot_height;
        if (top < bottom && top >= 0) fills[n++] = {top, bottom, SlotColour(j)};
    }
    // The top row of the highest lit slot, one pitch above the bottom when none is lit.
    const int highest = std::max(lit, 0) - 1;
    // The hold bar sits directly on the highest lit slot. With height 330 and 20 lit slots, slot
    // 19 begins at row 131 and the candidate is 330 - 190 - 9 - 5 = 126.
    const int candidate = h - highest * pitch - slot_height - hold_height;
    // Smaller rows are higher up. The initial INT_MAX makes the first call take the candidate.
    if (candidate <= state->hold_row) {
        state->hold_row = candidate;
        state->hold_count = kHoldDraws;
        state->fall_step = kFirstFallStep;
    } else if (state->hold_count > 0) {
        --state->hold_count;
    } else {
        // The limit stops the fall at the present level's row.
        state->hold_row = std::min(state->hold_row + state->fall_step, candidate);
        state->fall_step = int(1.4 * state->fall_step);
    }
    // With height 330 and nothing lit the hold row is 326, and 326 + 5 passes the bottom, so it is
    // left out.
    if (state->hold_row >= 0 && state->hold_row + hold_height <= h)
        fills[n++] = {state->hold_row, state->hold_row + hold_height, kHold};
    return n;
}
