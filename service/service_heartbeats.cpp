// The service handler's side of the protocol: received messages become work, heartbeat clients
// are kept and expired, and every heartbeat client hears of device changes.
#include "service/service_handler.h"

#include <mmsystem.h>

#include <cstring>
#include <ctime>

#include "cardapi/zrapi.h"
#include "service/filter_registration.h"
#include "service/messenger/udp_owner.h"
#include "service/service_log.h"
#include "service/wire/command_codec.h"

namespace {

const DWORD kExpiryAgeMs = 30000;
const int kExpiryCheckSleeps = 1500;  // of 20 ms: one check about every 30 s

NET_PEER PeerOf(const sockaddr_in& from) { return NET_PEER{from.sin_addr.s_addr, from.sin_port}; }

sockaddr_in AddressOf(const NET_PEER& peer) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = peer.addr;
    to.sin_port = peer.port;
    return to;
}

}  // namespace

void CServiceHandler::OnNetCommand(COMMAND_HEADER* payload, int length, sockaddr_in* from) {
    if (length < int(COMMAND_HEADER_SIZE)) return;
    if (payload->cmd != NET_COMMAND_BEAT_HEART) {
        if (m_pManager) m_pManager->DispatchCommand(payload, length, from);
        return;
    }
    // Heartbeats never block the dispatch thread: they pass through the pool.
    SOCKET_PACKAGE* package = m_sockPkg_pool.GetFree(0);
    if (package == nullptr || !package->Reserve(length + 32)) {
        if (package) m_sockPkg_pool.PutFree(package);
        ServiceLog("m_sockPkg_pool is full, skip NET_COMMAND_BEAT_HEART command \n");
        return;
    }
    package->from = *from;
    std::memcpy(package->buffer + 32, payload, size_t(length));
    package->length = length + 32;
    m_sockPkg_pool.PutData(package);
}

void CServiceHandler::RecordHeartbeat(uint32_t pid, const sockaddr_in& from) {
    DWORD now = timeGetTime();
    ATLock_t lock(&m_beatClientLock);
    m_beatClients.Beat(pid, PeerOf(from), now);
}

DWORD WINAPI CServiceHandler::ProcessNetCommandThread(void* context) {
    auto* self = static_cast<CServiceHandler*>(context);
    while (!self->m_thProcessNetCommand.m_bQuit) {
        SOCKET_PACKAGE* package = self->m_sockPkg_pool.GetData();
        if (package == nullptr) {
            Sleep(10);
            continue;
        }
        const auto* header = reinterpret_cast<const COMMAND_HEADER*>(package->buffer + 32);
        // Judged as every request is, here rather than on the dispatch thread: the look-up
        // may take milliseconds.
        if (header->cmd == NET_COMMAND_BEAT_HEART && CheckRequestSender(header->pid, &package->from) == ZR_OK)
            self->RecordHeartbeat(header->pid, package->from);
        self->m_sockPkg_pool.PutFree(package);
    }
    return 0;
}

void CServiceHandler::ExpireSilentClients() {
    ATLock_t lock(&m_beatClientLock);
    m_beatClients.Expire(timeGetTime(), kExpiryAgeMs);
}

DWORD WINAPI CServiceHandler::CheckClientLivingThread(void* context) {
    auto* self = static_cast<CServiceHandler*>(context);
    int sleeps = 0;
    while (!self->m_thCheckClientLiving.m_bQuit) {
        Sleep(20);
        if (++sleeps < kExpiryCheckSleeps) continue;
        sleeps = 0;
        self->ExpireSilentClients();
        // Capture clients that ended without stopping stop costing the capture anything. The
        // frame callbacks share its client lock, so it runs at their priority.
        if (self->m_pManager) {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
            self->m_pManager->DropEndedClients();
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        }
    }
    return 0;
}

void ZRAPI_CALL CServiceHandler::DeviceChangedCB(uint64_t, uint64_t, void* context) {
    if (context) static_cast<CServiceHandler*>(context)->OnZRDeviceChanged();
}

void CServiceHandler::OnZRDeviceChanged() {
    ATLock_t hold(&m_deviceChangeLock);
    if (m_bDeviceChangesOff) return;
    ServiceLog("<<<< API Notify ServiceHandler OnZRDeviceChanged \n");
    if (m_pManager) m_pManager->ReInitDeviceInfo();
    ServiceLog("ServiceHandler ReInitDeviceInfo done \n");
    RegisterFilters();
    {
        ATLock_t lock(&m_beatClientLock);
        uint8_t notice[DEVICE_CHANGED_DATAGRAM_SIZE];
        for (const BEAT_HEART_CLIENT& client : m_beatClients.Clients()) {
            // Each send stamps its own message id.
            BuildDeviceChangedDatagram(notice, GetCurrentProcessId(), int64_t(_time64(nullptr)));
            SendNetPackage(notice, int(sizeof notice), AddressOf(client.addr));
        }
    }
    ServiceLog("API Notify ServiceHandler OnZRDeviceChanged done >>>> \n");
}
