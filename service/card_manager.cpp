/*
 * Requests, device changes and the client-expiry check all work on one list of card servers, and
 * m_cardLock keeps them apart. Init maps the shared table and builds the list from its records;
 * until that has succeeded, a re-read does nothing and requests find no card. A re-read fills the
 * same table in place, moves surviving servers into a new list and deletes the rest. A request is
 * decoded and its sender checked without the lock, then looked up and queued under it.
 */
#include "service/card_manager.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "cardapi/zrapi.h"
#include "service/messenger/udp_owner.h"
#include "service/port_interface.h"
#include "service/service_log.h"
#include "service/service_reply.h"
#include "service/sharemem/sharemem_blocks.h"
#include "service/wire/object_names.h"

namespace {

bool SameDevicePath(const ZRAPI_CARD_INFO& a, const ZRAPI_CARD_INFO& b) {
    return _wcsnicmp(a.device_path, b.device_path, ZRAPI_DEVICE_PATH_CHARS) == 0;
}

bool SameSerial(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Entries may be NULL, which delete accepts.
void DeleteAll(std::vector<CZRCardServer*>& cards) {
    for (CZRCardServer* card : cards) delete card;
    cards.clear();
}

}  // namespace

int CZRCardServerManager::Init() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    CShareMem* block = new (std::nothrow) CShareMem;
    if (block == nullptr || !BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_DEVICE_TABLE, none, 0, 0) ||
        !block->OpenForReaders(name, SYS_DEVICE_TABLE_MAPPING_SIZE)) {
        delete block;
        ServiceLog("device table ShareMem failed, running without cards \n");
        return 1;
    }
    ATLock_t lock(&m_cardLock);
    m_pDeviceShareMem = block;
    m_pDeviceInfo = static_cast<ZRAPI_DEVICE_INFO*>(block->m_pView);
    ZRApi_GetDeviceinfo(m_pDeviceInfo, ZRAPI_DEVICE_INFO_SIZE);
    std::vector<CZRCardServer*> none_yet;
    BuildCards(none_yet);
    return 1;
}

int CZRCardServerManager::Uninit() {
    ATLock_t lock(&m_cardLock);
    DeleteAll(m_vecCards);
    delete m_pDeviceShareMem;
    m_pDeviceShareMem = nullptr;
    // With both pointers cleared, the destructor may call Uninit again, and a late
    // ReInitDeviceInfo returns early.
    m_pDeviceInfo = nullptr;
    return 1;
}

void CZRCardServerManager::ReInitDeviceInfo() {
    ATLock_t lock(&m_cardLock);
    if (m_pDeviceInfo == nullptr) return;
    ZRApi_GetDeviceinfo(m_pDeviceInfo, ZRAPI_DEVICE_INFO_SIZE);
    std::vector<CZRCardServer*> old;
    // The swap empties m_vecCards, so FindCard in BuildCards sees only cards placed in this pass
    // and doesn't take a surviving server for a duplicate serial.
    old.swap(m_vecCards);
    BuildCards(old);
    DeleteAll(old);  // cards that are gone
}

void CZRCardServerManager::BuildCards(std::vector<CZRCardServer*>& old) {
    int32_t count = m_pDeviceInfo->card_count;
    if (count > ZRAPI_MAX_CARDS) {
        ServiceLog("device table holds %d cards, serving the first %d \n", count, int(ZRAPI_MAX_CARDS));
        count = ZRAPI_MAX_CARDS;
    }
    for (int32_t i = 0; i < count; ++i) {
        const ZRAPI_CARD_INFO& record = m_pDeviceInfo->cards[i];
        CZRCardServer* card = FindCard(record.serial);
        if (card != nullptr) {
            // Requests reach the first card of a serial; a second one would share its names.
            ServiceLog("(card:%d) serial also belongs to card %u, card skipped \n", int(i), card->CardIndex());
            // The empty entry keeps list positions equal to table positions: three records of
            // which the second repeats the first's serial give server, NULL, server.
            m_vecCards.push_back(nullptr);
            continue;
        }
        for (auto it = old.begin(); it != old.end(); ++it) {
            if (SameDevicePath((*it)->CardInfo()[0], record)) {
                card = *it;
                old.erase(it);
                break;
            }
        }
        if (card == nullptr) card = new (std::nothrow) CZRCardServer(&record);
        // A reused server may have moved in the table, for example from 2 to 1 when an earlier
        // card is gone, so the index is set every time.
        if (card) card->SetCardIndex(uint32_t(i));
        m_vecCards.push_back(card);
    }
}

void CZRCardServerManager::DropEndedClients() {
    ATLock_t lock(&m_cardLock);
    for (CZRCardServer* card : m_vecCards) {
        if (card) card->DropEndedClients();
    }
}

CZRCardServer* CZRCardServerManager::FindCard(const GUID& guid) const {
    for (CZRCardServer* card : m_vecCards) {
        if (card && SameSerial(card->CardInfo()->serial, guid)) return card;
    }
    return nullptr;
}

void CZRCardServerManager::DispatchCommand(const COMMAND_HEADER* payload, int length, const sockaddr_in* from) {
    COMMAND_REQUEST request;
    // A negative length becomes 0, since as a size_t it would pass for a huge one.
    int decoded = DecodeRequest(payload, size_t(length < 0 ? 0 : length), &request);
    if (decoded == COMMAND_DROP) return;
    if (decoded != ZR_OK) {
        ServiceReply(request.header, decoded, *from);
        return;
    }
    int sender = CheckRequestSender(request.header.pid, from);
    if (sender != ZR_OK) {
        ServiceReply(request.header, sender, *from);
        return;
    }
    // Held until the request is queued: servers are deleted under the same lock, so the card found
    // here can't vanish before PostCommand.
    ATLock_t lock(&m_cardLock);
    CZRCardServer* card = FindCard(request.header.card_guid);
    if (card == nullptr) {
        ServiceReply(request.header, ZR_ERR_DEVICE_REMOVED, *from);
        return;
    }
    uint32_t cmd = request.header.cmd;
    // Open and close concern the whole card, so the request's port isn't looked at; the bench
    // sends -1 there.
    if (cmd == NET_COMMAND_OPEN_CARD || cmd == NET_COMMAND_CLOSE_CARD) {
        card->PostCommand(request, *from);
        return;
    }
    ICardServerPort* port = card->GetPort(request.header.port);
    if (port == nullptr) {
        ServiceReply(request.header, ZR_ERR_PARAM, *from);
        return;
    }
    port->PostCommand(request, *from);
}
