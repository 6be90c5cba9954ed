// The multimedia calls of the reference clocks, bound at their first use. winmm is loaded then
// and kept for the life of the process: linked to the server it would be loaded and unloaded with
// every load of the server, and under Wine each unload leaves handles behind.
#pragma once

#include <windows.h>
#include <mmsystem.h>

struct WINMM_CALLS {
    decltype(&::timeSetEvent) timeSetEvent;
    decltype(&::timeKillEvent) timeKillEvent;
    decltype(&::waveOutGetNumDevs) waveOutGetNumDevs;
    decltype(&::waveOutOpen) waveOutOpen;
    decltype(&::waveOutClose) waveOutClose;
    decltype(&::waveOutReset) waveOutReset;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader;
    decltype(&::waveOutWrite) waveOutWrite;
};

// The calls, or NULL when winmm or one of them cannot be had.
const WINMM_CALLS* WinmmCalls();
