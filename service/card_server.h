// CZRCardServer: one card inside the service. Opening is counted per client process: the first
// opener opens the card and every port server, the last closer closes them.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <list>
#include <vector>

#include "cardapi/zrapi_records.h"
#include "service/command_queue.h"
#include "service/lock.h"
#include "service/port_interface.h"

class CZRCardServer final : public IPortCard {
public:
    explicit CZRCardServer(const ZRAPI_CARD_INFO* record);
    // Stops the command thread, closes every port server, closes the card, then deletes the
    // port servers.
    ~CZRCardServer();
    CZRCardServer(const CZRCardServer&) = delete;
    CZRCardServer& operator=(const CZRCardServer&) = delete;

    // Open card and close card, on the card's command thread.
    int OpenCard(uint32_t pid);
    int CloseCard(uint32_t pid);
    // NULL for an index out of range or a port without a port server.
    ICardServerPort* GetPort(int index) const;
    void DropEndedClients();
    // Queues an open or close request; a full queue drops it without a reply, and a card whose
    // command thread could not start answers ZR_ERR_MEMORY at once.
    void PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from);

    const ZRAPI_CARD_INFO* CardInfo() const override { return &m_cardInfo; }
    ZRAPI_HANDLE Handle() const override { return m_hCard; }
    uint32_t CardIndex() const override { return m_nCardIndex; }
    void SetCardIndex(uint32_t index) { m_nCardIndex = index; }

private:
    static int ExecuteCB(void* owner, const COMMAND_REQUEST& request, bool own);
    void ClosePorts();

    uint32_t m_nCardIndex;
    ZRAPI_HANDLE m_hCard;  // not 0 exactly while the card is open
    CCommandQueue_t m_queue;
    ZRAPI_CARD_INFO m_cardInfo;  // taken when the server is made, never refreshed
    TLock_t m_pidLock;           // guards m_pidList and m_hCard
    std::list<uint32_t> m_pidList;
    std::vector<ICardServerPort*> m_vecPorts;  // NULL for a port that can neither capture nor send
};
