/*
 * Recycles frames between an engine and its host. Take and NewFrame each add a pool reference for
 * the frame they give out, and Return gives it up again. The lock guards the list and the closed
 * flag.
 */
#include "decklink/engine/frame_pool.h"

#include <new>

#include "decklink/engine/video_frame.h"

CFramePool_t* CFramePool_t::Create() {
    CFramePool_t* pool = new (std::nothrow) CFramePool_t;
    if (pool && !pool->m_lock.Init()) {
        delete pool;
        pool = nullptr;
    }
    return pool;
}

CFramePool_t::~CFramePool_t() {
    for (CZRMutableVideoFrame* frame : m_frames) delete frame;
}

ULONG CFramePool_t::Release() {
    LONG count = InterlockedDecrement(&m_nRef);
    if (count == 0) delete this;
    return ULONG(count);
}

CZRMutableVideoFrame* CFramePool_t::Take(IDeckLinkMemoryAllocator* allocator) {
    CEngineLocker_t locker(m_lock);
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        if ((*it)->Allocator() != allocator) continue;
        CZRMutableVideoFrame* frame = *it;
        m_frames.erase(it);
        frame->ResetReference();
        AddRef();  // the frame's, while it is out
        return frame;
    }
    return nullptr;
}

CZRMutableVideoFrame* CFramePool_t::NewFrame() {
    CZRMutableVideoFrame* frame = new (std::nothrow) CZRMutableVideoFrame(this);
    if (frame) AddRef();
    return frame;
}

void CFramePool_t::Return(CZRMutableVideoFrame* frame) {
    // Must come before the frame is listed, since another thread can take it as soon as the lock
    // is left.
    frame->ForgetHostData();
    m_lock.Enter();
    const bool keep = !m_bClosed;
    if (keep) m_frames.push_back(frame);
    m_lock.Leave();
    if (!keep) delete frame;
    // Last, after the lock is left: this may delete the pool and the lock with it.
    Release();
}

void CFramePool_t::Close() {
    std::vector<CZRMutableVideoFrame*> frames;
    m_lock.Enter();
    m_bClosed = true;
    // Emptied by a swap, so that the frames' destructors run outside the lock.
    frames.swap(m_frames);
    m_lock.Leave();
    for (CZRMutableVideoFrame* frame : frames) delete frame;
}
