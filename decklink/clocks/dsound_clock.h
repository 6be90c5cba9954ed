// CDSoundClock: a reference clock ticked by the two position notifications of a silent
// looping DirectSound buffer of two periods, on the default device. Its notify thread also
// ticks every 500 ms when no notification comes.
#pragma once

#include <atomic>

#include "decklink/clocks/sound_clock.h"

#include <dsound.h>

class CDSoundClock : public CSoundClock {
public:
    CDSoundClock();
    ~CDSoundClock() override;

    // The default device (device is ignored); COM must be initialised on this thread.
    bool Open(uint32_t device) override;
    void StartWithPeriodBytes(uint32_t period_bytes) override;
    void Stop() override;

protected:
    IDirectSoundBuffer8* m_pBuffer = nullptr;  // the tests stop it to silence its notifications

private:
    // The silent looping buffer of two periods with its notifications; false when it or one of
    // its interfaces cannot be had.
    bool MakeBuffer(uint32_t period_bytes);
    void ZeroBuffer();
    void ReleaseBuffer();
    static DWORD WINAPI DSoundNotifyThread(void* context);

    std::atomic<int> m_bQuit{0};
    HANDLE m_hThread = nullptr;
    HWND m_hWnd = nullptr;
    IDirectSound8* m_pDSound = nullptr;
    DSBPOSITIONNOTIFY m_notify[2] = {};
    HANDLE m_hEvents[2];
};
