/*
 * Wraps the platform's aligned heap calls at 64 bytes and lets Scratch replace its block, freeing
 * the old one before the new one is requested.
 */
#include "outside/picturo/picturo_memory.h"

#include <malloc.h>

namespace picturo {

void* AlignedAlloc(size_t bytes) {
    if (bytes == 0 || bytes > (size_t(1) << (sizeof(size_t) * 8 - 2))) return nullptr;
    return _aligned_malloc(bytes, 64);
}

void AlignedFree(void* p) {
    if (p) _aligned_free(p);
}

bool Scratch::Reserve(size_t bytes) {
    AlignedFree(m_pBase);
    m_nUsed = 0;
    m_pBase = static_cast<uint8_t*>(AlignedAlloc(bytes));
    return m_pBase != nullptr;
}

}  // namespace picturo
