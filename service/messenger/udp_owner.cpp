#include "service/messenger/udp_owner.h"

#include <iphlpapi.h>

#include <new>

#include "service/wire/command_protocol.h"
#include "service/wire/sender_check.h"

int CheckRequestSender(uint32_t pid, const sockaddr_in* from) {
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
