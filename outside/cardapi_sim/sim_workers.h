// Counts the library's capture and send threads, so that uninit can wait for the ones that
// end on their own (a capture stopped from its own callback finishes after the stop returned).
#pragma once

#include <windows.h>

class CSimWorkers {
public:
    CSimWorkers() : m_nRunning(0), m_hIdle(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}
    ~CSimWorkers() { CloseHandle(m_hIdle); }
    CSimWorkers(const CSimWorkers&) = delete;
    CSimWorkers& operator=(const CSimWorkers&) = delete;

    void Enter() {
        if (InterlockedIncrement(&m_nRunning) == 1) ResetEvent(m_hIdle);
    }
    void Leave() {
        if (InterlockedDecrement(&m_nRunning) == 0) SetEvent(m_hIdle);
    }
    bool WaitIdle(DWORD ms) { return WaitForSingleObject(m_hIdle, ms) == WAIT_OBJECT_0; }

private:
    volatile LONG m_nRunning;
    HANDLE m_hIdle;
};
