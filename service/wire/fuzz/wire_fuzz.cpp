// libFuzzer target: an input is a sequence of datagrams from up to four senders, each record
// one byte of sender and two of length (little-endian), then the datagram's bytes. Every
// datagram and every message lies in a heap block of its exact size, so a read past its end
// is a finding. Delivered messages go through the decoders, and what decodes must encode to
// the same bytes. Records whose sender byte has bit 7 set are cut by the splitter instead and
// must join to the same payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "service/wire/command_codec.h"
#include "service/wire/datagram_joiner.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Decode(const uint8_t* payload, uint32_t length) {
    std::vector<uint8_t> exact(payload, payload + length);
    const uint8_t* p = exact.data();
    COMMAND_REQUEST request;
    if (DecodeRequest(p, length, &request) == ZR_OK) {
        uint8_t again[COMMAND_PARAM_REQUEST_SIZE];
        uint32_t n = EncodeRequest(request, again, sizeof(again));
        Check(n == length && memcmp(again, p, n) == 0);
    }
    COMMAND_REPLY reply;
    DecodeReply(p, length, &reply);
    COMMAND_HEADER notice;
    DecodeDeviceChanged(p, length, &notice);
}

void SplitAndJoin(const uint8_t* payload, uint32_t length, uint32_t max_datagram) {
    uint32_t count = CountPieces(length, max_datagram);
    if (count == 0) return;
    CDatagramJoiner joiner;
    for (uint32_t i = 0; i < count; ++i) {
        NET_PIECE piece = GetPiece(int64_t(length) << 32, length, max_datagram, i);
        Check(piece.header.pkt_len <= max_datagram && piece.offset + piece.length <= length);
        std::vector<uint8_t> datagram(piece.header.pkt_len);
        memcpy(datagram.data(), &piece.header, sizeof(piece.header));
        if (piece.length) memcpy(datagram.data() + NET_PACKET_HEADER_SIZE, payload + piece.offset, piece.length);
        NET_MESSAGE m;
        bool done = joiner.Push(NET_PEER{1, 1}, datagram.data(), datagram.size(), &m);
        Check(done == (i + 1 == count));
        if (done) Check(m.length == length && (length == 0 || memcmp(m.payload, payload, length) == 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDatagramJoiner joiner;
    size_t at = 0;
    while (size - at >= 3) {
        uint8_t sender = data[at];
        size_t length = data[at + 1] | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<uint8_t> datagram(data + at, data + at + length);
        at += length;
        if (sender & 0x80) {
            SplitAndJoin(datagram.data(), uint32_t(length), NET_PACKET_HEADER_SIZE + 1 + (sender & 0x7F));
            continue;
        }
        NET_MESSAGE m;
        if (joiner.Push(NET_PEER{0x0100007F, uint16_t(sender & 3)}, datagram.data(), datagram.size(), &m)) {
            Check(m.length <= NET_MESSAGE_MAX - NET_PACKET_HEADER_SIZE && m.from.port == (sender & 3));
            Decode(m.payload, m.length);
        }
    }
    return 0;
}
