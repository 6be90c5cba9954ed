// The sender check on real sockets: the service side replies with CheckRequestSender's result.
#include "service/messenger/udp_owner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "service/messenger/tests/messenger_fixture.h"
#include "service/messenger/tests/udp_table_reads.h"
#include "service/wire/command_codec.h"
#include "tests/support/test_process.h"

namespace {

class SenderCheckTest : public MessengerTest {
protected:
    void OnMessage(const char* payload, int length, const sockaddr_in* from) override {
        COMMAND_REQUEST request;
        if (DecodeRequest(payload, size_t(length), &request) != ZR_OK) return;
        uint8_t reply[COMMAND_REPLY_DATAGRAM_SIZE];
        BuildReplyDatagram(reply, request.header, CheckRequestSender(request.header.pid, from),
                           GetCurrentProcessId(), 1);
        m_pMsger->SendTo(reply, sizeof(reply), from);
    }

    static std::vector<uint8_t> OpenCard(uint32_t pid) {
        COMMAND_REQUEST request = {};
        request.header.cmd = NET_COMMAND_OPEN_CARD;
        request.header.pid = pid;
        request.header.port = -1;
        std::vector<uint8_t> datagram(COMMAND_REQUEST_DATAGRAM_MAX);
        datagram.resize(EncodeRequestDatagram(request, 1, datagram.data(), datagram.size()));
        return datagram;
    }

    // The result of the reply to `datagram`, or -1 when none came.
    static int ResultOf(const std::vector<uint8_t>& datagram) {
        COMMAND_REPLY reply;
        if (datagram.size() != COMMAND_REPLY_DATAGRAM_SIZE ||
            !DecodeReply(datagram.data() + NET_PACKET_HEADER_SIZE, COMMAND_REPLY_SIZE, &reply))
            return -1;
        EXPECT_EQ(reply.req_cmd, NET_COMMAND_OPEN_CARD);
        return int(reply.result);
    }
};

TEST_F(SenderCheckTest, OnlyTheSendingProcessMayNameItself) {
    const uint32_t self = GetCurrentProcessId();
    struct CASE {
        const char* name;
        bool bind_loopback;
        uint32_t pid;
        int result;
    };
    const CASE cases[] = {
        {"own pid, socket on 127.0.0.1", true, self, ZR_OK},
        {"own pid, socket bound by its first send", false, self, ZR_OK},
        {"another pid", true, self + 4, ZR_ERR_PARAM},
        {"pid 0", true, 0, ZR_ERR_PARAM},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ClientSocket_t client(c.bind_loopback);
        client.Send(OpenCard(c.pid), m_server);
        EXPECT_EQ(ResultOf(client.Receive(5000)), c.result);
    }
}

// Senders that ask one after the other are judged from one read of the endpoint table, which
// costs seconds on a slow machine: a read for each would keep the service from anything else.
TEST_F(SenderCheckTest, OneReadOfTheTableConfirmsEverySenderItLists) {
    ClientSocket_t clients[4];
    // A socket is listed with its owner once it has sent.
    for (ClientSocket_t& c : clients) c.Send({0}, m_server);
    const long reads = qctest::UdpTableReads();
    for (int round = 0; round < 2; ++round) {
        for (ClientSocket_t& c : clients) {
            c.Send(OpenCard(GetCurrentProcessId()), m_server);
            EXPECT_EQ(ResultOf(c.Receive(5000)), ZR_OK);
        }
    }
    // The trust of a read may end between two requests.
    EXPECT_LE(qctest::UdpTableReads() - reads, 2);
}

TEST_F(SenderCheckTest, AnotherProcessClaimingOurPidIsRefused) {
    std::vector<uint8_t> request = OpenCard(GetCurrentProcessId());
    std::wstring hex;
    for (uint8_t b : request) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        hex += two;
    }
    qctest::CHILD_RESULT probe =
        qctest::RunBesideTest(L"qc_probe.exe", L"udp " + std::to_wstring(ntohs(m_server.sin_port)) + L" " + hex, 20000);
    ASSERT_TRUE(probe.ran && probe.exit_code == 0) << probe.output;
    const std::string prefix = "reply=";
    ASSERT_EQ(probe.output.compare(0, prefix.size(), prefix), 0) << probe.output;
    std::vector<uint8_t> reply;
    for (size_t i = prefix.size(); i + 1 < probe.output.size() && isxdigit(probe.output[i]); i += 2)
        reply.push_back(uint8_t(std::stoul(probe.output.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(ResultOf(reply), ZR_ERR_PARAM);
}

}  // namespace
