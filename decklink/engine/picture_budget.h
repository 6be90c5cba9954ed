// CPictureBudget_t: the bytes of pictures that a pool's items hold, against a limit, for the
// threads that size items at once.
#pragma once

#include <atomic>
#include <cstdint>

class CPictureBudget_t {
public:
    explicit CPictureBudget_t(int64_t limit) : m_llLimit(limit), m_llHeld(0) {}

    // Counts bytes more as held; false, with nothing counted, when that would pass the limit.
    bool Take(int64_t bytes) {
        int64_t held = m_llHeld.load();
        do {
            if (bytes > m_llLimit - held) return false;
        } while (!m_llHeld.compare_exchange_weak(held, held + bytes));
        return true;
    }
    void Give(int64_t bytes) { m_llHeld -= bytes; }
    int64_t Held() const { return m_llHeld.load(); }

private:
    const int64_t m_llLimit;
    std::atomic<int64_t> m_llHeld;
};
