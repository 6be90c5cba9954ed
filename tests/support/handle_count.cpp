#include "tests/support/handle_count.h"

#include <vector>

namespace {

struct HANDLE_ENTRY_EX {
    void* object;
    ULONG_PTR pid;
    ULONG_PTR handle;
    ULONG access;
    USHORT backtrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
};
struct HANDLE_TABLE_EX {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HANDLE_ENTRY_EX entries[1];
};
const ULONG kExtendedHandleInformation = 64;
const LONG kInfoLengthMismatch = LONG(0xC0000004);

}  // namespace

long ProcessHandleCount(DWORD pid) {
    typedef LONG(WINAPI * QueryFn)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    LONG status;
    while ((status = query(kExtendedHandleInformation, buffer.data(), ULONG(buffer.size()), &needed)) ==
               kInfoLengthMismatch &&
           buffer.size() < (256u << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* table = reinterpret_cast<const HANDLE_TABLE_EX*>(buffer.data());
    long n = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i) n += table->entries[i].pid == pid;
    return n;
}
