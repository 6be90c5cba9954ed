// CSyncPicturePair_t: the two pictures of synchronous display. The display copies into the back
// one and swaps; the sender takes the front one to the card with the pair's lock held, so a
// swap never happens while the card takes a picture and no block carries a half-copied one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "decklink/engine/engine_lock.h"

class CSyncPicturePair_t {
public:
    CSyncPicturePair_t() = default;
    ~CSyncPicturePair_t() { Free(); }
    CSyncPicturePair_t(const CSyncPicturePair_t&) = delete;
    CSyncPicturePair_t& operator=(const CSyncPicturePair_t&) = delete;

    // False when the lock could not be made.
    bool Init() { return m_lock.Init(); }
    // Both pictures of bytes each, picture 0 in front; false when no memory could be had.
    bool Allocate(size_t bytes);
    void Free();
    // Picture 0 or 1, for filling both before the first send.
    uint8_t* Picture(int index) const { return m_pPicture[index]; }
    // The picture that is not in front: written by one thread only, the display's.
    uint8_t* Back() const { return m_pPicture[1 - m_nFront]; }
    // The back picture comes to the front.
    void Swap();
    // send (front picture) with the lock held; its result.
    template <class F>
    int32_t SendFront(F send) {
        CEngineLocker_t locker(m_lock);
        return send(m_pPicture[m_nFront]);
    }

private:
    CEngineLock_t m_lock;
    uint8_t* m_pPicture[2] = {};
    volatile int32_t m_nFront = 0;
};
