// CFramePool_t: frames that hosts have released, kept for the engine's next CreateVideoFrame
// with the same allocator.
#pragma once

#include <windows.h>

#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_lock.h"

class CZRMutableVideoFrame;

class CFramePool_t {
public:
    CFramePool_t() = default;
    ~CFramePool_t() { DeleteAll(); }
    CFramePool_t(const CFramePool_t&) = delete;
    CFramePool_t& operator=(const CFramePool_t&) = delete;

    // False when the lock could not be made.
    bool Init() { return m_lock.Init(); }
    // A kept frame made with allocator (NULL matches NULL), taken off with one reference, or
    // NULL.
    CZRMutableVideoFrame* Take(IDeckLinkMemoryAllocator* allocator);
    // Keeps a frame whose last reference its host released.
    void Put(CZRMutableVideoFrame* frame);
    // Deletes every kept frame.
    void DeleteAll();

private:
    CEngineLock_t m_lock;
    std::vector<CZRMutableVideoFrame*> m_frames;
};
