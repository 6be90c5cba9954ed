// WaitUntil: the tests' one way to wait for what another thread or process does. Asks
// condition() until it holds or time_limit_ms have passed, every poll_ms in between; true when
// it held. It is asked once more after the limit, so a condition that came true during the
// last pause still counts on a starved machine.
#pragma once

#include <windows.h>

namespace qctest {

template <class F>
bool WaitUntil(F condition, DWORD time_limit_ms, DWORD poll_ms = 5) {
    const ULONGLONG end = GetTickCount64() + time_limit_ms;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() > end) return false;
        Sleep(poll_ms);
    }
}

}  // namespace qctest
