#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "decklink/tests/decklink_fixture.h"
#include "tests/support/test_process.h"

namespace dlktest {
namespace {

using ::testing::HasSubstr;

class OlderRoadTest : public DeckLinkServiceTest {};

// A host of each older output version enables video on the service's card, queues frames
// and disables video again: each call reaches the engine's method of the same name, whose
// answers differ from their neighbours' (the audio count, the other enable and disable).
TEST_F(OlderRoadTest, EachOlderOutputVersionReachesTheEnginesVideoMethods) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"older", 60000);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    const char* const lines[] = {
        " query 0x00000000",
        " buffered off 0x80004005 12345",
        " enable 0x00000000",
        " buffered on 0x00000000 0",
        " create 0x00000000",
        " schedule 0x00000000",
        " schedule 0x00000000",
        " schedule 0x00000000",
        " buffered queued 0x00000000 3",
        " ancillary 0x00000000",
        " ancillary-mode Hp25",
        " disable 0x00000000",
        " buffered disabled 0x80004005 12345",
        " frame-release 0",
        " release 0",
    };
    for (const char* version : {"v11_4", "v10_11", "v9_9"}) {
        std::string block;
        for (const char* line : lines) block += version + std::string(line) + "\n";
        EXPECT_THAT(run.output, HasSubstr(block)) << version;
    }
}

}  // namespace
}  // namespace dlktest
