// Aligned blocks from the heap without exceptions: a NULL result is a lack of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace picturo {

void* AlignedAlloc(size_t bytes);  // 64-byte aligned, NULL on failure or overflow
void AlignedFree(void* p);

// Owns one aligned block and hands out consecutive aligned pieces of it, zeroed as they are
// taken: reserving touches no memory, so a piece that is never taken costs nothing.
class Scratch {
public:
    Scratch() = default;
    ~Scratch() { AlignedFree(m_pBase); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Reserve(size_t bytes);
    // `count` zeroed elements of T; the caller reserved enough beforehand.
    template <class T>
    T* Take(size_t count) {
        uint8_t* p = m_pBase + m_nUsed;
        const size_t bytes = Rounded(count * sizeof(T));
        memset(p, 0, bytes);
        m_nUsed += bytes;
        return reinterpret_cast<T*>(p);
    }
    static size_t Rounded(size_t bytes) { return (bytes + 63) & ~size_t(63); }

private:
    uint8_t* m_pBase = nullptr;
    size_t m_nUsed = 0;
};

}  // namespace picturo
