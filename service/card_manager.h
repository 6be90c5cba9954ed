// CZRCardServerManager: the service's registry of cards. It publishes the card API's device
// table in shared memory, keeps one card server per card record and routes every request to
// the queue of its card or port.
#pragma once

#include <winsock2.h>

#include <vector>

#include "service/card_server.h"
#include "service/lock.h"
#include "service/sharemem/share_mem.h"

class CZRCardServerManager {
public:
    CZRCardServerManager() = default;
    ~CZRCardServerManager() { Uninit(); }
    CZRCardServerManager(const CZRCardServerManager&) = delete;
    CZRCardServerManager& operator=(const CZRCardServerManager&) = delete;

    // Makes and fills the device table and a card server per card; without the table the
    // service runs with no cards. Returns 1.
    int Init();
    int Uninit();
    // After a device change: cards that stay (same device path) keep their servers and state.
    void ReInitDeviceInfo();
    // Every port drops the clients whose processes have ended (the client-expiry check).
    void DropEndedClients();
    // Routes one request payload from `from`; answers at once what cannot be queued.
    void DispatchCommand(const COMMAND_HEADER* payload, int length, const sockaddr_in* from);

private:
    CZRCardServer* FindCard(const GUID& guid) const;
    // Card servers for the table's records, reusing those of `old` with the same device path.
    void BuildCards(std::vector<CZRCardServer*>& old);

    CShareMem* m_pDeviceShareMem = nullptr;
    ZRAPI_DEVICE_INFO* m_pDeviceInfo = nullptr;
    TLock_t m_cardLock;  // guards m_vecCards and the re-reading of the table
    // One entry per record in table order; NULL for a card whose serial an earlier card has.
    std::vector<CZRCardServer*> m_vecCards;
};
