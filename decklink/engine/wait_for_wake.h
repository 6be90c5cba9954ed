// The one wait of the output engine's threads: for their quit event, or for events that wake
// them, bounded.
#pragma once

#include <windows.h>

enum WAKE { WAKE_QUIT, WAKE_EVENT, WAKE_TIMEOUT };

// Waits up to timeout_ms for quit or event (NULL: quit alone). A wait that fails counts as
// quit, with a log line naming the waiting thread, so that a bad handle never makes a loop spin.
WAKE WaitForWake(HANDLE quit, HANDLE event, DWORD timeout_ms, const char* thread);
// The same for up to two events (either may be NULL); *which is the index of the one that woke
// the thread when the result is WAKE_EVENT.
WAKE WaitForWakes(HANDLE quit, HANDLE first, HANDLE second, DWORD timeout_ms, const char* thread, int* which);
