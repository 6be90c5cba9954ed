#include <windows.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/handle_count.h"
#include "tests/support/wait_until.h"

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*routine)(void));

namespace {

const DWORD kBoundMs = 10000;
const wchar_t kProbe[] = L"module_thread_probe.dll";

std::atomic<int> g_runs{0};
std::atomic<bool> g_inRoutine{false};
pthread_once_t g_once = PTHREAD_ONCE_INIT;
HANDLE g_start;

void SlowRoutine() {
    g_inRoutine = true;
    Sleep(50);
    ++g_runs;
    g_inRoutine = false;
}

DWORD WINAPI CallOnceThread(void* returned_early) {
    WaitForSingleObject(g_start, kBoundMs);
    __wrap_pthread_once(&g_once, &SlowRoutine);
    if (g_runs != 1) ++*static_cast<std::atomic<int>*>(returned_early);
    return 0;
}

TEST(RuntimeOnce, RunsTheRoutineOnceAndEveryCallerReturnsAfterIt) {
    g_start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> returned_early{0};
    HANDLE threads[8];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, &CallOnceThread, &returned_early, 0, nullptr);
    SetEvent(g_start);
    EXPECT_EQ(WaitForMultipleObjects(8, threads, TRUE, kBoundMs), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(g_start);
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(returned_early.load(), 0) << "a caller returned before the routine had run";
    __wrap_pthread_once(&g_once, &SlowRoutine);
    EXPECT_EQ(g_runs.load(), 1) << "run again";
}

// The lowest thread-local slot that is free.
DWORD FirstFreeSlot() {
    DWORD slot = TlsAlloc();
    TlsFree(slot);
    return slot;
}

// One load and free of a DLL of ours: freed by the loading thread, or by the DLL's own thread
// when the loading thread has let go of it first (the module thread's FreeLibraryAndExitThread).
bool LoadAndFree(bool byItsThread) {
    HMODULE probe = LoadLibraryW(kProbe);
    if (!probe) return false;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    typedef BOOL (*StartFn)(HANDLE);
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStart")));
    bool ok = !byItsThread || (start && start(go));
    FreeLibrary(probe);
    SetEvent(go);
    ok = qctest::WaitUntil([] { return GetModuleHandleW(kProbe) == nullptr; }, kBoundMs) && ok;
    CloseHandle(go);
    return ok;
}

// The runtime's thread layer keeps a thread's handle and an event, and a thread-local slot, for
// every thread that made one of its one-time calls, past the DLL's unload (32-bit DLLs make one
// on the loading thread as they start; the probe makes one in either build).
TEST(RuntimeOnce, ADllLoadedAndFreedAgainAndAgainKeepsNoHandlesOrSlots) {
    for (bool byItsThread : {false, true}) {
        ASSERT_TRUE(LoadAndFree(byItsThread));  // what the first load of a DLL keeps for good
        const long handles = ProcessHandleCount(GetCurrentProcessId());
        const DWORD slot = FirstFreeSlot();
        ASSERT_GT(handles, 0);
        for (int round = 0; round < 8; ++round) ASSERT_TRUE(LoadAndFree(byItsThread));
        EXPECT_EQ(ProcessHandleCount(GetCurrentProcessId()), handles) << "freed by its thread: " << byItsThread;
        EXPECT_LE(FirstFreeSlot(), slot) << "freed by its thread: " << byItsThread;
    }
}

}  // namespace
