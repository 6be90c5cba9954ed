#include <gtest/gtest.h>

#include "decklink/engine/time_tracker.h"

namespace {

enum PLACE { SPAN, UNITS_AT, UNITS };

struct STEP {
    PLACE place;
    int64_t start_ms;  // SPAN and UNITS_AT
    int64_t end_ms;    // SPAN
    int64_t units;     // UNITS_AT and UNITS
    ITEM_SPAN want;
};

void PlaceEach(CTimeTracker_t& tracker, const STEP* steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const STEP& step = steps[i];
        SCOPED_TRACE(i);
        CTimeTracker_t::PLACEMENT placement = step.place == SPAN ? tracker.PlanSpan(step.start_ms, step.end_ms)
                                              : tracker.PlanUnits(step.place == UNITS_AT, step.start_ms, step.units);
        // A plan alone changes nothing.
        CTimeTracker_t::PLACEMENT again = step.place == SPAN ? tracker.PlanSpan(step.start_ms, step.end_ms)
                                          : tracker.PlanUnits(step.place == UNITS_AT, step.start_ms, step.units);
        EXPECT_EQ(again.span.start_ms, placement.span.start_ms);
        tracker.Commit(placement);
        EXPECT_EQ(placement.span.start_ms, step.want.start_ms);
        EXPECT_EQ(placement.span.end_ms, step.want.end_ms);
        EXPECT_EQ(tracker.NextMs(), step.want.end_ms);
    }
}

// Video frames at 29.97, truncated: untimed frames follow by their count, a frame with its own
// span sets where the next untimed one begins.
TEST(TimeTracker, VideoFramesFollowTheirCountFromTheLastSpanTruncated) {
    const STEP steps[] = {
        {UNITS, 0, 0, 1, {0, 33}},        {UNITS, 0, 0, 1, {33, 66}},         {UNITS, 0, 0, 1, {66, 100}},
        {SPAN, 1000, 1040, 0, {1000, 1040}}, {UNITS, 0, 0, 1, {1040, 1073}}, {UNITS, 0, 0, 1, {1073, 1106}},
    };
    CTimeTracker_t video(30000, 1001, false);
    EXPECT_FALSE(video.Started());
    video.Start(0);
    video.Start(500);  // started already: no change
    EXPECT_EQ(video.FirstMs(), 0);
    PlaceEach(video, steps, sizeof steps / sizeof steps[0]);
}

// Audio at 48 kHz, rounded: a timed buffer begins where it says and the untimed ones after it
// follow its first sample frame by the sample frames since, not by the sum of rounded lengths.
TEST(TimeTracker, AudioBuffersFollowTheirSampleFramesFromTheLastTimedOneRounded) {
    const STEP steps[] = {
        {UNITS, 0, 0, 1602, {0, 33}},   {UNITS, 0, 0, 1602, {33, 67}},   {UNITS_AT, 500, 0, 1920, {500, 540}},
        {UNITS, 0, 0, 1000, {540, 561}}, {UNITS, 0, 0, 1000, {561, 582}},
    };
    CTimeTracker_t audio(48000, 1, true);
    audio.Start(0);
    PlaceEach(audio, steps, sizeof steps / sizeof steps[0]);
    EXPECT_EQ(audio.UnitsMs(1608), 34);
    audio.SetLastMs(77);
    audio.Reset();
    EXPECT_FALSE(audio.Started());
    EXPECT_EQ(audio.NextMs(), 0);
    EXPECT_EQ(audio.LastMs(), 0);
}

}  // namespace
