// TThread_t: one long-lived worker thread with a priority, parking and a bounded stop.
// The worker loops while m_bQuit is 0, calls CheckPause at the top of each pass (sleeping
// 20 ms while it returns TRUE) and sets m_hRunning on each pass it runs; NextPass does all
// three: `while (thread.NextPass()) { one job }`.
#pragma once

#include <windows.h>

struct TThread_t {
    enum { STATE_NONE = 0, STATE_PAUSED = 1, STATE_RUNNING = 2 };
    enum { PAUSE_LOOK_MS = 20 };  // how often a parked worker looks again

    volatile LONG m_nState;
    HANDLE m_hPaused;
    HANDLE m_hRunning;
    volatile LONG m_bQuit;
    HANDLE m_hThread;

    TThread_t();
    ~TThread_t();  // closes the events only: the owner stops the worker first
    TThread_t(const TThread_t&) = delete;
    TThread_t& operator=(const TThread_t&) = delete;

    // priority 0 is normal priority; returns the new state (2, or 0 when creation failed).
    int Start(LPTHREAD_START_ROUTINE routine, void* param, int priority);
    void Pause(BOOL wait);
    void Resume();
    BOOL CheckPause();

    // Worker side, at the top of each pass: sleeps out a pause, then false once a stop has
    // asked the worker to end, otherwise acknowledges the pass (m_hRunning) and true.
    bool NextPass();
    // Worker side, within a pass: a stop has asked the worker to end.
    bool Quitting() const { return m_bQuit != 0; }
    // Worker side, at the end of a pass: parks itself until the owner's Resume.
    void PauseSelf() { m_nState = STATE_PAUSED; }
    // Owner side: parked, by Pause or by the worker itself.
    bool IsPaused() const { return m_nState == STATE_PAUSED; }

    // Lets a parked worker run, asks it to quit, sets wake (when given) and waits up to
    // timeout_ms; a worker still running then is terminated. INFINITE never terminates.
    void Stop(HANDLE wake, DWORD timeout_ms);
    // As Stop without a wake-up event; with pump set, dispatches this thread's window
    // messages while it waits.
    void StopEx(DWORD timeout_ms, BOOL pump);

private:
    // Waits for ack unless the worker thread has ended and can no longer give it.
    void WaitForWorker(HANDLE ack);
    void Reset();
};
