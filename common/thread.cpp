/*
 * Lets an owner thread start, park, resume and end one worker. The two sides share m_nState and
 * m_bQuit, which the worker polls at the top of a pass, and the worker answers through two
 * auto-reset events, so the owner can wait until a change has been noticed. Both stop calls first
 * let a parked worker run, then ask it to quit, and finish in Reset, which makes the object ready
 * for another Start.
 */
#include "common/thread.h"

TThread_t::TThread_t()
    : m_nState(STATE_NONE),
      m_hPaused(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hRunning(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_bQuit(0),
      m_hThread(nullptr) {}

TThread_t::~TThread_t() {
    if (m_hPaused) CloseHandle(m_hPaused);
    if (m_hRunning) CloseHandle(m_hRunning);
}

int TThread_t::Start(LPTHREAD_START_ROUTINE routine, void* param, int priority) {
    m_bQuit = 0;
    m_nState = STATE_PAUSED;
    // Created suspended when a priority is given, so that no code of the worker runs at the
    // default priority.
    DWORD flags = priority != 0 ? CREATE_SUSPENDED : 0;
    m_hThread = CreateThread(nullptr, 0, routine, param, flags, nullptr);
    if (m_hThread == nullptr) {
        m_nState = STATE_NONE;
        return m_nState;
    }
    // Set before the thread runs, so that its first pass already sees the running state.
    m_nState = STATE_RUNNING;
    if (priority != 0) {
        SetThreadPriority(m_hThread, priority);
        ResumeThread(m_hThread);
    }
    return m_nState;
}

void TThread_t::Pause(BOOL wait) {
    if (m_nState != STATE_RUNNING) return;
    // A parked worker sets m_hPaused again at each look, so a signal left from an earlier pause
    // must go before the new wait.
    ResetEvent(m_hPaused);
    ResetEvent(m_hRunning);
    m_nState = STATE_PAUSED;
    if (wait) WaitForWorker(m_hPaused);
}

void TThread_t::Resume() {
    if (m_nState != STATE_PAUSED) return;
    // Each pass sets m_hRunning, so without this reset an old pass would count as the answer.
    ResetEvent(m_hRunning);
    m_nState = STATE_RUNNING;
    WaitForWorker(m_hRunning);
}

BOOL TThread_t::CheckPause() {
    if (m_nState != STATE_PAUSED) return FALSE;
    SetEvent(m_hPaused);
    return TRUE;
}

bool TThread_t::NextPass() {
    for (;;) {
        // Looked at again after every sleep, so a stop also reaches a parked worker.
        if (m_bQuit) return false;
        if (!CheckPause()) break;
        Sleep(PAUSE_LOOK_MS);
    }
    SetEvent(m_hRunning);
    return true;
}

void TThread_t::WaitForWorker(HANDLE ack) {
    if (m_hThread == nullptr) return;
    // The thread handle is signalled once the thread ends, which keeps the INFINITE wait from
    // hanging on a worker that has already left its loop.
    HANDLE handles[2] = {ack, m_hThread};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

void TThread_t::Stop(HANDLE wake, DWORD timeout_ms) {
    if (m_hThread != nullptr && m_nState != STATE_NONE) {
        // This wait has no time limit of its own; timeout_ms counts only from the quit request on.
        Resume();
        m_bQuit = 1;
        // Set after m_bQuit, so that a worker woken by it finds the request.
        if (wake) SetEvent(wake);
        if (WaitForSingleObject(m_hThread, timeout_ms) != WAIT_OBJECT_0) TerminateThread(m_hThread, 0);
    }
    Reset();
}

void TThread_t::StopEx(DWORD timeout_ms, BOOL pump) {
    if (m_hThread != nullptr && m_nState != STATE_NONE) {
        Resume();
        m_bQuit = 1;
        if (!pump) {
            if (WaitForSingleObject(m_hThread, timeout_ms) != WAIT_OBJECT_0) TerminateThread(m_hThread, 0);
        } else {
            DWORD start = GetTickCount();
            for (;;) {
                DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, 10, QS_ALLINPUT);
                if (r == WAIT_OBJECT_0) break;
                // One message a round, also one that was already queued: the wait signals
                // only input that arrived since the queue was last looked at.
                MSG msg;
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                // The unsigned difference stays right when the tick count wraps. The last look
                // spares a worker that has just ended; the next round then leaves the loop.
                if (timeout_ms != INFINITE && GetTickCount() - start > timeout_ms &&
                    WaitForSingleObject(m_hThread, 0) != WAIT_OBJECT_0) {
                    TerminateThread(m_hThread, 0);
                    break;
                }
            }
        }
    }
    Reset();
}

void TThread_t::Reset() {
    m_nState = STATE_NONE;
    m_bQuit = 0;
    if (m_hThread != nullptr) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}
