/*
 * Puts a function in front of this program's CreateThread calls that either fails them or passes
 * them on. The counters that decide are global and guarded by one lock; a CThreadStartFailure_t
 * sets them when made and clears them when destroyed, so two alive at once would overwrite each
 * other.
 */
#include "tests/support/thread_start_failure.h"

#include <windows.h>

namespace {

typedef HANDLE(WINAPI* CreateThreadFn)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                       LPDWORD);

SRWLOCK g_lock = SRWLOCK_INIT;
int g_nSkip = 0;
int g_nFail = 0;
int g_nFailed = 0;

// Uses up the skips before the failures. With skip 1 and count 2, the first call passes, the
// second and third fail and the fourth passes again.
bool TakeFailure() {
    AcquireSRWLockExclusive(&g_lock);
    bool fail = false;
    if (g_nSkip > 0) {
        --g_nSkip;
    } else if (g_nFail > 0) {
        --g_nFail;
        ++g_nFailed;
        fail = true;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return fail;
}

HANDLE WINAPI CreateThreadOrFail(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                 LPVOID param, DWORD flags, LPDWORD id) {
    if (TakeFailure()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Looked up by name, because a plain CreateThread call here would come back through the
    // replaced pointer into this function.
    static const CreateThreadFn real = reinterpret_cast<CreateThreadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateThread")));
    return real(security, stack, routine, param, flags, id);
}

}  // namespace

// What the program's calls of CreateThread (declared as imported by windows.h) go through.
extern "C" {
CreateThreadFn __imp_CreateThread = &CreateThreadOrFail;
}

namespace qctest {

CThreadStartFailure_t::CThreadStartFailure_t(int skip, int count) {
    AcquireSRWLockExclusive(&g_lock);
    g_nSkip = skip;
    g_nFail = count;
    g_nFailed = 0;
    ReleaseSRWLockExclusive(&g_lock);
}

CThreadStartFailure_t::~CThreadStartFailure_t() {
    AcquireSRWLockExclusive(&g_lock);
    g_nSkip = 0;
    g_nFail = 0;
    ReleaseSRWLockExclusive(&g_lock);
}

int CThreadStartFailure_t::Failed() const {
    AcquireSRWLockExclusive(&g_lock);
    const int failed = g_nFailed;
    ReleaseSRWLockExclusive(&g_lock);
    return failed;
}

}  // namespace qctest
