#include "decklink/module/module_thread.h"

#include <new>

struct CModuleThread_t::RUN {
    volatile LONG holders;  // the thread and the CModuleThread_t
    HANDLE thread;
    HANDLE quit;      // manual-reset: asked to return
    HANDLE returned;  // manual-reset: the routine has returned
    DWORD thread_id;
    HMODULE module;   // the thread's reference on the module
    Routine routine;
    IUnknown* owner;
};

CModuleThread_t::~CModuleThread_t() {
    if (m_pRun) Drop(m_pRun);
}

void CModuleThread_t::Drop(RUN* run) {
    if (InterlockedDecrement(&run->holders) != 0) return;
    if (run->thread) CloseHandle(run->thread);
    if (run->quit) CloseHandle(run->quit);
    if (run->returned) CloseHandle(run->returned);
    delete run;
}

DWORD WINAPI CModuleThread_t::EntryThread(void* context) {
    RUN* run = static_cast<RUN*>(context);
    run->routine(run->owner, run->quit);
    HMODULE module = run->module;
    IUnknown* owner = run->owner;
    SetEvent(run->returned);
    Drop(run);
    owner->Release();  // may destroy the owner, which lets go of its CModuleThread_t
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool CModuleThread_t::Start(Routine routine, IUnknown* owner) {
    Stop(INFINITE);
    RUN* run = new (std::nothrow) RUN();
    if (!run) return false;
    run->holders = 2;
    run->routine = routine;
    run->owner = owner;
    run->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run->returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCWSTR>(&CModuleThread_t::EntryThread), &run->module) != FALSE;
    if (run->quit && run->returned && pinned) {
        owner->AddRef();
        run->thread =
            CreateThread(nullptr, 0, &CModuleThread_t::EntryThread, run, CREATE_SUSPENDED, &run->thread_id);
        if (run->thread) {
            m_pRun = run;  // before the routine runs, so that it can stop itself
            ResumeThread(run->thread);
            return true;
        }
        owner->Release();
    }
    if (pinned) FreeLibrary(run->module);
    run->holders = 1;
    Drop(run);
    return false;
}

void CModuleThread_t::Stop(DWORD timeout_ms) {
    RUN* run = m_pRun;
    if (!run) return;
    m_pRun = nullptr;
    SetEvent(run->quit);
    if (run->thread_id != GetCurrentThreadId()) {
        // A thread that the process's exit has ended never sets `returned`.
        HANDLE ends[2] = {run->returned, run->thread};
        WaitForMultipleObjects(2, ends, FALSE, timeout_ms);
    }
    Drop(run);
}

bool CModuleThread_t::IsCurrentThread() const { return m_pRun && m_pRun->thread_id == GetCurrentThreadId(); }

void CModuleThread_t::Ask() {
    if (m_pRun) SetEvent(m_pRun->quit);
}
