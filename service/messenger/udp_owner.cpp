#include "service/messenger/udp_owner.h"

#include <iphlpapi.h>

#include <new>

#include "service/lock.h"
#include "service/wire/command_protocol.h"
#include "service/wire/sender_table.h"

namespace {

// The last read of the table, and one read at a time: a request that comes while another reads
// is judged from that read.
TLock_t g_lock;
CSenderTable g_table;

// Reads the system's table into g_table; false when it cannot be read.
bool ReadTable() {
    // The table may grow between asking its size and reading it: a few tries.
    DWORD size = 0;
    GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        size += 16 * sizeof(MIB_UDPROW_OWNER_PID);
        uint8_t* buffer = new (std::nothrow) uint8_t[size];
        if (buffer == nullptr) return false;
        DWORD result = GetExtendedUdpTable(buffer, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
        bool kept = false;
        if (result == NO_ERROR) {
            const MIB_UDPTABLE_OWNER_PID* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer);
            NET_ENDPOINT_OWNER* rows = new (std::nothrow) NET_ENDPOINT_OWNER[table->dwNumEntries];
            if (rows) {
                for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                    const MIB_UDPROW_OWNER_PID& row = table->table[i];
                    rows[i] = NET_ENDPOINT_OWNER{row.dwLocalAddr, uint16_t(row.dwLocalPort), row.dwOwningPid};
                }
                kept = g_table.Replace(rows, table->dwNumEntries, GetTickCount());
            }
            delete[] rows;
        }
        delete[] buffer;
        if (result == NO_ERROR) return kept;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return false;
}

}  // namespace

int CheckRequestSender(uint32_t pid, const sockaddr_in* from) {
    const NET_PEER peer = {from->sin_addr.s_addr, from->sin_port};
    ATLock_t hold(&g_lock);
    if (g_table.Judge(pid, peer, GetTickCount()) == ZR_OK) return ZR_OK;
    // Not named by a fresh read (a new endpoint, or one that changed hands): the system is asked.
    if (!ReadTable()) return ZR_ERR_PARAM;
    return g_table.Judge(pid, peer, GetTickCount());
}
