#include "service/messenger/udp_owner.h"

#include <iphlpapi.h>

#include <new>

#include "service/wire/command_protocol.h"
#include "service/lock.h"
#include "service/wire/sender_check.h"

namespace {

// Endpoints whose owner the table confirmed, each trusted for kTrustMs: reading the table costs
// milliseconds (under Wine it maps every socket of every process to its owner), far more than
// a request's round trip. An endpoint whose socket closes can be bound by another process only
// after that, so the trust outlives a confirmation by at most kTrustMs.
class CSenderCache_t {
public:
    bool Confirmed(uint32_t pid, const sockaddr_in& from) {
        ATLock_t lock(&m_lock);
        DWORD now = GetTickCount();
        for (const ENTRY& e : m_entries) {
            if (e.addr == from.sin_addr.s_addr && e.port == from.sin_port && e.pid == pid && now - e.tick < kTrustMs)
                return true;
        }
        return false;
    }
    void Confirm(uint32_t pid, const sockaddr_in& from) {
        ATLock_t lock(&m_lock);
        ENTRY& e = m_entries[m_nNext++ % kEntries];
        e = ENTRY{from.sin_addr.s_addr, from.sin_port, pid, GetTickCount()};
    }

private:
    enum { kEntries = 64, kTrustMs = 1000 };
    struct ENTRY {
        uint32_t addr;
        uint16_t port;
        uint32_t pid;
        DWORD tick;
    };
    TLock_t m_lock;
    ENTRY m_entries[kEntries] = {};
    uint32_t m_nNext = 0;
};

CSenderCache_t g_senders;

int LookUpSender(uint32_t pid, const sockaddr_in* from) {
    CSenderJudge judge(pid, NET_PEER{from->sin_addr.s_addr, from->sin_port});
    // The table may grow between asking its size and reading it: a few tries.
    DWORD size = 0;
    GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        size += 16 * sizeof(MIB_UDPROW_OWNER_PID);
        uint8_t* buffer = new (std::nothrow) uint8_t[size];
        if (buffer == nullptr) return ZR_ERR_PARAM;
        DWORD result = GetExtendedUdpTable(buffer, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
        if (result == NO_ERROR) {
            const MIB_UDPTABLE_OWNER_PID* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer);
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                const MIB_UDPROW_OWNER_PID& row = table->table[i];
                judge.AddRow(row.dwLocalAddr, uint16_t(row.dwLocalPort), row.dwOwningPid);
            }
        }
        delete[] buffer;
        if (result == NO_ERROR) return judge.Result();
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return ZR_ERR_PARAM;
}

}  // namespace

int CheckRequestSender(uint32_t pid, const sockaddr_in* from) {
    if (pid != 0 && g_senders.Confirmed(pid, *from)) return ZR_OK;
    int result = LookUpSender(pid, from);
    if (result == ZR_OK) g_senders.Confirm(pid, *from);
    return result;
}
