#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "decklink/engine/engine_capacity.h"
#include "decklink/tests/decklink_fixture.h"
#include "tests/support/test_process.h"

namespace dlktest {
namespace {

using ::testing::HasSubstr;

class EngineRoadTest : public DeckLinkServiceTest {};

// Two outputs of one port enable video on the service's card; the first queues a host frame
// until its pool is full, enables the same mode again and keeps its queue, changes modes and
// disables video, and every queued frame's reference goes back to the host.
TEST_F(EngineRoadTest, OutputsEnableVideoAndQueueFramesIntoTheirPoolsUntilFull) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"engine", 60000);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    const std::string pool = std::to_string(kVideoPoolItems);
    const std::string expected[] = {
        "create 0x00000000",
        "schedule-off 0x80070005",  // E_ACCESSDENIED before video is on
        "buffered off 0x80004005 12345",
        "ancillary off Hp25",
        "enable-first 0x00000000",
        "enable-second 0x00000000",
        "ancillary on Hp25",
        "scheduled " + pool + " then 0x8007000E refs " + pool,
        "buffered full 0x00000000 " + pool,
        "buffered other 0x00000000 0",
        "enable-same 0x00000000",
        "buffered same-mode 0x00000000 " + pool,
        "enable-2160p 0x80004005",
        "buffered refused 0x00000000 " + pool,
        "enable-1080i 0x00000000",
        "ancillary 1080i Hi50",
        "after-mode refs 0",
        "buffered after-mode 0x00000000 0",
        "create-bgra 0x00000000",
        "schedule-bgra 0x00000000",
        "create-short-rows 0x80070057",
        "schedule-null 0x80070057",
        "queued refs 3",
        "disable 0x00000000",
        "disabled refs 0",
        "buffered disabled 0x80004005",
        "second refs 5",
        "release-second 0",
        "released refs 0",
        "release-first 0",
        "clock-enable 0x00000000",
    };
    for (const std::string& line : expected) EXPECT_THAT(run.output, HasSubstr(line));
    // The hardware reference clock steps well within a frame of 60p.
    long long ticks = 0, median_us = 0;
    int within = 0;
    const char* clock = strstr(run.output.c_str(), "clock-60p ");
    ASSERT_TRUE(clock && sscanf(clock, "clock-60p ticks=%lld median_step_us=%lld within_frame=%d", &ticks, &median_us,
                                &within) == 3)
        << run.output;
    EXPECT_EQ(ticks, 1000);
    EXPECT_GE(median_us, 0);
    EXPECT_LT(median_us, 2000);
    EXPECT_EQ(within, 1);
}

}  // namespace
}  // namespace dlktest
