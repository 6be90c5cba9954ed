// Whether a client process still runs.
#pragma once

#include <cstdint>

enum { PROCESS_ENDED = 0, PROCESS_RUNNING = 1, PROCESS_UNKNOWN = -1 };

// PROCESS_ENDED only when the system says the process has ended or does not exist; a process
// that cannot be opened for another reason is PROCESS_UNKNOWN. pid 0 counts as running.
int IsProcessAlive(uint32_t pid);

// Every caller drops a client only when the system says it has ended.
inline bool IsProcessGone(uint32_t pid) { return IsProcessAlive(pid) == PROCESS_ENDED; }
