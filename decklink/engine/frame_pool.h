// CFramePool_t: the frames that an output engine made for its host, kept once the host has
// released them for the engine's next CreateVideoFrame with the same allocator. The engine and
// every frame out with the host hold a reference, so a frame released after the engine is gone
// still finds the pool, which is closed by then and deletes it.
#pragma once

#include <windows.h>

#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_lock.h"

class CZRMutableVideoFrame;

class CFramePool_t {
public:
    // A new pool with one reference for the caller, or NULL.
    static CFramePool_t* Create();
    ULONG AddRef() { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG Release();

    // A kept frame made with allocator (NULL matches NULL), taken off with one reference, or
    // NULL.
    CZRMutableVideoFrame* Take(IDeckLinkMemoryAllocator* allocator);
    // A new frame of the pool with one reference for its host, or NULL.
    CZRMutableVideoFrame* NewFrame();
    // A frame whose host released its last reference: kept without its host's timecode and
    // ancillary data, or deleted once the pool is closed.
    void Return(CZRMutableVideoFrame* frame);
    // Deletes every kept frame; the frames that come back from now on are deleted.
    void Close();

private:
    CFramePool_t() = default;
    ~CFramePool_t();
    CFramePool_t(const CFramePool_t&) = delete;
    CFramePool_t& operator=(const CFramePool_t&) = delete;

    volatile LONG m_nRef = 1;
    CEngineLock_t m_lock;
    bool m_bClosed = false;
    std::vector<CZRMutableVideoFrame*> m_frames;
};
