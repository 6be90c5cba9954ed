/*
 * Joins datagrams into messages in a fixed table of slots, with at most one open message per
 * sender. Push checks a datagram and tries to continue its sender's open message; otherwise Judge
 * delivers it whole, counts it as stray or has Open start a message in a slot from TakeSlot. A
 * freed slot keeps its buffer, which is why a joined payload can be handed out without a copy
 * until the next Push. The slots belong to one thread; only the counters are atomic, for
 * GetCounts.
 */
#include "service/wire/datagram_joiner.h"

#include <cstring>
#include <new>

namespace {
// Relaxed order is enough because the counters publish no other data; GetCounts may therefore
// combine values from slightly different moments.
void Count(std::atomic<uint32_t>& n) { n.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

CDatagramJoiner::CDatagramJoiner()
    : m_open(), m_nOpen(0), m_nOpened(0), m_nDelivered(0), m_nBad(0), m_nStray(0), m_nBroken(0) {}

CDatagramJoiner::~CDatagramJoiner() {
    for (OPEN_MESSAGE& m : m_open) delete[] m.buffer;
}

NET_JOIN_COUNTS CDatagramJoiner::GetCounts() const {
    NET_JOIN_COUNTS c;
    c.delivered = m_nDelivered.load(std::memory_order_relaxed);
    c.bad = m_nBad.load(std::memory_order_relaxed);
    c.stray = m_nStray.load(std::memory_order_relaxed);
    c.broken = m_nBroken.load(std::memory_order_relaxed);
    return c;
}

void CDatagramJoiner::Reset() {
    for (OPEN_MESSAGE& m : m_open) {
        if (m.used) Drop(&m);
    }
}

CDatagramJoiner::OPEN_MESSAGE* CDatagramJoiner::Find(const NET_PEER& from) {
    if (m_nOpen == 0) return nullptr;
    for (OPEN_MESSAGE& m : m_open) {
        if (m.used && m.from == from) return &m;
    }
    return nullptr;
}

CDatagramJoiner::OPEN_MESSAGE* CDatagramJoiner::TakeSlot() {
    OPEN_MESSAGE* oldest = &m_open[0];
    for (OPEN_MESSAGE& m : m_open) {
        if (!m.used) return &m;
        // The serial is set on opening and not renewed by continuations, so a long message still
        // in progress can be the one evicted.
        if (m.opened < oldest->opened) oldest = &m;
    }
    Drop(oldest);
    return oldest;
}

void CDatagramJoiner::Drop(OPEN_MESSAGE* m) {
    m->used = false;
    --m_nOpen;
    Count(m_nBroken);
}

bool CDatagramJoiner::Open(const NET_PEER& from, const NET_PACKET_HEADER& h, const uint8_t* data) {
    OPEN_MESSAGE* m = TakeSlot();
    // The payload never exceeds total_len, which CheckDatagram bounds by NET_MESSAGE_MAX.
    if (m->capacity < h.total_len) {
        // Allocated before the old buffer is freed, so on failure the slot stays unused with its
        // buffer and capacity still matching.
        uint8_t* grown = new (std::nothrow) uint8_t[h.total_len];
        if (grown == nullptr) {
            Count(m_nBroken);
            return false;
        }
        delete[] m->buffer;
        m->buffer = grown;
        m->capacity = h.total_len;
    }
    m->used = true;
    m->from = from;
    m->msg_id = h.msg_id;
    m->total_len = h.total_len;
    // sum includes headers, as total_len does, while joined counts payload only: a first datagram
    // of 132 bytes gives sum 132 and joined 100.
    m->sum = h.pkt_len;
    m->joined = h.pkt_len - NET_PACKET_HEADER_SIZE;
    m->opened = m_nOpened++;
    memcpy(m->buffer, data + NET_PACKET_HEADER_SIZE, m->joined);
    ++m_nOpen;
    return true;
}

bool CDatagramJoiner::Judge(const NET_PEER& from, const NET_PACKET_HEADER& h, const uint8_t* data,
                            NET_MESSAGE* out) {
    // A whole message is delivered without a copy and whatever its continued field says, since
    // this test comes first.
    if (h.total_len == h.pkt_len) {
        out->payload = data + NET_PACKET_HEADER_SIZE;
        out->length = h.pkt_len - NET_PACKET_HEADER_SIZE;
        out->from = from;
        Count(m_nDelivered);
        return true;
    }
    if (h.continued != 0) {
        Count(m_nStray);
        return false;
    }
    Open(from, h, data);
    return false;
}

bool CDatagramJoiner::Push(const NET_PEER& from, const uint8_t* data, size_t received, NET_MESSAGE* out) {
    NET_PACKET_HEADER h;
    if (CheckDatagram(data, received, &h) != NET_DATAGRAM_OK) {
        Count(m_nBad);
        return false;
    }
    OPEN_MESSAGE* m = Find(from);
    if (m != nullptr) {
        uint64_t sum = uint64_t(m->sum) + h.pkt_len;
        // With total_len 300, datagrams of 132 and 168 bytes reach the total and deliver 100 + 136
        // = 236 bytes; a second one of 200 would make 332 and drop the message.
        if (h.continued == 1 && h.msg_id == m->msg_id && sum <= m->total_len) {
            // Stays within total_len, so within the buffer.
            uint32_t payload = h.pkt_len - NET_PACKET_HEADER_SIZE;
            memcpy(m->buffer + m->joined, data + NET_PACKET_HEADER_SIZE, payload);
            m->joined += payload;
            m->sum = uint32_t(sum);
            if (sum < m->total_len) return false;
            m->used = false;
            --m_nOpen;
            // Every datagram was a bare header, so there is no payload to deliver.
            if (m->joined == 0) {
                Count(m_nBroken);
                return false;
            }
            out->payload = m->buffer;
            out->length = m->joined;
            out->from = from;
            Count(m_nDelivered);
            return true;
        }
        // Dropping before Judge keeps one open message per sender: Judge may open another for the
        // same peer, and Find returns only the first match.
        Drop(m);
    }
    return Judge(from, h, data, out);
}
