// The number of handles a process holds, from the system's handle table (GetProcessHandleCount
// answers 0 under Wine; the extended handle table does not).
#pragma once

#include <windows.h>

#include <cstddef>

// -1 when the table cannot be read.
long ProcessHandleCount(DWORD pid);
