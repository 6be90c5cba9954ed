/*
 * Runs a clock from a periodic timer whose user value is the clock itself, which TimerCB turns
 * back into a Tick.
 */
#include "decklink/clocks/multimedia_clock.h"

#include "decklink/clocks/clock_periods.h"
#include "decklink/clocks/winmm_calls.h"

// The timer must be gone before the base closes the events that a tick sets.
CMultiMediaClock::~CMultiMediaClock() { Stop(); }

void CMultiMediaClock::Start(uint32_t period_ms) {
    Stop();
    ResetTicks();
    // A failed timer (a period of 0 among them) leaves the clock without ticks.
    const WINMM_CALLS* mm = WinmmCalls();
    m_uTimerId = mm ? mm->timeSetEvent(period_ms, 1, TimerCB, DWORD_PTR(this), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS) : 0;
}

void CMultiMediaClock::StartFrameRate(uint32_t scale, uint32_t duration) { Start(FramePeriodMs(scale, duration)); }

void CMultiMediaClock::Stop() {
    if (m_uTimerId == 0) return;
    // A nonzero id shows that Start had the function table.
    WinmmCalls()->timeKillEvent(m_uTimerId);
    m_uTimerId = 0;
}

void CALLBACK CMultiMediaClock::TimerCB(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    if (user) reinterpret_cast<CMultiMediaClock*>(user)->Tick();
}
