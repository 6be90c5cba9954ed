/*
 * Allocates, swaps and frees a pair of pictures; Allocate keeps a picture it already has, and one
 * got before a failure stays until Free.
 */
#include "decklink/engine/sync_pictures.h"

#include <cstdlib>

bool CSyncPicturePair_t::Allocate(size_t bytes) {
    for (uint8_t*& picture : m_pPicture) {
        if (!picture) picture = static_cast<uint8_t*>(malloc(bytes));
        if (!picture) return false;
    }
    m_nFront = 0;
    return true;
}

void CSyncPicturePair_t::Free() {
    for (uint8_t*& picture : m_pPicture) {
        free(picture);
        picture = nullptr;
    }
}

void CSyncPicturePair_t::Swap() {
    CEngineLocker_t locker(m_lock);
    m_nFront = 1 - m_nFront;
}
