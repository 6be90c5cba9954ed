// Aligned blocks from the heap without exceptions: a NULL result is a lack of memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picturo {

void* AlignedAlloc(size_t bytes);  // 64-byte aligned, NULL on failure or overflow
void AlignedFree(void* p);

// Owns one aligned block and hands out consecutive aligned pieces of it.
class Scratch {
public:
    Scratch() = default;
    ~Scratch() { AlignedFree(m_pBase); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Reserve(size_t bytes);
    // `count` elements of T; the caller reserved enough beforehand.
    template <class T>
    T* Take(size_t count) {
        T* p = reinterpret_cast<T*>(m_pBase + m_nUsed);
        m_nUsed += Rounded(count * sizeof(T));
        return p;
    }
    static size_t Rounded(size_t bytes) { return (bytes + 63) & ~size_t(63); }

private:
    uint8_t* m_pBase = nullptr;
    size_t m_nUsed = 0;
};

}  // namespace picturo
