// CSoundClock: the base of the clocks that a sound device ticks. Both play silence in the
// same mono 48 kHz 16-bit PCM format and count their period in bytes of it.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "decklink/clocks/reference_clock_imp.h"

class CSoundClock : public CRefenceClockImp {
public:
    // Opens the clock's device; false when it cannot be had.
    virtual bool Open(uint32_t device) = 0;
    void Start(uint32_t period_ms) override;
    void StartFrameRate(uint32_t scale, uint32_t duration) override;
    // Stops a running clock and ticks once every period_bytes of silence played.
    virtual void StartWithPeriodBytes(uint32_t period_bytes) = 0;

protected:
    CSoundClock();

    WAVEFORMATEX m_wfx;
};
