// A card server in this process, over the simulated card API left uninitialised: what it
// answers when its command thread could not start. Replies land in this program's own
// ServiceReply instead of going out through the service's messenger.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "service/card_server.h"
#include "service/lock.h"
#include "service/service_reply.h"
#include "tests/support/thread_start_failure.h"

namespace {

struct REPLY {
    uint32_t cmd;
    int result;
};

TLock_t g_replyLock;
std::vector<REPLY> g_replies;

std::vector<REPLY> Replies() {
    ATLock_t hold(&g_replyLock);
    return g_replies;
}

}  // namespace

void ServiceReply(const COMMAND_HEADER& request, int result, const sockaddr_in&) {
    ATLock_t hold(&g_replyLock);
    g_replies.push_back({request.cmd, result});
}

namespace {

TEST(CardServerTest, ACardWhoseCommandThreadCouldNotStartAnswersOpenAndCloseAtOnce) {
    ZRAPI_CARD_INFO record = {};
    record.port_count = 1;
    record.ports[0].capture_caps = 1;
    std::unique_ptr<CZRCardServer> card;
    {
        qctest::CThreadStartFailure_t fail(0, 1);
        card.reset(new CZRCardServer(&record));
        ASSERT_EQ(fail.Failed(), 1);
    }
    const sockaddr_in from = {};
    const uint32_t commands[] = {NET_COMMAND_OPEN_CARD, NET_COMMAND_CLOSE_CARD};
    for (uint32_t cmd : commands) {
        COMMAND_REQUEST request = {};
        request.header.cmd = cmd;
        request.header.pid = GetCurrentProcessId();
        card->PostCommand(request, from);
        const std::vector<REPLY> replies = Replies();
        ASSERT_FALSE(replies.empty()) << "command " << cmd << " is left to wait for a reply that never comes";
        EXPECT_EQ(replies.back().cmd, cmd);
        EXPECT_EQ(replies.back().result, ZR_ERR_MEMORY);
    }
    EXPECT_EQ(card->Handle(), nullptr);
    EXPECT_EQ(Replies().size(), 2u);
}

}  // namespace
