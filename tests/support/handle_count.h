// The number of handles a process holds, found by asking about each handle value in turn.
// GetProcessHandleCount answers 0 under Wine, and a walk of the system's handle table
// (NtQuerySystemInformation) crashes Wine's server while other processes start and end.
#pragma once

#include <windows.h>

// Of the calling process or, through duplicates, of another; -1 when the process cannot be opened.
long ProcessHandleCount(DWORD pid);
