#include "decklink/engine/frame_pool.h"

#include "decklink/engine/video_frame.h"

CZRMutableVideoFrame* CFramePool_t::Take(IDeckLinkMemoryAllocator* allocator) {
    CEngineLocker_t locker(m_lock);
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        if ((*it)->Allocator() != allocator) continue;
        CZRMutableVideoFrame* frame = *it;
        m_frames.erase(it);
        frame->ResetReference();
        return frame;
    }
    return nullptr;
}

void CFramePool_t::Put(CZRMutableVideoFrame* frame) {
    CEngineLocker_t locker(m_lock);
    m_frames.push_back(frame);
}

void CFramePool_t::DeleteAll() {
    std::vector<CZRMutableVideoFrame*> frames;
    if (m_frames.empty()) return;
    m_lock.Enter();
    frames.swap(m_frames);
    m_lock.Leave();
    for (CZRMutableVideoFrame* frame : frames) delete frame;
}
