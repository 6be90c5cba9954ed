/*
 * Computes due times from the start and the tick number, not from the previous wait, so a late
 * tick does not delay those after it.
 */
#include "outside/cardapi_sim/sim_clock.h"

namespace {
int64_t Now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}
}  // namespace

CFrameClock::CFrameClock() : m_nFrequency(1), m_nStart(0), m_nRateNum(1), m_nRateDen(1) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    m_nFrequency = f.QuadPart;
}

void CFrameClock::Start(uint32_t rate_num, uint32_t rate_den) {
    m_nRateNum = rate_num ? rate_num : 1;
    m_nRateDen = rate_den ? rate_den : 1;
    m_nStart = Now();
}

int64_t CFrameClock::DueCounter(uint64_t n) const {
    // The 128-bit product keeps large tick numbers from overflowing. At 30000/1001 and 10000000
    // counts a second, tick 30 is due 10010000 counts after the start.
    unsigned __int128 ticks = (unsigned __int128)n * m_nRateDen * uint64_t(m_nFrequency) / m_nRateNum;
    return m_nStart + int64_t(ticks);
}

bool CFrameClock::WaitFor(uint64_t n, HANDLE wake) const {
    const int64_t due = DueCounter(n);
    for (;;) {
        int64_t left = due - Now();
        // A late stream still looks at wake here, so it can be stopped even when it never has time
        // to wait.
        if (left <= 0) return WaitForSingleObject(wake, 0) != WAIT_OBJECT_0;
        // Whole milliseconds by the wait; the last fraction by yielding.
        DWORD ms = DWORD(left * 1000 / m_nFrequency);
        if (WaitForSingleObject(wake, ms) == WAIT_OBJECT_0) return false;
        if (ms == 0) SwitchToThread();
    }
}

uint64_t CFrameClock::TicksDue() const {
    unsigned __int128 elapsed = uint64_t(Now() - m_nStart);
    return uint64_t(elapsed * m_nRateNum / (uint64_t(m_nFrequency) * m_nRateDen));
}

int64_t CFrameClock::MicrosecondsSinceStart() const {
    return int64_t(__int128(Now() - m_nStart) * 1000000 / m_nFrequency);
}
