#include "common/module_thread.h"

CModuleThread_t::~CModuleThread_t() {
    if (m_pRun) Drop(m_pRun);
}

void CModuleThread_t::Drop(CRun_t* run) {
    if (InterlockedDecrement(&run->holders) != 0) return;
    if (run->thread) CloseHandle(run->thread);
    if (run->quit) CloseHandle(run->quit);
    if (run->returned) CloseHandle(run->returned);
    delete run;
}

DWORD WINAPI CModuleThread_t::EntryThread(void* context) {
    CRun_t* run = static_cast<CRun_t*>(context);
    run->Call(run->quit);
    // Before `returned`, so that a stop that saw the routine return finds the owner given back;
    // this may destroy the owner, which lets go of its CModuleThread_t.
    run->ReleaseOwner();
    HMODULE module = run->module;
    SetEvent(run->returned);
    Drop(run);
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool CModuleThread_t::Launch(CRun_t* run, int priority) {
    Stop(INFINITE);
    if (!run) return false;
    run->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run->returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCWSTR>(&CModuleThread_t::EntryThread), &run->module) != FALSE;
    if (run->quit && run->returned && pinned)
        run->thread = CreateThread(nullptr, 0, &CModuleThread_t::EntryThread, run, CREATE_SUSPENDED, &run->thread_id);
    if (!run->thread) {
        if (pinned) FreeLibrary(run->module);
        run->ReleaseOwner();
        run->holders = 1;
        Drop(run);
        return false;
    }
    SetThreadPriority(run->thread, priority);
    m_pRun = run;  // before the routine runs, so that it can stop itself
    ResumeThread(run->thread);
    return true;
}

bool CModuleThread_t::Stop(DWORD timeout_ms) {
    CRun_t* run = m_pRun;
    if (!run) return true;
    m_pRun = nullptr;
    SetEvent(run->quit);
    bool returned = false;
    if (run->thread_id != GetCurrentThreadId()) {
        // A thread that the process's exit has ended never sets `returned`.
        HANDLE ends[2] = {run->returned, run->thread};
        DWORD waited = WaitForMultipleObjects(2, ends, FALSE, timeout_ms);
        returned = waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1;
    }
    Drop(run);
    return returned;
}

void CModuleThread_t::Ask() {
    if (m_pRun) SetEvent(m_pRun->quit);
}

bool CModuleThread_t::IsCurrentThread() const { return m_pRun && m_pRun->thread_id == GetCurrentThreadId(); }

bool CModuleThread_t::Vanished() const {
    return m_pRun && WaitForSingleObject(m_pRun->thread, 0) == WAIT_OBJECT_0 &&
           WaitForSingleObject(m_pRun->returned, 0) != WAIT_OBJECT_0;
}
