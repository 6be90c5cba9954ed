/*
 * Takes readings of the calling process: its handle count comes from a helper, its thread count
 * from a system snapshot, and WaitUntilUnloaded polls until neither module name resolves to a
 * loaded module.
 */
#include "decklink/tests/host/host_counts.h"

#include <tlhelp32.h>

#include "tests/support/handle_count.h"
#include "tests/support/wait_until.h"

namespace {

long CountThreads() {
    // This snapshot lists threads of the whole system whatever process id is passed, hence the
    // owner test in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    // Thread32First fails unless dwSize holds the structure's size.
    entry.dwSize = sizeof entry;
    long count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

}  // namespace

PROCESS_COUNTS CountProcess() {
    PROCESS_COUNTS counts = {ProcessHandleCount(GetCurrentProcessId()), CountThreads()};
    return counts;
}

bool WaitUntilUnloaded(const wchar_t* module, const wchar_t* other, DWORD timeout_ms) {
    return qctest::WaitUntil([&] { return !GetModuleHandleW(module) && !GetModuleHandleW(other); }, timeout_ms);
}
