/*
 * Checks that CSenderTable judges senders from its last read alone, and just for the trust time.
 * The steps of the test build on each other: a judgement before any read, one read judged at
 * several ages, then two further reads that replace the rows.
 */
#include "service/wire/sender_table.h"

#include <gtest/gtest.h>

#include "service/wire/command_protocol.h"

namespace {

const uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order
const NET_ENDPOINT_OWNER kRows[] = {{kLoopback, 0x1127, 100}, {kLoopback, 0x2227, 200}, {0, 0x3327, 300}};

// One read judges every sender it lists while it is fresh, and nothing after that.
TEST(SenderTable, OneReadJudgesEverySenderItListsForTheTrustTime) {
    // The clock reaches 0 after 256 ms, so 1000 ms after the read it shows 744. Only the unsigned
    // difference of the two times still gives 1000; comparing them directly would fail.
    const uint32_t kRead = 0xFFFFFF00;  // the clock wraps within the trust time
    const struct {
        const char* name;
        uint32_t pid;
        NET_PEER from;
        uint32_t since_ms;
        int result;
    } cases[] = {
        {"the first owner", 100, {kLoopback, 0x1127}, 0, ZR_OK},
        {"the second owner, later", 200, {kLoopback, 0x2227}, CSenderTable::kTrustMs, ZR_OK},
        {"an owner of every address", 300, {kLoopback, 0x3327}, 500, ZR_OK},
        {"after the trust time", 100, {kLoopback, 0x1127}, CSenderTable::kTrustMs + 1, ZR_ERR_PARAM},
        {"another owner's endpoint", 100, {kLoopback, 0x2227}, 0, ZR_ERR_PARAM},
        {"an endpoint the read did not see", 100, {kLoopback, 0x4427}, 0, ZR_ERR_PARAM},
        {"pid 0", 0, {kLoopback, 0x1127}, 0, ZR_ERR_PARAM},
    };
    CSenderTable table;
    EXPECT_EQ(table.Judge(100, NET_PEER{kLoopback, 0x1127}, kRead), ZR_ERR_PARAM) << "before any read";
    ASSERT_TRUE(table.Replace(kRows, 3, kRead));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.Judge(c.pid, c.from, kRead + c.since_ms), c.result);
    }
    // A new read is all that counts.
    ASSERT_TRUE(table.Replace(kRows + 1, 1, kRead + 2000));
    // Judged at the moment of the new read, so pid 100 is refused for its missing row and not for
    // age.
    EXPECT_EQ(table.Judge(100, NET_PEER{kLoopback, 0x1127}, kRead + 2000), ZR_ERR_PARAM);
    EXPECT_EQ(table.Judge(200, NET_PEER{kLoopback, 0x2227}, kRead + 2000), ZR_OK);
    // No rows is a valid read. The one before is just 1000 ms old here, so pid 200 would still
    // pass if its row had been kept.
    ASSERT_TRUE(table.Replace(nullptr, 0, kRead + 3000));
    EXPECT_EQ(table.Judge(200, NET_PEER{kLoopback, 0x2227}, kRead + 3000), ZR_ERR_PARAM) << "an empty read";
}

}  // namespace
