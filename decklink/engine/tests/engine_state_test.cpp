/*
 * Runs each call in the table through ModeAfterCall from each of the three modes and compares both
 * the verdict and the mode it leaves. Calls and modes outside the table must be refused as well.
 */
#include <gtest/gtest.h>

#include "decklink/engine/engine_state.h"

namespace {

// The mode each call leaves, by the mode it finds; REFUSED: the call fails in that mode.
const int REFUSED = -1;
const struct {
    ENGINE_CALL call;
    // The mode's own value is the index, so the enum has to count up from 0 in this order.
    int after[3];  // from none, synchronous, scheduled
} kTable[] = {
    //                                none              synchronous       scheduled
    {CALL_DISPLAY_SYNC,      {MODE_SYNCHRONOUS, MODE_SYNCHRONOUS, REFUSED}},
    {CALL_WRITE_AUDIO_SYNC,  {MODE_SYNCHRONOUS, MODE_SYNCHRONOUS, REFUSED}},
    {CALL_SCHEDULE,          {MODE_NONE,        REFUSED,          MODE_SCHEDULED}},
    {CALL_BEGIN_PREROLL,     {MODE_SCHEDULED,   REFUSED,          MODE_SCHEDULED}},
    {CALL_START_PLAYBACK,    {MODE_SCHEDULED,   REFUSED,          MODE_SCHEDULED}},
};

TEST(EngineState, EachCallIsAllowedOrRefusedInEachModeAsTheTableSays) {
    for (const auto& row : kTable)
        for (int mode = MODE_NONE; mode <= MODE_SCHEDULED; ++mode) {
            SCOPED_TRACE(testing::Message() << "call " << row.call << " in mode " << mode);
            // 99 is no mode, so an allowed call that leaves its result unwritten fails the
            // comparison below.
            ENGINE_MODE after = ENGINE_MODE(99);
            bool allowed = ModeAfterCall(row.call, ENGINE_MODE(mode), &after);
            EXPECT_EQ(allowed, row.after[mode] != REFUSED);
            if (allowed) {
                EXPECT_EQ(after, row.after[mode]);
            }
        }
    ENGINE_MODE after = MODE_NONE;
    EXPECT_FALSE(ModeAfterCall(ENGINE_CALL_COUNT, MODE_NONE, &after));
    // Mode 3 lies one past the table's last column.
    EXPECT_FALSE(ModeAfterCall(CALL_SCHEDULE, ENGINE_MODE(3), &after));
}

}  // namespace
