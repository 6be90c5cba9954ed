#include "service/card_server.h"

#include <algorithm>
#include <new>

#include "cardapi/zrapi.h"
#include "service/port_capture.h"
#include "service/port_send.h"
#include "service/process_alive.h"
#include "service/service_log.h"
#include "service/service_reply.h"

namespace {

const int kCardPoolItems = 10;

// The port-server factory: a capture port when the port can capture (also when it can send
// too), else a send port when it can send, else NULL.
ICardServerPort* CreateCardServerPort(CZRCardServer* card, const ZRAPI_CARD_INFO* record, uint32_t index) {
    const ZRAPI_PORT_INFO& port = record->ports[index];
    if (port.capture_caps != 0) return new (std::nothrow) CZRCardServerPortCapture(card, index);
    if (port.send_caps != 0) return new (std::nothrow) CZRCardServerPortSend(card, index);
    return nullptr;
}

}  // namespace

CZRCardServer::CZRCardServer(const ZRAPI_CARD_INFO* record)
    : m_nCardIndex(0), m_hCard(nullptr), m_cardInfo(*record) {
    uint32_t ports = std::min<uint32_t>(m_cardInfo.port_count, ZRAPI_MAX_PORTS);
    m_cardInfo.port_count = ports;
    for (uint32_t i = 0; i < ports; ++i) m_vecPorts.push_back(CreateCardServerPort(this, &m_cardInfo, i));
    if (!m_queue.Open(kCardPoolItems, &CZRCardServer::ExecuteCB, this)) ServiceLog("card command thread failed \n");
}

CZRCardServer::~CZRCardServer() {
    m_queue.Close(ZR_ERR_DEVICE_REMOVED);
    for (ICardServerPort* port : m_vecPorts) {
        if (port) port->Close(ZR_ERR_DEVICE_REMOVED);
    }
    // The card's close ends every callback of the card API, also one that a port could not
    // switch off: only then are the ports, which the callbacks reach, deleted.
    if (m_hCard) {
        ZRApi_CloseCard(m_hCard);
        m_hCard = nullptr;
    }
    for (ICardServerPort* port : m_vecPorts) delete port;
    m_vecPorts.clear();
}

ICardServerPort* CZRCardServer::GetPort(int index) const {
    if (index < 0 || size_t(index) >= m_vecPorts.size()) return nullptr;
    return m_vecPorts[size_t(index)];
}

void CZRCardServer::PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from) {
    // Without its command thread the card can neither open nor close: said at once, not never.
    if (m_queue.Post(request, from) == QUEUE_CLOSED) ServiceReply(request.header, ZR_ERR_MEMORY, from);
}

int CZRCardServer::ExecuteCB(void* owner, const COMMAND_REQUEST& request, bool) {
    auto* self = static_cast<CZRCardServer*>(owner);
    return request.header.cmd == NET_COMMAND_OPEN_CARD ? self->OpenCard(request.header.pid)
                                                       : self->CloseCard(request.header.pid);
}

int CZRCardServer::OpenCard(uint32_t pid) {
    ATLock_t lock(&m_pidLock);
    if (m_hCard != nullptr) {
        // Processes that ended without closing give up their count to the new opener.
        m_pidList.remove_if([](uint32_t p) { return IsProcessGone(p); });
        if (std::find(m_pidList.begin(), m_pidList.end(), pid) == m_pidList.end()) m_pidList.push_back(pid);
        return 0;
    }
    m_pidList.clear();
    ZRAPI_HANDLE handle = nullptr;
    int r = ZRApi_OpenCard(&handle, &m_cardInfo);
    if (r != 0) return r;
    m_hCard = handle;
    for (ICardServerPort* port : m_vecPorts) {
        if (port) port->Open();
    }
    m_pidList.push_back(pid);
    return 0;
}

int CZRCardServer::CloseCard(uint32_t pid) {
    ATLock_t lock(&m_pidLock);
    auto it = std::find(m_pidList.begin(), m_pidList.end(), pid);
    const bool counted = it != m_pidList.end();
    if (counted) m_pidList.erase(it);
    if (m_hCard == nullptr) return 0;
    if (m_pidList.empty()) {
        ClosePorts();
        ZRApi_CloseCard(m_hCard);
        m_hCard = nullptr;
    } else if (counted) {
        // Others keep the card open: what the process ran on it ends with its close.
        for (ICardServerPort* port : m_vecPorts) {
            if (port) port->ReleaseProcess(pid);
        }
    }
    return 0;
}

void CZRCardServer::ClosePorts() {
    for (ICardServerPort* port : m_vecPorts) {
        if (port) port->Close(ZR_ERR_PORT_CLOSED);
    }
}

void CZRCardServer::DropEndedClients() {
    for (ICardServerPort* port : m_vecPorts) {
        if (port) port->DropEndedClients();
    }
}
