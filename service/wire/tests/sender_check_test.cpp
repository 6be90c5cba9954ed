/*
 * Checks the rule that decides whether a process owns the endpoint a request came from. Each case
 * gives a CSenderJudge the claimed pid and the sending endpoint, adds the table's rows one by one
 * and then asks for the result.
 */
#include "service/wire/sender_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "service/wire/command_protocol.h"

namespace {

struct ROW {
    uint32_t addr;
    uint16_t port;
    uint32_t pid;
};

const uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order
const uint32_t kOtherLoopback = 0x0200007F;
const uint16_t kPort = 0x8813;
const uint16_t kOtherPort = 0x8913;
const uint32_t kPid = 100;

struct CASE {
    const char* name;
    uint32_t pid;
    std::vector<ROW> rows;
    int result;
};

// A row for the exact address outweighs one for address 0, whichever of them names the pid. Two
// owners of the same endpoint leave the sender in doubt, so it is refused.
const CASE kCases[] = {
    {"owner matches", kPid, {{kOtherLoopback, kPort, 7}, {kLoopback, kPort, kPid}}, ZR_OK},
    {"another owner", kPid, {{kLoopback, kPort, 200}}, ZR_ERR_PARAM},
    {"endpoint not listed", kPid, {{kLoopback, kOtherPort, kPid}, {kOtherLoopback, kPort, kPid}}, ZR_ERR_PARAM},
    {"empty table", kPid, {}, ZR_ERR_PARAM},
    {"bound to every address, owner matches", kPid, {{0, kPort, kPid}}, ZR_OK},
    {"bound to every address, another owner", kPid, {{0, kPort, 200}}, ZR_ERR_PARAM},
    {"the exact address wins over every address", kPid, {{0, kPort, 200}, {kLoopback, kPort, kPid}}, ZR_OK},
    {"the exact address of another owner", kPid, {{0, kPort, kPid}, {kLoopback, kPort, 200}}, ZR_ERR_PARAM},
    {"the endpoint shared with another owner", kPid, {{kLoopback, kPort, kPid}, {kLoopback, kPort, 200}},
     ZR_ERR_PARAM},
    {"pid 0 never owns", 0, {{kLoopback, kPort, 0}}, ZR_ERR_PARAM},
};

TEST(SenderJudge, AcceptsOnlyTheOwnerOfTheSendingEndpoint) {
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.name);
        CSenderJudge judge(c.pid, NET_PEER{kLoopback, kPort});
        for (const ROW& r : c.rows) judge.AddRow(r.addr, r.port, r.pid);
        // Asked after the last row, because a later row can turn the answer: in the shared case
        // the first row alone would give ZR_OK.
        EXPECT_EQ(judge.Result(), c.result);
    }
}

}  // namespace
