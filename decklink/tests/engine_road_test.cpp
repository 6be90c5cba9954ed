#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decklink/tests/decklink_fixture.h"
#include "tests/support/test_process.h"

namespace dlktest {
namespace {

using ::testing::HasSubstr;

class EngineRoadTest : public DeckLinkServiceTest {};

// Two outputs of one port enable video on the service's card; the first queues a host frame
// until its pool of 50 is full, changes modes and disables video, and every queued frame's
// reference goes back to the host.
TEST_F(EngineRoadTest, OutputsEnableVideoAndQueueFramesIntoTheirPoolsUntilFull) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"engine", 60000);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    const char* expected[] = {
        "create 0x00000000",
        "schedule-off 0x80070005",  // E_ACCESSDENIED before video is on
        "buffered off 0x80004005 12345",
        "ancillary off Hp25",
        "enable-first 0x00000000",
        "enable-second 0x00000000",
        "ancillary on Hp25",
        "scheduled 50 then 0x8007000E refs 50",
        "buffered full 0x00000000 50",
        "buffered other 0x00000000 0",
        "enable-2160p 0x80004005",
        "buffered refused 0x00000000 50",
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
    };
    for (const char* line : expected) EXPECT_THAT(run.output, HasSubstr(line));
}

}  // namespace
}  // namespace dlktest
