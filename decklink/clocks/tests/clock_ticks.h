// The check that every kind of reference clock passes: ticks come at 20 ms and set a
// subscriber's event, and none comes after Stop.
#pragma once

#include <gtest/gtest.h>

#include "decklink/clocks/reference_clock.h"
#include "tests/support/wait_until.h"

inline void ExpectTicksUntilStopped(CRefenceClock* clock) {
    HANDLE event = clock->GetEvent(1);
    clock->Start(20);
    EXPECT_TRUE(qctest::WaitUntil([&] { return clock->GetTicks() >= 5; }, 10000));
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    clock->Stop();
    const uint64_t stopped = clock->GetTicks();
    Sleep(100);
    EXPECT_EQ(clock->GetTicks(), stopped) << "no tick after Stop";
}
