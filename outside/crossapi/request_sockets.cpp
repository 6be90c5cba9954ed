/*
 * Keeps a table of loopback UDP sockets and counts the requests out on each. Take counts a request
 * in and Give counts it out, both under the lock. A retired entry gets no new requests but stays
 * open for those still out on it. Open must run before any Take, so that entry 0 is the first
 * socket and every socket gets the event.
 */
#include "outside/crossapi/request_sockets.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

CRequestSockets_t::CRequestSockets_t() : m_nNextEndpoint(0), m_hReadable(WSA_INVALID_EVENT) {
    for (ENTRY& e : m_entries) e = ENTRY{INVALID_SOCKET, 0, 0, false};
}

CRequestSockets_t::~CRequestSockets_t() {
    for (ENTRY& e : m_entries) {
        if (e.socket != INVALID_SOCKET) closesocket(e.socket);
    }
}

bool CRequestSockets_t::Open(WSAEVENT readable) {
    ATLock_t hold(&m_lock);
    m_hReadable = readable;
    // In an empty table the first free entry is entry 0, so any other result means failure.
    return Make() == &m_entries[0];
}

CRequestSockets_t::ENTRY* CRequestSockets_t::Make() {
    ENTRY* e = m_entries;
    while (e != m_entries + MAX_SOCKETS && e->socket != INVALID_SOCKET) ++e;
    if (e == m_entries + MAX_SOCKETS) return nullptr;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return nullptr;
    sockaddr_in local = {};
    // sin_port stays 0, so the system picks a free port for each socket.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        closesocket(s);
        return nullptr;
    }
    // A reply that cannot be delivered must not turn into an error on the next receive.
    BOOL report = FALSE;
    DWORD unused = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
    // This also makes the socket non-blocking.
    if (WSAEventSelect(s, m_hReadable, FD_READ) != 0) {
        closesocket(s);
        return nullptr;
    }
    *e = ENTRY{s, m_nNextEndpoint++, 0, false};
    return e;
}

CRequestSockets_t::ENTRY* CRequestSockets_t::Current() {
    for (ENTRY& e : m_entries) {
        if (e.socket != INVALID_SOCKET && !e.retired) return &e;
    }
    return nullptr;
}

CRequestSockets_t::ENTRY* CRequestSockets_t::Find(uint32_t endpoint) {
    for (ENTRY& e : m_entries) {
        if (e.socket != INVALID_SOCKET && e.endpoint == endpoint) return &e;
    }
    return nullptr;
}

SOCKET CRequestSockets_t::Take(uint32_t* endpoint) {
    ATLock_t hold(&m_lock);
    ENTRY* e = Current();
    if (e == nullptr) e = Make();
    if (e == nullptr) return INVALID_SOCKET;
    ++e->users;
    *endpoint = e->endpoint;
    return e->socket;
}

void CRequestSockets_t::Give(uint32_t endpoint, bool retire, bool replace) {
    ATLock_t hold(&m_lock);
    ENTRY* e = Find(endpoint);
    if (e == nullptr) return;
    --e->users;
    if (retire && !e->retired) {
        e->retired = true;
        if (replace && Current() == nullptr) Make();
    }
    // With two requests out on a socket that both time out, the first Give retires it and leaves
    // users at 1; the second brings users to 0 and closes it.
    if (e->retired && e->users == 0 && e != &m_entries[0]) {
        closesocket(e->socket);
        *e = ENTRY{INVALID_SOCKET, 0, 0, false};
    }
}
