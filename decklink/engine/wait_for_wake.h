// The one wait of the output engine's threads: for their quit event, or for an event that
// wakes them, bounded.
#pragma once

#include <windows.h>

enum WAKE { WAKE_QUIT, WAKE_EVENT, WAKE_TIMEOUT };

// Waits up to timeout_ms for quit or event (NULL: quit alone). A wait that fails counts as
// quit, with a log line naming the waiting thread, so that a bad handle never makes a loop spin.
WAKE WaitForWake(HANDLE quit, HANDLE event, DWORD timeout_ms, const char* thread);
