/*
 * Hand-built datagrams go through real loopback sockets, and the results are read from the
 * payloads the callback recorded and from the messenger's counters. Delivery happens on another
 * thread, so tests wait for a message or a count before they judge. The blocked fixture holds that
 * thread inside the callback, which lets the queue fill up and a stuck close be tried.
 */
#include "service/messenger/udp_msger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "service/messenger/tests/messenger_fixture.h"
#include "service/wire/net_packet.h"

namespace {

// One datagram of a message: header fields as given, then the payload text.
std::vector<uint8_t> Datagram(int64_t msg_id, uint32_t total_len, uint32_t continued, const std::string& payload) {
    NET_PACKET_HEADER h;
    // The size passed is that of this one datagram; total_len and continued are then overwritten,
    // so a test can describe any piece of a longer message.
    FillPacketHeader(&h, msg_id, uint32_t(NET_PACKET_HEADER_SIZE + payload.size()));
    h.total_len = total_len;
    h.continued = continued;
    std::vector<uint8_t> bytes(sizeof(h) + payload.size());
    memcpy(bytes.data(), &h, sizeof(h));
    memcpy(bytes.data() + sizeof(h), payload.data(), payload.size());
    return bytes;
}

// A whole message in one datagram: total_len equals its own size and nothing continues it.
std::vector<uint8_t> Single(const std::string& payload) {
    return Datagram(1, uint32_t(NET_PACKET_HEADER_SIZE + payload.size()), 0, payload);
}

TEST_F(MessengerTest, BindsTheFirstFreePortFrom10033) {
    // Hold the first port (unless another process of the machine already does), then ask a
    // second messenger for it.
    sockaddr_in first = qctest::LoopbackAddress(10033);
    SOCKET hold = socket(AF_INET, SOCK_DGRAM, 0);
    bind(hold, reinterpret_cast<sockaddr*>(&first), sizeof(first));

    CUdpMsger* second = CreateUdpMsger();
    ASSERT_TRUE(second->Open(nullptr, 10033, true));
    uint16_t bound = ntohs(second->GetLocalAddr()->sin_port);
    EXPECT_GT(bound, 10033);
    EXPECT_EQ(second->GetLocalAddr()->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // Every port passed over must really be taken: if 10035 was bound, binding 10033 and 10034 has
    // to fail here.
    for (int port = 10033; port < bound; ++port) {
        SOCKET probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = qctest::LoopbackAddress(uint16_t(port));
        EXPECT_NE(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << "port " << port << " was free";
        closesocket(probe);
    }
    // The reported port is the one that receives.
    ClientSocket_t client;
    client.Send(Single("to the second"), *second->GetLocalAddr());
    qctest::WaitUntil([&] { return second->GetStats().queued != 0; }, 5000);
    EXPECT_EQ(second->GetStats().queued, 1u);

    CUdpMsger* fixed = CreateUdpMsger();
    // Without the search flag a taken port is a failure, and 65536 does not fit a 16-bit port even
    // with it.
    EXPECT_FALSE(fixed->Open(nullptr, 10033, false));
    EXPECT_FALSE(fixed->Open(nullptr, 65536, true));
    fixed->Release();
    second->Release();
    closesocket(hold);
}

TEST_F(MessengerTest, JoinsEachSendersDatagramsAcrossDelaysAndInterleaving) {
    ClientSocket_t a;
    ClientSocket_t b;
    // total_len counts one header for each datagram: three pieces of 3 bytes give three headers
    // plus 9.
    const uint32_t a_total = 3 * NET_PACKET_HEADER_SIZE + 9;
    const uint32_t b_total = 2 * NET_PACKET_HEADER_SIZE + 4;
    a.Send(Datagram(11, a_total, 0, "abc"), m_server);
    // UDP gives no order between two sockets, so the pauses let one sender's datagram arrive
    // before the other's next one.
    Sleep(50);
    b.Send(Single("single"), m_server);
    Sleep(50);
    a.Send(Datagram(11, a_total, 1, "def"), m_server);
    b.Send(Datagram(12, b_total, 0, "wx"), m_server);
    Sleep(50);
    a.Send(Datagram(11, a_total, 1, "ghi"), m_server);
    Sleep(50);
    b.Send(Datagram(12, b_total, 1, "yz"), m_server);

    std::vector<RECEIVED> got = WaitForMessages(3);
    ASSERT_EQ(got.size(), 3u);
    // Messages come out in the order they are completed, so this one overtakes the message that a
    // began earlier.
    EXPECT_EQ(got[0].payload, "single");
    EXPECT_EQ(got[0].port, b.Port());
    EXPECT_EQ(got[1].payload, "abcdefghi");
    EXPECT_EQ(got[1].port, a.Port());
    EXPECT_EQ(got[2].payload, "wxyz");
    EXPECT_EQ(got[2].port, b.Port());
    UDP_MSGER_STATS stats = m_pMsger->GetStats();
    // The counter is of datagrams, not messages: 3 + 1 + 2.
    EXPECT_EQ(stats.queued, 6u);
    EXPECT_EQ(stats.join.bad + stats.join.stray + stats.join.broken + stats.dropped_full, 0u);
}

TEST_F(MessengerTest, BadDatagramsAreCountedAndNeverDelivered) {
    ClientSocket_t client;
    std::vector<uint8_t> magic = Single("magic");
    magic[0] ^= 1;
    std::vector<uint8_t> past_end = Single("past end");
    past_end[24] += 1;  // pkt_len one beyond the bytes sent
    std::vector<uint8_t> short_one = Single("x");
    // The cut falls before pkt_len at offset 24, so the header itself is incomplete.
    short_one.resize(20);
    client.Send(magic, m_server);
    client.Send(past_end, m_server);
    client.Send(short_one, m_server);
    // A continuation of message 5, whose first piece was never sent, is well formed and so counts
    // as stray, not bad.
    client.Send(Datagram(5, 200, 1, "stray"), m_server);
    client.Send(Single("good"), m_server);
    std::vector<RECEIVED> got = WaitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "good");
    UDP_MSGER_STATS stats = WaitForStats([](const UDP_MSGER_STATS& s) { return s.join.bad == 3; });
    EXPECT_EQ(stats.join.bad, 3u);
    EXPECT_EQ(stats.join.stray, 1u);
}

TEST_F(MessengerTest, SendToSplitsALongMessageAndReportsTheBoundPort) {
    CUdpMsger* client = CreateUdpMsger();
    // Port 0 lets the system choose, so the real port must be read back from GetLocalAddr.
    ASSERT_TRUE(client->Open(L"127.0.0.1", 0, false));
    uint16_t client_port = ntohs(client->GetLocalAddr()->sin_port);
    EXPECT_NE(client_port, 0);

    std::string payload(10000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char('a' + i % 23);
    std::vector<uint8_t> message = Single(payload);
    client->SendTo(message.data(), int(message.size()), L"127.0.0.1", ntohs(m_server.sin_port));

    std::vector<RECEIVED> got = WaitForMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, payload);
    EXPECT_EQ(got[0].port, client_port);
    // Two such datagrams hold 8,192 bytes, too few for the payload; three hold 12,288, enough for
    // the headers too.
    EXPECT_EQ(m_pMsger->GetStats().queued, 3u);  // 10,000 bytes in datagrams of 4,096
    client->Release();
}

class BlockedMessengerTest : public MessengerTest {
protected:
    void SetUp() override {
        // Both events are manual-reset: once m_hRelease is set, later messages pass straight
        // through. They are made before the messenger opens because its callback uses them.
        m_hEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        MessengerTest::SetUp();
    }
    void TearDown() override {
        // The callback must be let go before the messenger is released, and the handles stay open
        // until no callback can use them.
        SetEvent(m_hRelease);
        MessengerTest::TearDown();
        CloseHandle(m_hEntered);
        CloseHandle(m_hRelease);
    }
    // The first message holds the dispatch thread until m_hRelease is set.
    void OnMessage(const char* payload, int length, const sockaddr_in* from) override {
        // Recorded first, and the base class has dropped m_lock by the time this waits, so the
        // test can read the messages meanwhile.
        MessengerTest::OnMessage(payload, length, from);
        SetEvent(m_hEntered);
        WaitForSingleObject(m_hRelease, INFINITE);
    }

    HANDLE m_hEntered = nullptr;
    HANDLE m_hRelease = nullptr;
};

TEST_F(BlockedMessengerTest, DropsDatagramsWhileMoreThan200Wait) {
    ClientSocket_t client;
    client.Send(Single("first"), m_server);
    // From here on the first message is out of the queue and no longer counts as waiting.
    ASSERT_EQ(WaitForSingleObject(m_hEntered, 5000), DWORD(WAIT_OBJECT_0));

    // 259 more while the dispatch thread is held: 201 wait, the rest are dropped. Sent in
    // batches, so that the socket's own buffer never overflows.
    const uint32_t more = 259;
    for (uint32_t sent = 0; sent < more;) {
        for (int i = 0; i < 20 && sent < more; ++i, ++sent) client.Send(Single("m" + std::to_string(sent)), m_server);
        // Each datagram ends up either queued or dropped, so after the first batch of 20 the sum
        // must reach 21, with "first" included.
        UDP_MSGER_STATS s = WaitForStats([&](const UDP_MSGER_STATS& st) { return st.queued + st.dropped_full >= 1 + sent; });
        ASSERT_EQ(s.queued + s.dropped_full, 1 + sent);
    }
    UDP_MSGER_STATS stats = m_pMsger->GetStats();
    // The message in the callback plus 201 waiting: the last is still accepted because 200 waiting
    // is not more than 200. The other 58 are dropped.
    EXPECT_EQ(stats.queued, 1u + 201u);
    EXPECT_EQ(stats.dropped_full, more - 201u);

    SetEvent(m_hRelease);
    std::vector<RECEIVED> got = WaitForMessages(202);
    ASSERT_EQ(got.size(), 202u);
    EXPECT_EQ(got[1].payload, "m0");
    // m0 to m200 fill places 1 to 201, so the newest datagrams were the ones lost, not the oldest.
    EXPECT_EQ(got[201].payload, "m200");

    // Caught up: the next datagram takes a free package again.
    client.Send(Single("after"), m_server);
    got = WaitForMessages(203);
    ASSERT_EQ(got.size(), 203u);
    EXPECT_EQ(got[202].payload, "after");
    EXPECT_EQ(m_pMsger->GetStats().dropped_full, more - 201u);
}

TEST_F(BlockedMessengerTest, TimedCloseEndsAStuckDispatchThread) {
    ClientSocket_t client;
    client.Send(Single("stuck"), m_server);
    ASSERT_EQ(WaitForSingleObject(m_hEntered, 5000), DWORD(WAIT_OBJECT_0));
    DWORD start = GetTickCount();
    // m_hRelease is still unset, so the callback cannot return by itself. TearDown later calls
    // Release on the closed messenger, which must work too.
    m_pMsger->Close(true);
    // Each thread gets 1,000 ms; an untimed wait would never return.
    EXPECT_LT(GetTickCount() - start, 10000u);
    // Closed: the port is free again.
    SOCKET again = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(bind(again, reinterpret_cast<const sockaddr*>(&m_server), sizeof(m_server)), 0);
    closesocket(again);
}

}  // namespace
