// CTimeTracker_t: the times in ms of what a host schedules (video frames) or writes (audio
// buffers) since the tracker was last reset. An item with a time of its own anchors the items
// without one that follow it: at its end when it gives one, else at its start with its own units
// counted. Untimed items follow the anchor by the running count of their units (frames, sample
// frames) since it, never by a sum of rounded durations, so that a rate whose unit lasts a
// fraction of a millisecond does not drift.
#pragma once

#include <atomic>
#include <cstdint>

struct ITEM_SPAN {
    int64_t start_ms;
    int64_t end_ms;
};

class CTimeTracker_t {
public:
    // Where an item goes and what the tracker holds once it is placed.
    struct PLACEMENT {
        ITEM_SPAN span;
        int64_t anchor_ms;
        int64_t units;  // since the anchor
    };

    // units_num / units_den units a second; the ms of a count of units are rounded to the
    // nearest when rounded is set, else truncated.
    CTimeTracker_t(int64_t units_num, int64_t units_den, bool rounded)
        : m_nUnitsNum(units_num), m_nUnitsDen(units_den), m_bRounded(rounded) {}
    void SetUnitRate(int64_t units_num, int64_t units_den);

    // Back to not started, every time 0.
    void Reset();
    bool Started() const { return m_bStarted; }
    // Starts at first_ms unless started: the first item's time, which untimed items follow.
    void Start(int64_t first_ms);
    int64_t FirstMs() const { return m_llFirstMs; }
    // The end of the last item placed.
    int64_t NextMs() const { return m_llNextMs; }

    // Where an item with a span of its own goes: the untimed items after it begin at its end.
    // Nothing changes until Commit.
    PLACEMENT PlanSpan(int64_t start_ms, int64_t end_ms) const;
    // Where an item of units units goes: timed, from start_ms, and the untimed items after it
    // follow it from there; untimed, after the items before it.
    PLACEMENT PlanUnits(bool timed, int64_t start_ms, int64_t units) const;
    void Commit(const PLACEMENT& placement);
    // The items still to come move by ms with the item placed last.
    void Shift(int64_t ms) {
        m_llAnchorMs += ms;
        m_llNextMs += ms;
    }

    // The ms that count units last.
    int64_t UnitsMs(int64_t count) const;

    // Video: the send time of the frame last handed to the preview, written by another thread.
    void SetLastMs(int64_t ms) { m_llLastMs.store(ms); }
    int64_t LastMs() const { return m_llLastMs.load(); }

private:
    int64_t m_nUnitsNum;
    int64_t m_nUnitsDen;
    bool m_bRounded;
    bool m_bStarted = false;
    int64_t m_llFirstMs = 0;
    int64_t m_llNextMs = 0;
    int64_t m_llAnchorMs = 0;
    int64_t m_llUnits = 0;
    std::atomic<int64_t> m_llLastMs{0};
};
