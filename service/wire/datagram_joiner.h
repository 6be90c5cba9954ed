// CDatagramJoiner: turns the datagrams of the loopback protocol, in arrival order, into
// messages. Only datagrams of one sender are joined, so senders may interleave freely. Per
// sender: a datagram whose total_len equals its pkt_len is a message of its own; a first
// datagram (continued 0) opens a message that its sender's next datagrams continue (same
// msg_id, continued 1) until their pkt_len sum reaches total_len; any other datagram of that
// sender, or an overshooting sum, drops the open message and is judged afresh. Continuations
// without an open message are dropped, and so are datagrams that fail CheckDatagram.
// Plain C++, used by one thread at a time; GetCounts may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "service/wire/net_packet.h"

// A sender as sockaddr_in holds it: IPv4 address and port, both in network order.
struct NET_PEER {
    uint32_t addr;
    uint16_t port;
};

inline bool operator==(const NET_PEER& a, const NET_PEER& b) { return a.addr == b.addr && a.port == b.port; }

struct NET_MESSAGE {
    const uint8_t* payload;  // valid until the next Push, or for as long as the caller keeps the datagram
    uint32_t length;
    NET_PEER from;
};

struct NET_JOIN_COUNTS {
    uint32_t delivered;  // messages handed out
    uint32_t bad;        // datagrams that failed CheckDatagram
    uint32_t stray;      // continuations without an open message
    uint32_t broken;     // opened messages not delivered: dropped, evicted, or headers only
};

class CDatagramJoiner {
public:
    // Senders that may have a message open at once; a further one evicts the oldest.
    enum { MAX_OPEN = 64 };

    CDatagramJoiner();
    ~CDatagramJoiner();
    CDatagramJoiner(const CDatagramJoiner&) = delete;
    CDatagramJoiner& operator=(const CDatagramJoiner&) = delete;

    // Takes one datagram of `received` bytes; true when it completes a message, which *out then
    // names. A single-datagram message points into `data`.
    bool Push(const NET_PEER& from, const uint8_t* data, size_t received, NET_MESSAGE* out);
    // Drops every open message, as when the transport reopens.
    void Reset();
    NET_JOIN_COUNTS GetCounts() const;

private:
    struct OPEN_MESSAGE {
        bool used;
        NET_PEER from;
        int64_t msg_id;
        uint32_t total_len;
        uint32_t sum;       // pkt_len of the datagrams so far
        uint32_t joined;    // payload bytes in buffer
        uint64_t opened;    // order of opening, for eviction
        uint8_t* buffer;    // keeps its allocation across messages; only grows
        uint32_t capacity;
    };

    OPEN_MESSAGE* Find(const NET_PEER& from);
    OPEN_MESSAGE* TakeSlot();
    void Drop(OPEN_MESSAGE* m);
    bool Open(const NET_PEER& from, const NET_PACKET_HEADER& h, const uint8_t* data);
    bool Judge(const NET_PEER& from, const NET_PACKET_HEADER& h, const uint8_t* data, NET_MESSAGE* out);

    OPEN_MESSAGE m_open[MAX_OPEN];
    int m_nOpen;
    uint64_t m_nOpened;
    std::atomic<uint32_t> m_nDelivered;
    std::atomic<uint32_t> m_nBad;
    std::atomic<uint32_t> m_nStray;
    std::atomic<uint32_t> m_nBroken;
};
