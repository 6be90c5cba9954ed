// CPortClients_t: the client processes of one port, each at most once and in joining order,
// with the named events the service sets for them: the clients of the port's capture
// (CAPTURE_CLIENT) or the subscribers to its signal changes (SIGNAL_CLIENT). A client's events
// are made as it joins and closed as it leaves.
//
// The list owns its lock. Every call takes it once and lets it go before it returns; under it
// run only the list's own work and the system's event and process calls, never the card API or
// code of the caller. So the card API's data callbacks, which wake the clients, always finish,
// and the stop of a capture, which waits for them, never waits on this lock. Callers may hold
// locks of their own; the list takes none under its own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <list>

#include "service/lock.h"

struct CAPTURE_CLIENT {
    HANDLE hVideoEvent = nullptr;
    HANDLE hAudioEvent = nullptr;
    uint32_t pid = 0;
};

struct SIGNAL_CLIENT {
    HANDLE hEvent = nullptr;
    uint32_t pid = 0;
};

// What a join did.
enum CLIENT_JOIN {
    JOIN_ADDED,      // pid is a client now, with its events (an event that cannot be made stays NULL)
    JOIN_ALREADY,    // pid was a client: nothing was made
    JOIN_REFUSED,    // clients are left, and the caller did not let pid join
    JOIN_EMPTY,      // no client was left, none had ended: pid did not join
    JOIN_ALL_ENDED,  // every client had ended and was dropped: pid did not join
};

// What a drop of the ended clients did.
struct CLIENT_SWEEP {
    bool dropped;  // any client had ended
    size_t left;
};

template <class CLIENT>
class CPortClients_t {
public:
    // The events are named for the card's serial, the port and the client's pid.
    CPortClients_t(const GUID& serial, uint32_t port);
    ~CPortClients_t();
    CPortClients_t(const CPortClients_t&) = delete;
    CPortClients_t& operator=(const CPortClients_t&) = delete;

    // pid joins, unless it is a client already.
    CLIENT_JOIN Join(uint32_t pid);
    // Drops the clients whose processes have ended, then lets pid join when any client is left
    // and `may_join` holds: all in one hold, so what it finds is what it acts on.
    CLIENT_JOIN JoinLive(uint32_t pid, bool may_join);
    // pid leaves when it is a client; the number of clients left.
    size_t Leave(uint32_t pid);
    CLIENT_SWEEP DropEnded();
    void DropAll();
    // Sets that event of every client; from the card API's callback threads.
    void Wake(HANDLE CLIENT::*event);

private:
    const GUID m_serial;
    const uint16_t m_nPort;
    TLock_t m_lock;
    std::list<CLIENT> m_clients;
};

typedef CPortClients_t<CAPTURE_CLIENT> CCaptureClients_t;
typedef CPortClients_t<SIGNAL_CLIENT> CSignalClients_t;
