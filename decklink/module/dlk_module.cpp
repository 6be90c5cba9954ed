/*
 * Keeps two interlocked counters, one for locks and one for live objects, and allows unloading
 * only when both read zero.
 */
#include "decklink/module/dlk_module.h"

HMODULE g_hModule = nullptr;

namespace {
volatile LONG g_nLockCount = 0;
volatile LONG g_nLiveObjects = 0;
}  // namespace

void ModuleLock() { InterlockedIncrement(&g_nLockCount); }
void ModuleUnlock() { InterlockedDecrement(&g_nLockCount); }
void ModuleObjectAlive() { InterlockedIncrement(&g_nLiveObjects); }
void ModuleObjectGone() { InterlockedDecrement(&g_nLiveObjects); }

bool ModuleCanUnload() {
    // Exchanging 0 for 0 changes nothing; it serves as an interlocked read.
    return InterlockedCompareExchange(&g_nLockCount, 0, 0) == 0 &&
           InterlockedCompareExchange(&g_nLiveObjects, 0, 0) == 0;
}
