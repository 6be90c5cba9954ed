/*
 * Loads winmm.dll at the first WinmmCalls and looks its functions up by name into one static
 * table. Concurrent first callers wait until BindCalls has finished, and later calls return the
 * stored pointer.
 */
#include "decklink/clocks/winmm_calls.h"

namespace {

template <class F>
bool Bind(HMODULE module, const char* name, F* call) {
    // Through the one function-pointer type that casts to any other without a warning.
    *call = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return *call != nullptr;
}

BOOL CALLBACK BindCalls(INIT_ONCE*, void* calls_out, void**) {
    static WINMM_CALLS calls;
    HMODULE module = LoadLibraryW(L"winmm.dll");
    HMODULE pinned = nullptr;
    // The pin keeps the DLL loaded until the process ends, so the bound pointers stay valid. The
    // chain stops at the first name not found.
    bool ok = module && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"winmm.dll", &pinned) &&
              Bind(module, "timeSetEvent", &calls.timeSetEvent) && Bind(module, "timeKillEvent", &calls.timeKillEvent) &&
              Bind(module, "waveOutGetNumDevs", &calls.waveOutGetNumDevs) &&
              Bind(module, "waveOutOpen", &calls.waveOutOpen) && Bind(module, "waveOutClose", &calls.waveOutClose) &&
              Bind(module, "waveOutReset", &calls.waveOutReset) &&
              Bind(module, "waveOutPrepareHeader", &calls.waveOutPrepareHeader) &&
              Bind(module, "waveOutUnprepareHeader", &calls.waveOutUnprepareHeader) &&
              Bind(module, "waveOutWrite", &calls.waveOutWrite);
    *static_cast<const WINMM_CALLS**>(calls_out) = ok ? &calls : nullptr;
    // TRUE even after a failure marks the work as done, so a NULL result is kept and loading is
    // not tried again.
    return TRUE;
}

}  // namespace

const WINMM_CALLS* WinmmCalls() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static const WINMM_CALLS* calls = nullptr;
    InitOnceExecuteOnce(&once, BindCalls, &calls, nullptr);
    return calls;
}
