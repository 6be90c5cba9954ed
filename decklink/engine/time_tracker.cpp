/*
 * Places items on a millisecond timeline in two steps: a Plan method works out a span with the
 * anchor and unit count it leads to, and Commit stores them. Start fixes the origin once, so a
 * second Start has no effect until Reset.
 */
#include "decklink/engine/time_tracker.h"

void CTimeTracker_t::SetUnitRate(int64_t units_num, int64_t units_den) {
    m_nUnitsNum = units_num;
    m_nUnitsDen = units_den;
}

void CTimeTracker_t::Reset() {
    m_bStarted = false;
    m_llFirstMs = m_llNextMs = m_llAnchorMs = m_llUnits = 0;
    m_llLastMs.store(0);
}

void CTimeTracker_t::Start(int64_t first_ms) {
    if (m_bStarted) return;
    m_bStarted = true;
    m_llFirstMs = m_llNextMs = m_llAnchorMs = first_ms;
    m_llUnits = 0;
}

int64_t CTimeTracker_t::UnitsMs(int64_t count) const {
    // Multiplying before dividing keeps the fraction: 100 units at 30000/1001 are 3336.67 ms, so
    // 3337 rounded and 3336 truncated.
    return (count * m_nUnitsDen * 1000 + (m_bRounded ? m_nUnitsNum / 2 : 0)) / m_nUnitsNum;
}

CTimeTracker_t::PLACEMENT CTimeTracker_t::PlanSpan(int64_t start_ms, int64_t end_ms) const {
    return {{start_ms, end_ms}, end_ms, 0};
}

CTimeTracker_t::PLACEMENT CTimeTracker_t::PlanUnits(bool timed, int64_t start_ms, int64_t units) const {
    const int64_t anchor = timed ? start_ms : m_llAnchorMs;
    const int64_t before = timed ? 0 : m_llUnits;
    return {{anchor + UnitsMs(before), anchor + UnitsMs(before + units)}, anchor, before + units};
}

void CTimeTracker_t::Commit(const PLACEMENT& placement) {
    m_llAnchorMs = placement.anchor_ms;
    m_llUnits = placement.units;
    m_llNextMs = placement.span.end_ms;
}
