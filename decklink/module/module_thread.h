// CModuleThread_t: a worker thread of the server that may outlive the call that stops it.
// While it runs it holds a reference on its owner object and on the server's module, and it
// leaves through FreeLibraryAndExitThread, so the code stays mapped until the thread is gone.
// Stopping it never waits for the thread's exit (which needs the loader lock), only for its
// routine to return, and a stop from the thread itself (a host's callback that stops the
// worker it runs on) only asks.
#pragma once

#include <windows.h>
#include <unknwn.h>

class CModuleThread_t {
public:
    typedef void (*Routine)(IUnknown* owner, HANDLE quit);

    CModuleThread_t() : m_pRun(nullptr) {}
    ~CModuleThread_t();  // lets go of a thread still running; its owner stops it first
    CModuleThread_t(const CModuleThread_t&) = delete;
    CModuleThread_t& operator=(const CModuleThread_t&) = delete;

    // False when the thread could not be started; a running one is stopped first.
    bool Start(Routine routine, IUnknown* owner);
    // Asks the routine to return and, off the thread, waits up to timeout_ms for it.
    void Stop(DWORD timeout_ms);
    // Asks the routine to return and waits for nothing; the record counts as running until Stop.
    void Ask();
    bool IsRunning() const { return m_pRun != nullptr; }
    // True on the thread of the running routine.
    bool IsCurrentThread() const;

private:
    struct RUN;
    static DWORD WINAPI EntryThread(void* context);
    static void Drop(RUN* run);

    RUN* m_pRun;
};
