// The test host's view of its own process: how many handles and threads it has, and whether
// a module is still mapped.
#pragma once

#include <windows.h>

struct PROCESS_COUNTS {
    long handles;
    long threads;
};

PROCESS_COUNTS CountProcess();
// True once neither module is loaded, within timeout_ms.
bool WaitUntilUnloaded(const wchar_t* module, const wchar_t* other, DWORD timeout_ms);
