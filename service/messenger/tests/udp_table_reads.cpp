/*
 * Counts a call to GetExtendedUdpTable, then passes it on with arguments and result unchanged.
 */
#include "service/messenger/tests/udp_table_reads.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

namespace {

volatile LONG g_nReads = 0;

}  // namespace

extern "C" DWORD WINAPI GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG family,
                                            UDP_TABLE_CLASS kind, ULONG reserved) {
    typedef DWORD(WINAPI * ReadFn)(PVOID, PDWORD, BOOL, ULONG, UDP_TABLE_CLASS, ULONG);
    // Looked up by name at run time, since a direct call would enter this function again.
    static const ReadFn real = reinterpret_cast<ReadFn>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"iphlpapi.dll"), "GetExtendedUdpTable")));
    InterlockedIncrement(&g_nReads);
    return real(table, size, order, family, kind, reserved);
}

namespace qctest {

// Exchanging 0 for 0 changes nothing, which makes this an atomic read.
long UdpTableReads() { return InterlockedCompareExchange(&g_nReads, 0, 0); }

}  // namespace qctest
