#include <gtest/gtest.h>

#include "service/tests/service_fixture.h"

namespace svctest {
namespace {

// Waits for the device-changed notice; false on time-out or any other datagram.
bool ReceiveDeviceChanged(qctest::CSvcTestClient_t& client) {
    uint8_t datagram[256];
    int got = client.Receive(datagram, sizeof datagram, 5000);
    COMMAND_HEADER notice;
    return got == int(DEVICE_CHANGED_DATAGRAM_SIZE) &&
           DecodeDeviceChanged(datagram + NET_PACKET_HEADER_SIZE, size_t(got) - NET_PACKET_HEADER_SIZE, &notice) &&
           notice.port == -1;
}

TEST_F(ServiceTest, CardsThatLeaveAndComeBackAreAnnouncedToHeartbeatClients) {
    m_client.Heartbeat();
    Sleep(300);  // the heartbeat thread lists the client
    ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    ASSERT_EQ(m_client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, kCardA, PORT_CAPTURE, 8, 0, 0), 0);

    ASSERT_EQ(CardControl(kCardA, "remove"), 0);
    EXPECT_TRUE(ReceiveDeviceChanged(m_client));
    EXPECT_EQ(m_client.Request(NET_COMMAND_GET_MEDIA_INFO, kCardA, PORT_CAPTURE), ZR_ERR_DEVICE_REMOVED);
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardB, -1), ZR_OK) << "the other card stays";

    ASSERT_EQ(CardControl(kCardA, "add"), 0);
    EXPECT_TRUE(ReceiveDeviceChanged(m_client));
    EXPECT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    EXPECT_EQ(m_client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, kCardA, PORT_CAPTURE, 8, 0, 0), 0)
        << "a card that came back is a fresh card";
}

TEST_F(ServiceTest, AHeartbeatWhosePidDidNotSendItIsNotListed) {
    qctest::CSvcTestClient_t forged, own;
    ASSERT_TRUE(forged.Connect(m_service->Port()) && own.Connect(m_service->Port()));
    forged.HeartbeatAs(m_service->ServicePid());
    // Heartbeats are taken in order: once `own` is listed, the forged one has had its turn,
    // and a notice to it would have gone out before the one to `own`.
    bool heard = false;
    for (const char* change : {"remove", "add", "remove", "add"}) {
        own.Heartbeat();
        ASSERT_EQ(CardControl(kCardA, change), 0);
        if ((heard = ReceiveDeviceChanged(own))) break;
    }
    ASSERT_TRUE(heard) << "a heartbeat of the sending process is listed";
    uint8_t datagram[256];
    EXPECT_EQ(forged.Receive(datagram, sizeof datagram, 0), -1) << "the forged heartbeat's endpoint heard of it too";
}

}  // namespace
}  // namespace svctest
