// One-time start of Windows sockets for the process.
#pragma once

// Starts Windows sockets 2.2 the first time; later calls return true at once. A failed start
// returns false and is tried again by the next call. Sockets are never cleaned up.
bool InitSocketEnv();
