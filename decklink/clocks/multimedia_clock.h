// CMultiMediaClock: a reference clock ticked by a periodic multimedia timer of 1 ms
// resolution. Its timer is killed synchronously, so no tick reaches a stopped or released
// clock.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "decklink/clocks/reference_clock_imp.h"

class CMultiMediaClock : public CRefenceClockImp {
public:
    CMultiMediaClock() = default;
    ~CMultiMediaClock() override;

    void Start(uint32_t period_ms) override;
    void StartFrameRate(uint32_t scale, uint32_t duration) override;
    void Stop() override;

private:
    static void CALLBACK TimerCB(UINT timer, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

    UINT m_uTimerId = 0;  // 0: no timer (timeSetEvent's ids are never 0)
};
