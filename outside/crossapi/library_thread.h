// CLibraryThread_t: one worker thread of the client library. The thread holds a reference on
// its owner object and on the library's module for as long as it runs, and leaves through
// FreeLibraryAndExitThread: the module stays mapped until its last thread is gone, so a caller
// that shuts the library down while the loader lock is held (a DLL's process detach) never
// waits for a thread's exit and never has code unmapped under a thread.
#pragma once

#include <windows.h>

#include "outside/crossapi/ref_counted.h"

class CLibraryThread_t {
public:
    // Runs on the thread until it returns; `quit` is set when the thread is asked to stop.
    typedef void (*Routine)(CRefCounted_t* owner, HANDLE quit);

    CLibraryThread_t() : m_pShared(nullptr) {}
    ~CLibraryThread_t();  // lets go of the thread without stopping it (its owner stops it first)
    CLibraryThread_t(const CLibraryThread_t&) = delete;
    CLibraryThread_t& operator=(const CLibraryThread_t&) = delete;

    // Starts the routine at the priority (THREAD_PRIORITY_*) with a reference on owner; false
    // when it could not.
    bool Start(Routine routine, CRefCounted_t* owner, int priority = THREAD_PRIORITY_NORMAL);
    // Asks the routine to return. Off the thread itself, waits up to timeout_ms for it to have
    // returned (waiting for the routine, not for the thread's exit, which needs the loader
    // lock); true when it has, or when no thread runs. On the thread itself it only asks.
    bool Stop(DWORD timeout_ms);
    // True when the thread ran and is gone without being asked (ended by the process's exit).
    bool Vanished() const;
    bool IsCurrent() const;

private:
    struct SHARED;
    static DWORD WINAPI EntryThread(void* context);
    static void ReleaseShared(SHARED* shared);

    SHARED* m_pShared;
};
