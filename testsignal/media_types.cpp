/*
 * Manages one malloc block with a data pointer and length inside it. Assign and Reset put the data
 * pointer back at the block's start, while Append writes after the current data and moves to a new
 * block when the room runs out.
 */
#include "testsignal/media_types.h"

#include <cstdlib>
#include <cstring>

void Buffer_t::Free() {
    if (m_pBase == nullptr) return;
    std::free(m_pBase);
    m_pBase = m_pData = nullptr;
    m_nCapacity = m_nLength = 0;
}

bool Buffer_t::Alloc(uint32_t n) {
    if (n == 0) return false;
    Free();
    m_pBase = static_cast<char*>(std::malloc(n));
    if (m_pBase == nullptr) return false;
    m_nCapacity = n;
    m_pData = m_pBase;
    return true;
}

bool Buffer_t::Reserve(uint32_t n) { return m_nCapacity < n ? Alloc(n) : true; }

bool Buffer_t::Assign(const char* src, uint32_t len) {
    if (src == nullptr || len == 0) return false;
    if (m_nCapacity < len && !Alloc(len)) return false;
    std::memcpy(m_pBase, src, len);
    m_pData = m_pBase;
    m_nLength = len;
    return true;
}

bool Buffer_t::Append(const char* src, uint32_t len) {
    if (src == nullptr || len == 0) return false;
    if (m_pBase == nullptr && m_nCapacity == 0 && !Alloc(len)) return false;
    // Summed in 64 bits so that a total beyond the 32-bit length is refused instead of wrapping.
    uint64_t needed = uint64_t(m_nLength) + len;
    if (needed > UINT32_MAX) return false;
    // Room counts from m_pData: with capacity 100 and data starting at 20, it is 80.
    uint32_t room = m_nCapacity - uint32_t(m_pData - m_pBase);
    if (room < needed) {
        char* block = static_cast<char*>(std::malloc(size_t(needed)));
        if (block == nullptr) return false;
        if (m_nLength) std::memcpy(block, m_pData, m_nLength);
        std::free(m_pBase);
        m_pBase = m_pData = block;
        m_nCapacity = uint32_t(needed);
    }
    std::memcpy(m_pData + m_nLength, src, len);
    m_nLength += len;
    return true;
}

void Buffer_t::Reset() {
    // The block and its capacity stay for reuse.
    m_nLength = 0;
    m_pData = m_pBase;
}
