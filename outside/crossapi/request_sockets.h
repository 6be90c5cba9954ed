// CRequestSockets_t: the sockets of a link, each bound on 127.0.0.1 and readable through one
// event. The service answers a request at the endpoint that it came from, and its reply names
// only the command, card and port that it answers. So a request that got no reply in time
// retires the socket that it went out from: later requests go out from a new one, and the late
// reply, should it still come, reaches no request that waits. The first socket is the link's
// heartbeat endpoint and stays; every other one closes once it is retired and no request is
// out on it. Endpoint numbers are never used twice.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "outside/crossapi/reply_book.h"
#include "service/lock.h"

class CRequestSockets_t {
public:
    CRequestSockets_t();
    ~CRequestSockets_t();
    CRequestSockets_t(const CRequestSockets_t&) = delete;
    CRequestSockets_t& operator=(const CRequestSockets_t&) = delete;

    // Makes the first socket, readable through `readable`; false when it cannot be made.
    bool Open(WSAEVENT readable);
    // The heartbeat endpoint.
    SOCKET First() const { return m_entries[0].socket; }
    // The socket for one request and its endpoint number: the newest one that is not retired,
    // made when there is none. INVALID_SOCKET when none can be made.
    SOCKET Take(uint32_t* endpoint);
    // The request of endpoint is over; `retire`: it got no reply in time. `replace`: a retired
    // socket's successor is made at once (later requests then make no socket).
    void Give(uint32_t endpoint, bool retire, bool replace);
    // For the receive thread: fn(endpoint, socket) for every open socket, which none closes
    // meanwhile.
    template <class F>
    void ForEach(F fn) {
        ATLock_t hold(&m_lock);
        for (const ENTRY& e : m_entries) {
            if (e.socket != INVALID_SOCKET) fn(e.endpoint, e.socket);
        }
    }

private:
    struct ENTRY {
        SOCKET socket;
        uint32_t endpoint;
        uint32_t users;  // requests out on it
        bool retired;
    };
    // Every request may be out on a retired socket of its own, besides the first and the newest.
    enum { MAX_SOCKETS = CReplyBook::MAX_CHANNELS + 2 };

    // Under m_lock: a new socket in a free entry; NULL when it cannot be made.
    ENTRY* Make();
    // Under m_lock: the socket that requests go out from now; NULL when it was retired.
    ENTRY* Current();
    ENTRY* Find(uint32_t endpoint);

    TLock_t m_lock;
    ENTRY m_entries[MAX_SOCKETS];
    uint32_t m_nNextEndpoint;
    WSAEVENT m_hReadable;
};
