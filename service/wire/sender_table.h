// The system's table of UDP endpoints and their owners as one read found it, kept for the trust
// time after that read ended: the senders of later requests are judged from it, so that one read
// serves every sender it lists. Reading the table costs milliseconds natively and up to seconds
// on a slow machine, where a read for every sender would keep the service from anything else.
// An endpoint whose socket closes can be bound by another process only after that, so the trust
// outlives what the read saw by at most kTrustMs. Plain C++: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "service/wire/datagram_joiner.h"

// A row of the table: a local endpoint (address and port in network order, the address 0 for a
// socket bound to every address) and its owning process.
struct NET_ENDPOINT_OWNER {
    uint32_t addr;
    uint16_t port;
    uint32_t pid;
};

class CSenderTable {
public:
    enum : uint32_t { kTrustMs = 1000 };

    CSenderTable() = default;
    ~CSenderTable();
    CSenderTable(const CSenderTable&) = delete;
    CSenderTable& operator=(const CSenderTable&) = delete;

    // The rows of a read that ended at now_ms (a millisecond clock that may wrap); false, with no
    // rows kept, when there is no memory for them.
    bool Replace(const NET_ENDPOINT_OWNER* rows, size_t count, uint32_t now_ms);
    // ZR_OK when the rows of a read that ended at most kTrustMs before now_ms name pid as the
    // sender (as CSenderJudge decides); ZR_ERR_PARAM otherwise, and without a fresh read.
    int Judge(uint32_t pid, const NET_PEER& from, uint32_t now_ms) const;

private:
    NET_ENDPOINT_OWNER* m_pRows = nullptr;
    size_t m_nRows = 0;
    uint32_t m_nReadMs = 0;
    bool m_bRead = false;
};
