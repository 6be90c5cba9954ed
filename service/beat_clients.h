// CBeatClients_t: the endpoints that send heartbeats, oldest first, each told apart by its
// address and port, each with the process that the sender check found for it. The list is
// bounded: one process keeps at most `per_process` endpoints and the list at most `all`; a new
// endpoint past either bound takes the place of the longest silent one (of its process, else
// of the whole list). Plain C++; its user holds one lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "service/wire/datagram_joiner.h"

struct BEAT_HEART_CLIENT {
    uint32_t last_beat_time;  // timeGetTime of the last heartbeat or of the check that kept it
    NET_PEER addr;
    uint32_t pid;
};

class CBeatClients_t {
public:
    // A library has one heartbeat endpoint; a process that restarts it has one more until the
    // old one expires.
    enum : size_t { kPerProcess = 4, kAll = 1024 };

    // Both bounds at least 1.
    explicit CBeatClients_t(size_t per_process = kPerProcess, size_t all = kAll)
        : m_nPerProcess(per_process < 1 ? 1 : per_process), m_nAll(all < 1 ? 1 : all) {}

    // A heartbeat of pid from `from` at `now` (ms).
    void Beat(uint32_t pid, const NET_PEER& from, uint32_t now);
    // Drops every endpoint silent for more than max_age ms; the others count as heard now.
    void Expire(uint32_t now, uint32_t max_age);
    const std::list<BEAT_HEART_CLIENT>& Clients() const { return m_clients; }

private:
    size_t m_nPerProcess;
    size_t m_nAll;
    std::list<BEAT_HEART_CLIENT> m_clients;
};
