#include "service/process_alive.h"

#include <windows.h>

int IsProcessAlive(uint32_t pid) {
    if (pid == 0) return PROCESS_RUNNING;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER ? PROCESS_ENDED : PROCESS_UNKNOWN;
    // Waiting tells an ended process from one that runs, also when its exit code is 259.
    DWORD r = WaitForSingleObject(process, 0);
    CloseHandle(process);
    if (r == WAIT_OBJECT_0) return PROCESS_ENDED;
    return r == WAIT_TIMEOUT ? PROCESS_RUNNING : PROCESS_UNKNOWN;
}
