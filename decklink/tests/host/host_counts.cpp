#include "decklink/tests/host/host_counts.h"

#include <tlhelp32.h>

#include <vector>

namespace {

// The system's handle table (GetProcessHandleCount answers 0 under Wine).
struct HANDLE_ENTRY {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG access;
    USHORT backtrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
};
struct HANDLE_TABLE {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HANDLE_ENTRY entries[1];
};
const ULONG kSystemExtendedHandleInformation = 64;
typedef LONG(WINAPI* QuerySystemFn)(ULONG, void*, ULONG, ULONG*);

long CountHandles() {
    auto query = reinterpret_cast<QuerySystemFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<unsigned char> buffer(1 << 20);
    ULONG needed = 0;
    while (query(kSystemExtendedHandleInformation, buffer.data(), ULONG(buffer.size()), &needed) != 0) {
        if (buffer.size() > (64u << 20)) return -1;
        buffer.resize(buffer.size() * 2);
    }
    const HANDLE_TABLE* table = reinterpret_cast<const HANDLE_TABLE*>(buffer.data());
    long count = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i)
        if (table->entries[i].process_id == GetCurrentProcessId()) ++count;
    return count;
}

long CountThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    long count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

}  // namespace

PROCESS_COUNTS CountProcess() {
    PROCESS_COUNTS counts = {CountHandles(), CountThreads()};
    return counts;
}

bool WaitUntilUnloaded(const wchar_t* module, const wchar_t* other, DWORD timeout_ms) {
    for (DWORD start = GetTickCount(); GetModuleHandleW(module) || GetModuleHandleW(other); Sleep(20))
        if (GetTickCount() - start > timeout_ms) return false;
    return true;
}
