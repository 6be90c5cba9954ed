/*
 * Starts a worker thread and ends it by request, then by waiting, and at last by termination; a
 * stop puts state, flag and handles back to their idle values, so the same object can be started
 * again.
 */
#include "service/messenger/thread_ex.h"

#include <process.h>

int TThreadEx_t::Start(Routine routine, void* ctx, bool withQuitEvent, int priority) {
    if (m_hThread != nullptr) return STATE_NONE;
    if (!withQuitEvent) {
        if (m_hQuitEvent != nullptr) CloseHandle(m_hQuitEvent);
        m_hQuitEvent = nullptr;
    } else if (m_hQuitEvent == nullptr) {
        m_hQuitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    } else {
        // An event kept from earlier may still be signalled, and the next stop would then end its
        // wait at once.
        ResetEvent(m_hQuitEvent);
    }
    m_bQuit = 0;
    m_nState = STATE_STARTING;
    // Created suspended when a priority is given, so the routine does not run before that priority
    // is set.
    unsigned flags = priority != 0 ? CREATE_SUSPENDED : 0;
    m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, ctx, flags, nullptr));
    if (m_hThread != nullptr && priority != 0) {
        SetThreadPriority(m_hThread, priority);
        ResumeThread(m_hThread);
    }
    m_nState = m_hThread != nullptr ? STATE_RUNNING : STATE_NONE;
    return m_nState;
}

void TThreadEx_t::StopEx(HANDLE wake, bool useQuitEvent, DWORD timeout_ms) {
    if (m_nState != STATE_NONE && m_hThread != nullptr) {
        m_bQuit = 1;
        if (wake != nullptr) SetEvent(wake);
        HANDLE done = useQuitEvent && m_hQuitEvent != nullptr ? m_hQuitEvent : m_hThread;
        // A timeout and a failed wait both lead to termination.
        if (WaitForSingleObject(done, timeout_ms) != WAIT_OBJECT_0) TerminateThread(m_hThread, 0);
        if (m_hQuitEvent != nullptr) CloseHandle(m_hQuitEvent);
        m_hQuitEvent = nullptr;
    }
    m_nState = STATE_NONE;
    m_bQuit = 0;
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    m_hThread = nullptr;
}
