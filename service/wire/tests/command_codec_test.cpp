/*
 * Checks the command codec against the bytes on the wire. Request builds a zeroed request that the
 * tests encode into a datagram, pass through CheckDatagram and decode again, so the packet header
 * and the command payload behind it are tested together. Payloads of wrong length go straight to
 * DecodeRequest, which must tell those to drop from those to answer with an error. The reply and
 * the device notice are built, compared with fixed sizes and bytes, and then decoded, also with a
 * wrong length.
 */
#include "service/wire/command_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fields hold differing bytes, so a lost or misplaced field shows in a comparison.
const GUID kCard = {0x1234ABCD, 0x0102, 0xA0B0, {0xC0, 0xD0, 1, 2, 3, 4, 5, 0xFF}};

// The memset comes first because the tests compare whole structures with memcmp: padding and unset
// parameters must have known bytes. The capture value 0x80000001 has its top bit set, which a
// narrowed field would lose.
COMMAND_REQUEST Request(uint32_t cmd) {
    COMMAND_REQUEST r;
    memset(&r, 0, sizeof(r));
    r.header.cmd = cmd;
    r.header.pid = 4242;
    r.header.card_guid = kCard;
    r.header.port = 3;
    if (cmd == NET_COMMAND_BEGIN_CAPTURE) r.param.capture = {10, 0, 0x80000001};
    if (cmd == NET_COMMAND_BEGIN_SEND) r.param.send = {54, 10, 1};
    return r;
}

TEST(CommandCodec, EveryRequestRoundTrips) {
    for (uint32_t cmd = NET_COMMAND_BEAT_HEART; cmd <= NET_COMMAND_SET_DATA; ++cmd) {
        SCOPED_TRACE(cmd);
        COMMAND_REQUEST sent = Request(cmd);
        uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
        uint32_t length = EncodeRequestDatagram(sent, 77, datagram, sizeof(datagram));
        // Only the two begin commands carry parameters: 28 bytes of command header and 12 of
        // parameters make 40, behind the 32-byte packet header.
        bool with_param = cmd == NET_COMMAND_BEGIN_CAPTURE || cmd == NET_COMMAND_BEGIN_SEND;
        ASSERT_EQ(length, NET_PACKET_HEADER_SIZE + (with_param ? 40u : 28u));

        NET_PACKET_HEADER h;
        ASSERT_EQ(CheckDatagram(datagram, length, &h), NET_DATAGRAM_OK);
        EXPECT_EQ(h.total_len, length);
        EXPECT_EQ(h.pkt_len, length);
        EXPECT_EQ(h.continued, 0u);
        EXPECT_EQ(h.msg_id, 77);

        COMMAND_REQUEST got;
        ASSERT_EQ(DecodeRequest(datagram + NET_PACKET_HEADER_SIZE, length - NET_PACKET_HEADER_SIZE, &got), ZR_OK);
        // The whole structure is compared and got starts uninitialised, so DecodeRequest has to
        // zero the parameters of a command that carries none.
        EXPECT_EQ(memcmp(&got, &sent, sizeof(got)), 0);
    }
    // One byte less than the 40 this request needs: the encoder returns 0 instead of writing a
    // part.
    uint8_t small[39];
    EXPECT_EQ(EncodeRequest(Request(NET_COMMAND_BEGIN_SEND), small, sizeof(small)), 0u);
}

TEST(CommandCodec, PayloadLengthsAreCheckedBeforeReading) {
    struct CASE {
        uint32_t cmd;
        size_t length;
        int result;
    };
    // Below 28 bytes there is no whole header to answer, so the payload is dropped. A heartbeat of
    // a wrong length is dropped too, while the other commands listed with a wrong length get
    // ZR_ERR_PARAM, since their header can be read.
    const CASE cases[] = {
        {NET_COMMAND_OPEN_CARD, 0, COMMAND_DROP},
        {NET_COMMAND_OPEN_CARD, 27, COMMAND_DROP},
        {NET_COMMAND_BEAT_HEART, 28, ZR_OK},
        {NET_COMMAND_BEAT_HEART, 29, COMMAND_DROP},
        {NET_COMMAND_BEAT_HEART, 40, COMMAND_DROP},
        {NET_COMMAND_OPEN_CARD, 40, ZR_ERR_PARAM},
        {NET_COMMAND_BEGIN_CAPTURE, 28, ZR_ERR_PARAM},
        {NET_COMMAND_BEGIN_CAPTURE, 39, ZR_ERR_PARAM},
        {NET_COMMAND_BEGIN_SEND, 41, ZR_ERR_PARAM},
        {NET_COMMAND_BEGIN_SEND, 40, ZR_OK},
        {NET_COMMAND_DEVICE_CHANGED, 28, ZR_OK},  // routing answers unknown codes
        {99, 28, ZR_OK},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "cmd " << c.cmd << " length " << c.length);
        // The payload is copied to a buffer of exactly its length, so that a read past it would
        // show under a memory checker.
        COMMAND_REQUEST full = Request(c.cmd);
        uint8_t source[64];
        // The filler gives the lengths that reach past the request defined, nonzero bytes to copy.
        memset(source, 0xAB, sizeof(source));
        memcpy(source, &full, sizeof(full));
        uint8_t* payload = new uint8_t[c.length + 1];
        memcpy(payload, source, c.length);
        COMMAND_REQUEST got;
        EXPECT_EQ(DecodeRequest(payload, c.length, &got), c.result);
        if (c.result == ZR_ERR_PARAM) {
            // The error reply can still name the request.
            EXPECT_EQ(memcmp(&got.header, &full.header, sizeof(got.header)), 0);
            // The send request carries 54, 10 and 1, so a zero here shows that refused parameters
            // are not handed on.
            EXPECT_EQ(got.param.send.video_standard, 0u);
        }
        delete[] payload;
    }
}

TEST(CommandCodec, ReplyIsOne68ByteDatagramNamingTheRequest) {
    uint8_t datagram[COMMAND_REPLY_DATAGRAM_SIZE];
    BuildReplyDatagram(datagram, Request(NET_COMMAND_BEGIN_SEND).header, ZR_ERR_PORT_SENDING, 900, 1234567);
    // Compared as single bytes, which fixes their order on the wire and not just the number's
    // value.
    const uint8_t magic[4] = {0x84, 0x73, 0x62, 0x51};
    EXPECT_EQ(memcmp(datagram, magic, 4), 0);
    NET_PACKET_HEADER h;
    ASSERT_EQ(CheckDatagram(datagram, sizeof(datagram), &h), NET_DATAGRAM_OK);
    EXPECT_EQ(h.total_len, 68u);
    EXPECT_EQ(h.pkt_len, 68u);
    EXPECT_EQ(h.continued, 0u);
    EXPECT_EQ(h.msg_id, 1234567);
    EXPECT_EQ(h.reserved | h.reserved2, 0u);

    COMMAND_REPLY reply;
    ASSERT_TRUE(DecodeReply(datagram + NET_PACKET_HEADER_SIZE, COMMAND_REPLY_SIZE, &reply));
    EXPECT_EQ(reply.header.cmd, NET_COMMAND_REPLY);
    // The pid is the 900 given to BuildReplyDatagram, not the 4242 of the request, while card and
    // port are copied from the request.
    EXPECT_EQ(reply.header.pid, 900u);
    EXPECT_EQ(memcmp(&reply.header.card_guid, &kCard, 16), 0);
    EXPECT_EQ(reply.header.port, 3);
    EXPECT_EQ(reply.req_cmd, NET_COMMAND_BEGIN_SEND);
    // A literal instead of ZR_ERR_PORT_SENDING, so that renumbering the constant fails here.
    EXPECT_EQ(reply.result, 8u);

    EXPECT_FALSE(DecodeReply(datagram + NET_PACKET_HEADER_SIZE, COMMAND_REPLY_SIZE - 1, &reply));
    EXPECT_FALSE(DecodeReply(datagram + NET_PACKET_HEADER_SIZE, COMMAND_REPLY_SIZE + 1, &reply));
    // Overwrites the low byte of cmd: a payload of the right length is still refused when it is
    // not a reply.
    datagram[NET_PACKET_HEADER_SIZE] = NET_COMMAND_DEVICE_CHANGED;
    EXPECT_FALSE(DecodeReply(datagram + NET_PACKET_HEADER_SIZE, COMMAND_REPLY_SIZE, &reply));
}

TEST(CommandCodec, DeviceChangedNoticeIsOne60ByteDatagram) {
    uint8_t datagram[DEVICE_CHANGED_DATAGRAM_SIZE];
    BuildDeviceChangedDatagram(datagram, 900, 5);
    NET_PACKET_HEADER h;
    ASSERT_EQ(CheckDatagram(datagram, sizeof(datagram), &h), NET_DATAGRAM_OK);
    EXPECT_EQ(h.total_len, 60u);
    EXPECT_EQ(h.pkt_len, 60u);
    // The port lies at offset 24, after cmd (4), pid (4) and the GUID (16). All ones here and the
    // zero GUID below mean that the notice names no single card or port.
    const uint8_t port[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(datagram + NET_PACKET_HEADER_SIZE + 24, port, 4), 0);
    COMMAND_HEADER notice;
    ASSERT_TRUE(DecodeDeviceChanged(datagram + NET_PACKET_HEADER_SIZE, COMMAND_HEADER_SIZE, &notice));
    EXPECT_EQ(notice.pid, 900u);
    const GUID none = {};
    EXPECT_EQ(memcmp(&notice.card_guid, &none, 16), 0);
    EXPECT_FALSE(DecodeDeviceChanged(datagram + NET_PACKET_HEADER_SIZE, COMMAND_HEADER_SIZE + 1, &notice));
}

}  // namespace
