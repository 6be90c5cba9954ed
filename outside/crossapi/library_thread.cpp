/*
 * Runs one routine on a worker thread that another thread can ask to stop. The two sides share a
 * heap record with one reference each, so either may finish first and the last one closes the
 * handles. Start takes the owner and module references before the thread runs, and EntryThread
 * gives them back after the routine.
 */
#include "outside/crossapi/library_thread.h"

#include <new>

struct CLibraryThread_t::SHARED {
    volatile LONG refs;  // the thread's and the CLibraryThread_t's
    HANDLE thread;
    HANDLE quit;         // manual-reset: asked to stop
    HANDLE returned;     // manual-reset: the routine has returned
    DWORD thread_id;
    HMODULE module;      // the reference the thread gives back when it leaves
    Routine routine;
    CRefCounted_t* owner;
};

CLibraryThread_t::~CLibraryThread_t() {
    if (m_pShared) ReleaseShared(m_pShared);
}

void CLibraryThread_t::ReleaseShared(SHARED* shared) {
    if (InterlockedDecrement(&shared->refs) != 0) return;
    CloseHandle(shared->thread);
    CloseHandle(shared->quit);
    CloseHandle(shared->returned);
    delete shared;
}

DWORD WINAPI CLibraryThread_t::EntryThread(void* context) {
    SHARED* shared = static_cast<SHARED*>(context);
    shared->routine(shared->owner, shared->quit);
    // This may delete the owner together with the CLibraryThread_t inside it. From here on the
    // thread uses only the shared record, which its own reference keeps.
    shared->owner->Release();
    // Copied out because ReleaseShared may free the record.
    HMODULE module = shared->module;
    SetEvent(shared->returned);
    ReleaseShared(shared);
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool CLibraryThread_t::Start(Routine routine, CRefCounted_t* owner, int priority) {
    if (m_pShared) return false;
    SHARED* shared = new (std::nothrow) SHARED();
    if (!shared) return false;
    shared->refs = 2;
    shared->routine = routine;
    shared->owner = owner;
    shared->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    shared->returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BOOL pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCWSTR>(&CLibraryThread_t::EntryThread), &shared->module);
    if (shared->quit && shared->returned && pinned) {
        owner->AddRef();
        // Suspended, so that the handle and the priority are in place before the routine begins.
        shared->thread =
            CreateThread(nullptr, 0, &CLibraryThread_t::EntryThread, shared, CREATE_SUSPENDED, &shared->thread_id);
        if (shared->thread) {
            SetThreadPriority(shared->thread, priority);
            ResumeThread(shared->thread);
            m_pShared = shared;
            return true;
        }
        owner->Release();
    }
    if (pinned) FreeLibrary(shared->module);
    if (shared->quit) CloseHandle(shared->quit);
    if (shared->returned) CloseHandle(shared->returned);
    delete shared;
    return false;
}

bool CLibraryThread_t::Stop(DWORD timeout_ms) {
    if (!m_pShared) return true;
    SetEvent(m_pShared->quit);
    // The thread cannot wait for its own return: it would only sit out the timeout.
    if (IsCurrent()) return false;
    // A thread that the process's exit has ended never returns from its routine.
    HANDLE ends[2] = {m_pShared->returned, m_pShared->thread};
    return WaitForMultipleObjects(2, ends, FALSE, timeout_ms) != WAIT_TIMEOUT;
}

bool CLibraryThread_t::Vanished() const {
    // Both waits have a zero timeout and only poll. A thread that ended after Stop has quit set,
    // so the result is false.
    return m_pShared && WaitForSingleObject(m_pShared->thread, 0) == WAIT_OBJECT_0 &&
           WaitForSingleObject(m_pShared->quit, 0) != WAIT_OBJECT_0;
}

bool CLibraryThread_t::IsCurrent() const { return m_pShared && m_pShared->thread_id == GetCurrentThreadId(); }
