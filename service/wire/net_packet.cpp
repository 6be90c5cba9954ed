/*
 * Validates received packet headers and computes the headers and slices for sending. After
 * NET_DATAGRAM_OK, pkt_len lies between 32 and the bytes received, and total_len between pkt_len
 * and NET_MESSAGE_MAX; the joiner's subtractions and copies rely on this. For sending, CountPieces
 * must first return a nonzero count, then GetPiece works out each index below it from the same
 * arguments, with no state in between.
 */
#include "service/wire/net_packet.h"

#include <cstring>

NET_DATAGRAM_CHECK CheckDatagram(const uint8_t* data, size_t received, NET_PACKET_HEADER* header) {
    uint32_t magic = 0;
    if (received < sizeof(magic)) return NET_DATAGRAM_BAD_MAGIC;
    memcpy(&magic, data, sizeof(magic));
    if (magic != NET_PACKET_MAGIC) return NET_DATAGRAM_BAD_MAGIC;
    if (received < NET_PACKET_HEADER_SIZE) return NET_DATAGRAM_BAD_LENGTH;
    NET_PACKET_HEADER h;
    memcpy(&h, data, sizeof(h));
    // Bytes received beyond pkt_len are tolerated and ignored.
    if (h.pkt_len < NET_PACKET_HEADER_SIZE || h.pkt_len > received || h.total_len < h.pkt_len ||
        h.total_len > NET_MESSAGE_MAX)
        return NET_DATAGRAM_BAD_LENGTH;
    if (h.continued > 1) return NET_DATAGRAM_BAD_CONTINUED;
    *header = h;
    return NET_DATAGRAM_OK;
}

void FillPacketHeader(NET_PACKET_HEADER* header, int64_t msg_id, uint32_t length) {
    memset(header, 0, sizeof(*header));
    header->magic = NET_PACKET_MAGIC;
    header->msg_id = msg_id;
    header->total_len = length;
    header->pkt_len = length;
}

uint32_t CountPieces(uint32_t payload_len, uint32_t max_datagram) {
    if (max_datagram <= NET_PACKET_HEADER_SIZE) return 0;
    uint32_t room = max_datagram - NET_PACKET_HEADER_SIZE;
    // Rounds up: 250 bytes at max_datagram 132 leave room for 100 each, so (250 + 99) / 100 = 3
    // pieces. An empty payload still takes one bare header.
    uint64_t count = payload_len == 0 ? 1 : (uint64_t(payload_len) + room - 1) / room;
    if (payload_len + count * NET_PACKET_HEADER_SIZE > NET_MESSAGE_MAX) return 0;
    return uint32_t(count);
}

NET_PIECE GetPiece(int64_t msg_id, uint32_t payload_len, uint32_t max_datagram, uint32_t index) {
    uint32_t count = CountPieces(payload_len, max_datagram);
    uint32_t room = max_datagram - NET_PACKET_HEADER_SIZE;
    NET_PIECE piece;
    piece.offset = index * room;
    // The last piece takes the remainder: in that example index 2 starts at 200 and carries 50
    // bytes, with total_len 250 + 3 * 32 = 346.
    piece.length = index + 1 < count ? room : payload_len - piece.offset;
    FillPacketHeader(&piece.header, msg_id, NET_PACKET_HEADER_SIZE + piece.length);
    piece.header.total_len = payload_len + count * NET_PACKET_HEADER_SIZE;
    piece.header.continued = index == 0 ? 0 : 1;
    return piece;
}
