/*
 * Calls Tick periodically from a Windows multimedia timer between Start and Stop, with the
 * object's address as the timer's user value.
 */
#include "decklink/multimedia_clock.h"

#include "decklink/clock_periods.h"

CMultiMediaClock::~CMultiMediaClock() { Stop(); }

void CMultiMediaClock::Start(uint32_t period_ms) {
    Stop();
    ResetTicks();
    // A failed timer (a period of 0 among them) leaves the clock without ticks.
    m_uTimerId = timeSetEvent(period_ms, 1, TimerCB, DWORD_PTR(this), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
}

void CMultiMediaClock::StartFrameRate(uint32_t scale, uint32_t duration) { Start(FramePeriodMs(scale, duration)); }

void CMultiMediaClock::Stop() {
    if (m_uTimerId == 0) return;
    // The timer was set with TIME_KILL_SYNCHRONOUS, so no callback arrives once this returns.
    timeKillEvent(m_uTimerId);
    m_uTimerId = 0;
}

void CALLBACK CMultiMediaClock::TimerCB(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    if (user) reinterpret_cast<CMultiMediaClock*>(user)->Tick();
}
