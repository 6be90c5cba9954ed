/*
 * Runs a byte budget through takes and gives in sequence, checking the held total after each step,
 * then tries one very large take.
 */
#include <gtest/gtest.h>

#include "decklink/engine/picture_budget.h"

namespace {

// Each step takes (or, negative, gives back) bytes; a take past the limit counts nothing.
TEST(PictureBudget, TakesUpToItsLimitAndNothingOfATakeThatWouldPassIt) {
    struct STEP {
        int64_t bytes;
        bool taken;
        int64_t held;
    };
    // Each row builds on the last: at 750 held of 1000, 251 is refused and leaves 750, while 250
    // fits exactly.
    const STEP steps[] = {
        {600, true, 600}, {400, true, 1000}, {1, false, 1000}, {-250, true, 750},
        {251, false, 750}, {250, true, 1000}, {0, true, 1000}, {-1000, true, 0},
    };
    CPictureBudget_t budget(1000);
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.bytes);
        if (step.bytes < 0) {
            budget.Give(-step.bytes);
        } else {
            EXPECT_EQ(budget.Take(step.bytes), step.taken);
        }
        EXPECT_EQ(budget.Held(), step.held);
    }
    CPictureBudget_t unlimited(INT64_MAX);
    // The cast comes before the shift because 80 << 30 overflows a 32-bit int.
    EXPECT_TRUE(unlimited.Take(int64_t(80) << 30)) << "80 GB within the 64-bit build's limit";
}

}  // namespace
