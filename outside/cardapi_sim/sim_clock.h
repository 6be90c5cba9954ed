// The time base of a paced stream: tick n falls due at start + n * den / num seconds on the
// performance counter, so that waiting never adds up to drift.
#pragma once

#include <windows.h>

#include <cstdint>

class CFrameClock {
public:
    CFrameClock();
    // Now is tick 0.
    void Start(uint32_t rate_num, uint32_t rate_den);
    // Waits until tick n is due; false when wake was set first.
    bool WaitFor(uint64_t n, HANDLE wake) const;
    // The newest tick that is due now.
    uint64_t TicksDue() const;
    int64_t MicrosecondsSinceStart() const;

private:
    int64_t DueCounter(uint64_t n) const;

    int64_t m_nFrequency;
    int64_t m_nStart;
    uint32_t m_nRateNum;
    uint32_t m_nRateDen;
};
