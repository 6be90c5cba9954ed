// Buffer_t, a growable byte buffer, and FrameRate_t, a frame rate of two 16-bit fields.
#pragma once

#include <cstdint>

class Buffer_t {
public:
    Buffer_t() : m_pBase(nullptr), m_nCapacity(0), m_pData(nullptr), m_nLength(0) {}
    virtual ~Buffer_t() { Free(); }
    Buffer_t(const Buffer_t&) = delete;
    Buffer_t& operator=(const Buffer_t&) = delete;

    virtual void Free();
    // A new block of n bytes; the content is dropped, also when allocation fails.
    virtual bool Alloc(uint32_t n);
    // Alloc(n) only when the capacity is smaller than n.
    virtual bool Reserve(uint32_t n);
    virtual bool Assign(const char* src, uint32_t len);
    // Grows to exactly the size needed, keeping the content.
    virtual bool Append(const char* src, uint32_t len);
    virtual void Reset();

    char* m_pBase;
    uint32_t m_nCapacity;
    char* m_pData;
    uint32_t m_nLength;
};

struct FrameRate_t {
    uint16_t num;
    uint16_t den;

    FrameRate_t() : num(25), den(1) {}
    void Set(uint32_t n, uint32_t d) {
        num = uint16_t(n);
        den = uint16_t(d);
    }
    // From the packed form: num in the low half, den in the high half.
    FrameRate_t& operator=(uint32_t packed) {
        Set(packed & 0xFFFF, packed >> 16);
        return *this;
    }
    double ToDouble() const { return double(num) / double(den); }
};

static_assert(sizeof(FrameRate_t) == 4, "FrameRate_t crosses interfaces as 32 bits");
