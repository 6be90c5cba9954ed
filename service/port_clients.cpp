/*
 * Keeps the client processes of a port and the events through which they are woken. Both client
 * types share the template code; the MakeEvents and CloseEvents overloads supply what differs.
 * Clients that leave are moved under the lock into a local list, and their events are closed after
 * the lock is released, which keeps the hold short for the callbacks that call Wake.
 */
#include "service/port_clients.h"

#include <iterator>

#include "service/process_alive.h"
#include "service/sharemem/share_mem.h"
#include "service/wire/object_names.h"

namespace {

HANDLE MakeClientEvent(SHARED_OBJECT kind, const GUID& serial, uint16_t port, uint32_t pid) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, serial, port, pid)) return nullptr;
    return CreateGlobalEvent(FALSE, FALSE, name);
}

void CloseEvent(HANDLE event) {
    if (event) CloseHandle(event);
}

void MakeEvents(CAPTURE_CLIENT* client, const GUID& serial, uint16_t port) {
    client->hVideoEvent = MakeClientEvent(SHARED_VIDEO_EVENT, serial, port, client->pid);
    client->hAudioEvent = MakeClientEvent(SHARED_AUDIO_EVENT, serial, port, client->pid);
}

void MakeEvents(SIGNAL_CLIENT* client, const GUID& serial, uint16_t port) {
    client->hEvent = MakeClientEvent(SHARED_SIGNAL_EVENT, serial, port, client->pid);
}

void CloseEvents(const CAPTURE_CLIENT& client) {
    CloseEvent(client.hVideoEvent);
    CloseEvent(client.hAudioEvent);
}

void CloseEvents(const SIGNAL_CLIENT& client) { CloseEvent(client.hEvent); }

// The list's own work, each under the list's lock.

template <class CLIENT>
typename std::list<CLIENT>::iterator Find(std::list<CLIENT>& clients, uint32_t pid) {
    auto it = clients.begin();
    while (it != clients.end() && it->pid != pid) ++it;
    return it;
}

template <class CLIENT>
CLIENT_JOIN Add(std::list<CLIENT>& clients, uint32_t pid, const GUID& serial, uint16_t port) {
    if (Find(clients, pid) != clients.end()) return JOIN_ALREADY;
    CLIENT client;
    // Set before MakeEvents, which builds the event names from it. The structs close nothing
    // themselves, so copying one into the list is harmless and Release closes the handles once.
    client.pid = pid;
    MakeEvents(&client, serial, port);
    clients.push_back(client);
    return JOIN_ADDED;
}

// Moves every client whose process the system reports as ended into *ended.
template <class CLIENT>
void TakeEnded(std::list<CLIENT>& clients, std::list<CLIENT>* ended) {
    for (auto it = clients.begin(); it != clients.end();) {
        // Taken before the splice, which moves the node into *ended; stepping on from it
        // afterwards would walk that list instead. Splicing copies and allocates nothing.
        auto next = std::next(it);
        if (IsProcessGone(it->pid)) ended->splice(ended->end(), clients, it);
        it = next;
    }
}

// Closes the events of clients that have left the list, once its lock is let go.
template <class CLIENT>
void Release(const std::list<CLIENT>& gone) {
    for (const CLIENT& c : gone) CloseEvents(c);
}

}  // namespace

template <class CLIENT>
CPortClients_t<CLIENT>::CPortClients_t(const GUID& serial, uint32_t port) : m_serial(serial), m_nPort(uint16_t(port)) {}

template <class CLIENT>
CPortClients_t<CLIENT>::~CPortClients_t() {
    DropAll();
}

template <class CLIENT>
CLIENT_JOIN CPortClients_t<CLIENT>::Join(uint32_t pid) {
    ATLock_t hold(&m_lock);
    return Add(m_clients, pid, m_serial, m_nPort);
}

template <class CLIENT>
CLIENT_JOIN CPortClients_t<CLIENT>::JoinLive(uint32_t pid, bool may_join) {
    std::list<CLIENT> ended;
    CLIENT_JOIN join;
    {
        ATLock_t hold(&m_lock);
        // With clients {10, 20} and 10 ended, 20 is left and a pid 30 that may join is added. Had
        // 20 ended too, the result would be JOIN_ALL_ENDED with 30 not added, and the caller has
        // to start afresh and call Join.
        TakeEnded(m_clients, &ended);
        if (m_clients.empty())
            join = ended.empty() ? JOIN_EMPTY : JOIN_ALL_ENDED;
        else
            join = may_join ? Add(m_clients, pid, m_serial, m_nPort) : JOIN_REFUSED;
    }
    Release(ended);
    return join;
}

template <class CLIENT>
size_t CPortClients_t<CLIENT>::Leave(uint32_t pid) {
    std::list<CLIENT> gone;
    size_t left;
    {
        ATLock_t hold(&m_lock);
        auto it = Find(m_clients, pid);
        if (it != m_clients.end()) gone.splice(gone.end(), m_clients, it);
        // Counted under the same hold as the removal, so of two clients leaving at once only the
        // later one sees 0.
        left = m_clients.size();
    }
    Release(gone);
    return left;
}

template <class CLIENT>
CLIENT_SWEEP CPortClients_t<CLIENT>::DropEnded() {
    std::list<CLIENT> ended;
    CLIENT_SWEEP sweep;
    {
        ATLock_t hold(&m_lock);
        TakeEnded(m_clients, &ended);
        sweep.left = m_clients.size();
    }
    sweep.dropped = !ended.empty();
    Release(ended);
    return sweep;
}

template <class CLIENT>
void CPortClients_t<CLIENT>::DropAll() {
    std::list<CLIENT> gone;
    {
        ATLock_t hold(&m_lock);
        gone.swap(m_clients);
    }
    Release(gone);
}

template <class CLIENT>
void CPortClients_t<CLIENT>::Wake(HANDLE CLIENT::*event) {
    // Held through the SetEvent calls: a client leaves the list under this lock before its events
    // are closed, so no handle found here is closed already.
    ATLock_t hold(&m_lock);
    for (const CLIENT& c : m_clients) {
        if (c.*event) SetEvent(c.*event);
    }
}

// The template bodies are in this file, so other files can link only against these two instances.
// A new client type needs a line here and its own MakeEvents and CloseEvents.
template class CPortClients_t<CAPTURE_CLIENT>;
template class CPortClients_t<SIGNAL_CLIENT>;
