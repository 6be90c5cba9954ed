/*
 * Checks how datagrams are joined into messages, for each sender apart. The tables describe
 * datagrams as DATAGRAM rows; Make turns a row into bytes, with a fault if asked, and JoinAll
 * pushes them through a CDatagramJoiner in order and collects what it delivers. Deliveries and the
 * joiner's counters are then compared with the expected ones. The last test feeds the joiner with
 * the pieces that CountPieces and GetPiece cut, so that both sides must agree.
 */
#include "service/wire/datagram_joiner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Ways a test datagram can be made wrong.
enum FAULT { NONE, MAGIC, PKT_BELOW_HEADER, PKT_PAST_END, TOTAL_BELOW_PKT, TOTAL_ABOVE_MAX, CONTINUED_2,
             TRUNCATED, TRAILING_BYTES };

// total_len is what the header claims and need not fit the payload; pkt_len comes from the
// payload's real length in Make. The payload is measured with strlen, so it cannot hold a zero
// byte.
struct DATAGRAM {
    char sender;
    int64_t msg_id;
    uint32_t total_len;
    uint32_t continued;
    const char* payload;
    FAULT fault;
};

// A message as the joiner handed it out, its payload copied so that it outlives the datagram.
struct DELIVERY {
    char sender;
    std::string payload;
    bool operator==(const DELIVERY& o) const { return sender == o.sender && payload == o.payload; }
};

// total_len of a message of n datagrams carrying `bytes` payload bytes in all.
constexpr uint32_t T(uint32_t n, uint32_t bytes) { return n * NET_PACKET_HEADER_SIZE + bytes; }

// Senders share one address and differ in the port alone, 'A' (65) giving 40065, so the joiner
// must tell them apart by port.
NET_PEER Peer(int sender) { return NET_PEER{0x0100007F, uint16_t(40000 + sender)}; }

// Fills a correct header first and then spoils the one thing the fault names, so that each bad
// datagram has a single reason to be refused.
std::vector<uint8_t> Make(const DATAGRAM& d) {
    uint32_t payload = uint32_t(strlen(d.payload));
    NET_PACKET_HEADER h;
    FillPacketHeader(&h, d.msg_id, NET_PACKET_HEADER_SIZE + payload);
    h.total_len = d.total_len;
    h.continued = d.continued;
    // Taken before the switch, so that a false pkt_len changes the header but not the bytes
    // received: with PKT_PAST_END, "cd" arrives as 34 bytes while the header says 35.
    size_t received = h.pkt_len;
    switch (d.fault) {
        case MAGIC: h.magic = 0x51627385; break;
        case PKT_BELOW_HEADER: h.pkt_len = NET_PACKET_HEADER_SIZE - 1; break;
        case PKT_PAST_END: h.pkt_len = uint32_t(received + 1); break;
        case TOTAL_BELOW_PKT: h.total_len = h.pkt_len - 1; break;
        case TOTAL_ABOVE_MAX: h.total_len = NET_MESSAGE_MAX + 1; break;
        case CONTINUED_2: h.continued = 2; break;
        // Less than the 32 bytes of a packet header.
        case TRUNCATED: received = 20; break;
        case TRAILING_BYTES: received += 5; break;
        case NONE: break;
    }
    // Five spare bytes of 0xEE follow the payload and the resize below cuts them off, except for
    // TRAILING_BYTES: "hi" then arrives as 39 bytes with a pkt_len of 34, and an 0xEE in the
    // delivery would show.
    std::vector<uint8_t> bytes(NET_PACKET_HEADER_SIZE + payload + 5, 0xEE);
    memcpy(bytes.data(), &h, sizeof(h));
    memcpy(bytes.data() + NET_PACKET_HEADER_SIZE, d.payload, payload);
    bytes.resize(received);
    return bytes;
}

struct CASE {
    const char* name;
    std::vector<DATAGRAM> datagrams;
    std::vector<DELIVERY> delivered;
    NET_JOIN_COUNTS counts;  // delivered, bad, stray, broken
};

// Lengths count the header of every datagram. In the overshooting case the open message has 34 of
// its 68 bytes; the next datagram's 35 would make 69, so the open message counts as broken. That
// datagram's total_len equals its own pkt_len, so it is delivered as a message by itself. A
// datagram that continues nothing and is not whole by itself counts as stray.
const CASE kCases[] = {
    {"single datagram", {{'A', 1, T(1, 5), 0, "hello", NONE}}, {{'A', "hello"}}, {1, 0, 0, 0}},
    {"a single datagram of header alone is delivered empty", {{'A', 1, T(1, 0), 0, "", NONE}}, {{'A', ""}},
     {1, 0, 0, 0}},
    {"two datagrams are joined without their headers",
     {{'A', 1, T(2, 6), 0, "abc", NONE}, {'A', 1, T(2, 6), 1, "def", NONE}}, {{'A', "abcdef"}}, {1, 0, 0, 0}},
    {"a continuation whose lengths agree is a message", {{'A', 1, T(1, 3), 1, "xyz", NONE}}, {{'A', "xyz"}},
     {1, 0, 0, 0}},
    {"stray continuation", {{'A', 1, T(2, 4), 1, "ab", NONE}}, {}, {0, 0, 1, 0}},
    {"another sender interleaves freely",
     {{'A', 1, T(3, 6), 0, "ab", NONE}, {'B', 7, T(1, 2), 0, "zz", NONE}, {'A', 1, T(3, 6), 1, "cd", NONE},
      {'B', 8, T(2, 2), 0, "y", NONE}, {'A', 1, T(3, 6), 1, "ef", NONE}, {'B', 8, T(2, 2), 1, "w", NONE}},
     {{'B', "zz"}, {'A', "abcdef"}, {'B', "yw"}}, {3, 0, 0, 0}},
    {"the sender's next message drops its open one",
     {{'A', 1, T(2, 4), 0, "ab", NONE}, {'A', 2, T(1, 1), 0, "s", NONE}, {'A', 1, T(2, 4), 1, "cd", NONE}},
     {{'A', "s"}}, {1, 0, 1, 1}},
    {"a continuation of another msg_id drops the open message",
     {{'A', 1, T(2, 4), 0, "ab", NONE}, {'A', 2, T(2, 4), 1, "cd", NONE}}, {}, {0, 0, 1, 1}},
    {"an overshooting continuation drops the open message and is judged alone",
     {{'A', 1, T(2, 4), 0, "ab", NONE}, {'A', 1, T(1, 3), 1, "xyz", NONE}}, {{'A', "xyz"}}, {1, 0, 0, 1}},
    {"a joined message of headers alone is not delivered",
     {{'A', 1, T(2, 0), 0, "", NONE}, {'A', 1, T(2, 0), 1, "", NONE}}, {}, {0, 0, 0, 1}},
    {"bad datagrams are dropped and leave the open message alone",
     {{'A', 1, T(2, 4), 0, "ab", NONE}, {'A', 1, T(2, 4), 1, "cd", MAGIC},
      {'A', 1, T(2, 4), 1, "cd", PKT_BELOW_HEADER}, {'A', 1, T(2, 4), 1, "cd", PKT_PAST_END},
      {'A', 1, T(2, 4), 1, "cd", TOTAL_BELOW_PKT}, {'A', 1, T(2, 4), 1, "cd", TOTAL_ABOVE_MAX},
      {'A', 1, T(2, 4), 1, "cd", CONTINUED_2}, {'A', 1, T(2, 4), 1, "cd", TRUNCATED},
      {'A', 1, T(2, 4), 1, "cd", NONE}},
     {{'A', "abcd"}}, {1, 7, 0, 0}},
    {"bytes past pkt_len are not part of the payload", {{'A', 1, T(1, 2), 0, "hi", TRAILING_BYTES}},
     {{'A', "hi"}}, {1, 0, 0, 0}},
};

// Takes the joiner from the caller, so that messages left open by one call can be continued in the
// next.
std::vector<DELIVERY> JoinAll(CDatagramJoiner& joiner, const std::vector<DATAGRAM>& datagrams) {
    std::vector<DELIVERY> out;
    for (const DATAGRAM& d : datagrams) {
        std::vector<uint8_t> bytes = Make(d);
        NET_MESSAGE m;
        if (joiner.Push(Peer(d.sender), bytes.data(), bytes.size(), &m)) {
            EXPECT_EQ(m.from, Peer(d.sender));
            // Copied at once, while the bytes of this datagram still exist; m is read only after
            // Push returned true.
            out.push_back({d.sender, std::string(reinterpret_cast<const char*>(m.payload), m.length)});
        }
    }
    return out;
}

TEST(DatagramJoiner, FollowsTheJoiningRulesPerSender) {
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new joiner for each case: no open message or count carries over.
        CDatagramJoiner joiner;
        EXPECT_EQ(JoinAll(joiner, c.datagrams), c.delivered);
        NET_JOIN_COUNTS n = joiner.GetCounts();
        EXPECT_EQ(n.delivered, c.counts.delivered);
        EXPECT_EQ(n.bad, c.counts.bad);
        EXPECT_EQ(n.stray, c.counts.stray);
        EXPECT_EQ(n.broken, c.counts.broken);
    }
}

TEST(DatagramJoiner, AFurtherSenderEvictsTheOldestOpenMessage) {
    CDatagramJoiner joiner;
    std::vector<DATAGRAM> heads;
    // Senders 0 to MAX_OPEN are one more than the joiner holds. Each sends 33 of 66 bytes and
    // stays open, so the last one pushes out sender 0, the oldest.
    for (int s = 0; s <= CDatagramJoiner::MAX_OPEN; ++s) heads.push_back({char(s), s, T(2, 2), 0, "a", NONE});
    EXPECT_TRUE(JoinAll(joiner, heads).empty());
    EXPECT_EQ(joiner.GetCounts().broken, 1u);
    // Sender 0 has lost its head, so its continuation is stray; sender 1 was kept and completes
    // "ab".
    std::vector<DELIVERY> got = JoinAll(joiner, {{char(0), 0, T(2, 2), 1, "b", NONE}, {char(1), 1, T(2, 2), 1, "b", NONE}});
    EXPECT_EQ(got, (std::vector<DELIVERY>{{char(1), "ab"}}));
    EXPECT_EQ(joiner.GetCounts().stray, 1u);
}

TEST(DatagramJoiner, JoinsWhatTheSplitterCut) {
    // 4096 - 32 = 4064 payload bytes in a full datagram.
    const uint32_t room = NET_SEND_DATAGRAM_MAX - NET_PACKET_HEADER_SIZE;
    const uint32_t largest = 65024;  // 16 datagrams of 4,096 bytes fill NET_MESSAGE_MAX exactly
    EXPECT_EQ(CountPieces(largest, NET_SEND_DATAGRAM_MAX), 16u);
    // One byte more would need a 17th datagram and pass NET_MESSAGE_MAX; a count of 0 says that
    // the payload cannot be sent.
    EXPECT_EQ(CountPieces(largest + 1, NET_SEND_DATAGRAM_MAX), 0u);
    // A datagram of just the header's size has no room for payload.
    EXPECT_EQ(CountPieces(10, NET_PACKET_HEADER_SIZE), 0u);
    // The sizes lie on the edges: 4064 fits in one datagram and 4065 takes two, 10000 takes three
    // and 65024 all sixteen.
    const uint32_t sizes[] = {0, 1, room, room + 1, 10000, largest};
    CDatagramJoiner joiner;
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> payload(size);
        // The pattern repeats every 256 bytes and a full piece is no multiple of that, so pieces
        // joined in the wrong order show.
        for (uint32_t i = 0; i < size; ++i) payload[i] = uint8_t(i * 7 + size);
        uint32_t count = CountPieces(size, NET_SEND_DATAGRAM_MAX);
        // Rounded up; an empty payload still takes one datagram, a header alone.
        ASSERT_EQ(count, size == 0 ? 1 : (size + room - 1) / room);
        std::vector<uint8_t> joined;
        for (uint32_t i = 0; i < count; ++i) {
            NET_PIECE p = GetPiece(size, size, NET_SEND_DATAGRAM_MAX, i);
            ASSERT_LE(p.header.pkt_len, uint32_t(NET_SEND_DATAGRAM_MAX));
            std::vector<uint8_t> datagram(p.header.pkt_len);
            memcpy(datagram.data(), &p.header, sizeof(p.header));
            // An empty vector may give a null pointer, which memcpy must not get even for no
            // bytes.
            if (p.length) memcpy(datagram.data() + NET_PACKET_HEADER_SIZE, payload.data() + p.offset, p.length);
            NET_MESSAGE m;
            bool done = joiner.Push(Peer(1), datagram.data(), datagram.size(), &m);
            EXPECT_EQ(done, i + 1 == count);
            if (done) joined.assign(m.payload, m.payload + m.length);
        }
        EXPECT_EQ(joined, payload);
    }
    // The one joiner served every size, so no size may have left a message open for the next to
    // break.
    EXPECT_EQ(joiner.GetCounts().broken, 0u);
}

}  // namespace
