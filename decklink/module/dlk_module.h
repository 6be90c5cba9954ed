// The module of the DeckLink-compatible server: its instance handle, its lock count and the
// count of the objects it has handed out. DllCanUnloadNow answers from both, so that a host can
// never unload the code under an object it still holds.
#pragma once

#include <windows.h>

extern HMODULE g_hModule;

// Class factories and LockServer locks.
void ModuleLock();
void ModuleUnlock();
// Objects of the server that a host holds (device objects count while a host holds them).
void ModuleObjectAlive();
void ModuleObjectGone();
// True when no lock is held and no object is alive.
bool ModuleCanUnload();
