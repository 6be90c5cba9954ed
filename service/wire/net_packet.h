// The 32-byte packet header in front of every datagram of the loopback protocol, its checks,
// and the cutting of one message into datagrams. Plain C++: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardapi/layout_check.h"

enum : uint32_t {
    NET_PACKET_MAGIC = 0x51627384,
    NET_PACKET_HEADER_SIZE = 32,
    NET_DATAGRAM_MAX = 65536,       // the most a receiver reads of one datagram
    NET_SEND_DATAGRAM_MAX = 4096,   // longer messages are sent in datagrams of this size
    NET_MESSAGE_MAX = 65536,        // the longest message (total_len) a receiver joins
};

// Little-endian, no padding.
struct NET_PACKET_HEADER {
    uint32_t magic;       // NET_PACKET_MAGIC
    uint32_t reserved;    // written as 0, never read
    int64_t msg_id;       // the same in every datagram of one message
    uint32_t total_len;   // sum of pkt_len over the message's datagrams, headers included
    uint32_t continued;   // 0 in the first datagram, 1 in every following one
    uint32_t pkt_len;     // this datagram with its header
    uint32_t reserved2;   // written as 0, never read
};

ZR_ASSERT_SIZE(NET_PACKET_HEADER, 32, 32);
ZR_ASSERT_OFFSET(NET_PACKET_HEADER, msg_id, 8, 8);
ZR_ASSERT_OFFSET(NET_PACKET_HEADER, total_len, 16, 16);
ZR_ASSERT_OFFSET(NET_PACKET_HEADER, continued, 20, 20);
ZR_ASSERT_OFFSET(NET_PACKET_HEADER, pkt_len, 24, 24);
ZR_ASSERT_OFFSET(NET_PACKET_HEADER, reserved2, 28, 28);

enum NET_DATAGRAM_CHECK {
    NET_DATAGRAM_OK = 0,
    NET_DATAGRAM_BAD_MAGIC,      // shorter than the magic, or another magic
    NET_DATAGRAM_BAD_LENGTH,     // shorter than a header, pkt_len below 32 or past the bytes received,
                                 // total_len below pkt_len or above NET_MESSAGE_MAX
    NET_DATAGRAM_BAD_CONTINUED,  // continued neither 0 nor 1
};

// Judges the `received` bytes of one datagram; on NET_DATAGRAM_OK *header holds its header.
NET_DATAGRAM_CHECK CheckDatagram(const uint8_t* data, size_t received, NET_PACKET_HEADER* header);

// The header of a message sent as one datagram of `length` bytes, header included.
void FillPacketHeader(NET_PACKET_HEADER* header, int64_t msg_id, uint32_t length);

// One datagram of a message cut for sending: its header and the slice of the payload it carries.
struct NET_PIECE {
    NET_PACKET_HEADER header;
    uint32_t offset;  // into the message payload
    uint32_t length;  // payload bytes after the header
};

// How many datagrams of at most max_datagram bytes (headers included) carry payload_len bytes;
// 0 when they cannot (max_datagram not above a header, or the message would pass NET_MESSAGE_MAX).
uint32_t CountPieces(uint32_t payload_len, uint32_t max_datagram);
// Datagram `index` (below CountPieces) of that message.
NET_PIECE GetPiece(int64_t msg_id, uint32_t payload_len, uint32_t max_datagram, uint32_t index);
