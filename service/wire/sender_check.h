// The decision whether a request's pid is the process that sent it, from the system's table of
// UDP endpoints and their owners, fed one row at a time. Plain C++: no Windows headers.
#pragma once

#include <cstdint>

#include "service/wire/datagram_joiner.h"

class CSenderJudge {
public:
    CSenderJudge(uint32_t pid, const NET_PEER& from);

    // One row of the table: a local endpoint (address and port in network order, the address
    // 0 for a socket bound to every address) and its owning process.
    void AddRow(uint32_t local_addr, uint16_t local_port, uint32_t owner_pid);

    // ZR_OK when the rows that name the sender's endpoint all belong to pid and at least one
    // does; the rows with its exact address count when there are any, else those bound to every
    // address. ZR_ERR_PARAM otherwise, also for pid 0 and for an endpoint no row names.
    int Result() const;

private:
    struct MATCH {
        bool seen;
        bool all_owned;
    };

    uint32_t m_nPid;
    NET_PEER m_from;
    MATCH m_exact;
    MATCH m_wildcard;
};
