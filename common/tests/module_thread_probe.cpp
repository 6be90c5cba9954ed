// A DLL with one CModuleThread_t, so that a test can see the thread hold the module that holds
// its code; and with a one-time initialisation on the loading thread as it starts, as every
// 32-bit DLL's start-up makes one (the registration of its unwind tables).
#include <windows.h>

#include "common/module_thread.h"

namespace {

struct UNCOUNTED {
    void AddRef() {}
    void Release() {}
} g_owner;

CModuleThread_t g_thread;
HANDLE g_hGo = nullptr;

void WaitThread(UNCOUNTED*, HANDLE) { WaitForSingleObject(g_hGo, 30000); }

// A function's static made at run time: the runtime's one-time lock guards it.
DWORD LoadingThread() {
    static const DWORD loading = GetCurrentThreadId();
    return loading;
}
DWORD g_loadingThread = LoadingThread();

}  // namespace

// Starts a thread of this module that returns once go is set.
extern "C" __declspec(dllexport) BOOL ProbeStart(HANDLE go) {
    g_hGo = go;
    return g_thread.Start(&WaitThread, &g_owner);
}
