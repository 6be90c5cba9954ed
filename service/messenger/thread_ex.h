// TThreadEx_t: a thread wrapper whose routine polls m_bQuit and, when it was started with a
// quit event, sets that event as its last act. Plain record: the owner starts and stops it;
// destruction does nothing further.
#pragma once

#include <windows.h>

struct TThreadEx_t {
    typedef unsigned(__stdcall* Routine)(void* ctx);
    enum { STATE_NONE = 0, STATE_STARTING = 1, STATE_RUNNING = 2 };

    volatile LONG m_nState;
    volatile LONG m_bQuit;
    HANDLE m_hThread;
    HANDLE m_hQuitEvent;  // auto-reset, or NULL

    TThreadEx_t() : m_nState(STATE_NONE), m_bQuit(0), m_hThread(nullptr), m_hQuitEvent(nullptr) {}

    // Returns the new state: 2, or 0 when the thread could not be made or one already runs.
    // priority 0 runs at normal priority.
    int Start(Routine routine, void* ctx, bool withQuitEvent, int priority);
    // Asks the routine to quit and waits up to timeout_ms for the quit event (when asked for and
    // made) or else for the thread; a thread still running then is terminated.
    void Stop(bool useQuitEvent, DWORD timeout_ms) { StopEx(nullptr, useQuitEvent, timeout_ms); }
    // As Stop, setting wake (when given) after the quit request.
    void StopEx(HANDLE wake, bool useQuitEvent, DWORD timeout_ms);
};
