/*
 * Sends single requests to a running service and compares the result codes, to pin down how a
 * request finds its card and port and which processes count as holding a card. The fixture's
 * client speaks for this process, RunClient adds a second process, and CardControl asks the
 * simulated card directly. That last channel shows whether a request really changed the card,
 * whatever the service replied.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/tests/service_fixture.h"

namespace svctest {
namespace {

const GUID kNoCard = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

class ServiceRoutingTest : public ServiceTest {
protected:
    // Reads the state from the simulated card and not from the service, so a wrong reply cannot
    // hide a card left open or closed.
    bool IsOpen(const GUID& card) {
        std::string status;
        CardControl(card, "status", &status);
        return status.find("open=1") != std::string::npos;
    }
};

TEST_F(ServiceRoutingTest, EveryRequestIsAnsweredWithItsRoute) {
    // Before any process opens the card a port request is answered at once.
    EXPECT_EQ(m_client.Request(NET_COMMAND_GET_MEDIA_INFO, kCardA, PORT_CAPTURE, 2000), ZR_ERR_PORT_CLOSED);
    ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK) << "a card command ignores the port";

    // The rows with two faults fix the order of the checks. An unknown card wins over a bad port
    // (DEVICE_CHANGED, kNoCard, -1 gives DEVICE_REMOVED), and a bad port wins over a command that
    // is not for ports (kCardA, -1 gives PARAM). The command itself is judged after both, and
    // NOT_SUPPORTED is for a known port command on a port of the wrong direction.
    struct {
        const char* what;
        uint32_t cmd;
        const GUID* card;
        int32_t port;
        int result;
    } cases[] = {
        {"no card has the GUID", NET_COMMAND_OPEN_CARD, &kNoCard, 0, ZR_ERR_DEVICE_REMOVED},
        {"port out of range", NET_COMMAND_GET_MEDIA_INFO, &kCardA, 4, ZR_ERR_PARAM},
        {"negative port", NET_COMMAND_GET_MEDIA_INFO, &kCardA, -1, ZR_ERR_PARAM},
        {"port without a server", NET_COMMAND_GET_MEDIA_INFO, &kCardA, PORT_NONE, ZR_ERR_PARAM},
        {"not a port command", NET_COMMAND_DEVICE_CHANGED, &kCardA, PORT_CAPTURE, ZR_ERR_UNKNOWN_COMMAND},
        {"not a port command, bad port", NET_COMMAND_DEVICE_CHANGED, &kCardA, -1, ZR_ERR_PARAM},
        {"not a port command, no card", NET_COMMAND_DEVICE_CHANGED, &kNoCard, -1, ZR_ERR_DEVICE_REMOVED},
        {"capture command on a send port", NET_COMMAND_STOP_CAPTURE, &kCardA, PORT_SEND, ZR_ERR_NOT_SUPPORTED},
        {"signal command on a send port", NET_COMMAND_SIGNAL_NOTIFY_ON, &kCardA, PORT_SEND, ZR_ERR_NOT_SUPPORTED},
        {"send command on a capture port", NET_COMMAND_STOP_SEND, &kCardA, PORT_CAPTURE, ZR_ERR_NOT_SUPPORTED},
        {"a both-way port is a capture port", NET_COMMAND_SET_DATA, &kCardA, PORT_BOTH, ZR_ERR_NOT_SUPPORTED},
        {"media information", NET_COMMAND_GET_MEDIA_INFO, &kCardA, PORT_CAPTURE, ZR_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(m_client.Request(c.cmd, *c.card, c.port), c.result) << c.what;

    EXPECT_EQ(m_client.RequestAs(GetCurrentProcessId() + 4, NET_COMMAND_CLOSE_CARD, kCardA, -1), ZR_ERR_PARAM)
        << "a pid that did not send the request";
    EXPECT_TRUE(IsOpen(kCardA)) << "and it changed nothing";
}

TEST_F(ServiceRoutingTest, MalformedAndHeartbeatMessagesGetNoReplyOrAnError) {
    uint8_t reply[256];
    m_client.Heartbeat();
    EXPECT_EQ(m_client.Receive(reply, sizeof reply, 500), -1) << "heartbeats are never answered";

    COMMAND_REQUEST request = {};
    request.header.cmd = NET_COMMAND_BEGIN_CAPTURE;
    request.header.pid = GetCurrentProcessId();
    request.header.card_guid = kCardA;
    uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
    uint32_t n = EncodeRequestDatagram(request, 1, datagram, sizeof datagram);
    // The same datagram without its parameters: a payload too short for its command.
    auto* header = reinterpret_cast<NET_PACKET_HEADER*>(datagram);
    // Both lengths shrink with the datagram, so the header still agrees with the bytes sent and
    // the request is refused for its short payload, not for broken framing.
    header->pkt_len = header->total_len = n - 12;
    ASSERT_TRUE(m_client.SendRaw(datagram, int(n - 12)));
    int got = m_client.Receive(reply, sizeof reply, 5000);
    ASSERT_EQ(got, int(COMMAND_REPLY_DATAGRAM_SIZE));
    COMMAND_REPLY r;
    ASSERT_TRUE(DecodeReply(reply + NET_PACKET_HEADER_SIZE, size_t(got) - NET_PACKET_HEADER_SIZE, &r));
    EXPECT_EQ(r.result, uint32_t(ZR_ERR_PARAM));
    // Even a refused request gets its command and card echoed, so a client can match the error to
    // what it asked.
    EXPECT_EQ(r.req_cmd, uint32_t(NET_COMMAND_BEGIN_CAPTURE));
    EXPECT_EQ(std::memcmp(&r.header.card_guid, &kCardA, sizeof(GUID)), 0);
}

// Holders are processes, not open calls: two opens from one process need one close, and the card
// closes when its last holder is gone.
TEST_F(ServiceRoutingTest, OpeningIsCountedPerProcess) {
    ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    EXPECT_EQ(RunClient(kCardA, L"open close"), "open 0\nclose 0\n");
    EXPECT_TRUE(IsOpen(kCardA)) << "this process still holds it";
    EXPECT_EQ(RunClient(kCardA, L"close"), "close 0\n") << "a close from a process that never opened it";
    EXPECT_TRUE(IsOpen(kCardA));
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    EXPECT_EQ(m_client.Request(NET_COMMAND_CLOSE_CARD, kCardA, -1), ZR_OK);
    EXPECT_FALSE(IsOpen(kCardA)) << "opening twice and closing once closes the card";

    // A process that ends without closing is dropped when another process opens the card.
    EXPECT_EQ(RunClient(kCardA, L"open"), "open 0\n");
    // The ended process still counts here, since nothing has opened the card after it. The next
    // open drops it, which leaves this process as the sole holder, so its one close is enough.
    EXPECT_TRUE(IsOpen(kCardA));
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    EXPECT_EQ(m_client.Request(NET_COMMAND_CLOSE_CARD, kCardA, -1), ZR_OK);
    EXPECT_FALSE(IsOpen(kCardA));

    ASSERT_EQ(CardControl(kCardA, "fail open 19 1"), 0);
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_ERR_DEVICE_OPEN) << "the card API's code goes back";
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK) << "and the next open tries again";
}

}  // namespace
}  // namespace svctest
