#include "tests/support/handle_count.h"

namespace {

// Handle values are multiples of 4 from 4, and the lowest free value is handed out first, so a
// long run of free values lies past the highest handle in use. The run is far longer than the
// gaps that the closes of a test process leave.
const ULONG_PTR kHandleStep = 4;
const ULONG_PTR kFreeRunAtTheEnd = 4096;

template <class IS_HANDLE>
long CountHandleValues(IS_HANDLE isHandle) {
    long count = 0;
    ULONG_PTR freeRun = 0;
    for (ULONG_PTR value = kHandleStep; freeRun < kFreeRunAtTheEnd; value += kHandleStep) {
        if (isHandle(reinterpret_cast<HANDLE>(value))) {
            ++count;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return count;
}

}  // namespace

long ProcessHandleCount(DWORD pid) {
    if (pid == GetCurrentProcessId())
        return CountHandleValues([](HANDLE h) {
            DWORD flags = 0;
            return GetHandleInformation(h, &flags) != FALSE;
        });
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!process) return -1;
    long count = CountHandleValues([process](HANDLE h) {
        HANDLE copy = nullptr;
        // A handle that exists but may not be duplicated still counts.
        if (!DuplicateHandle(process, h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return GetLastError() != ERROR_INVALID_HANDLE;
        CloseHandle(copy);
        return true;
    });
    CloseHandle(process);
    return count;
}
