/*
 * Keeps completed frames in a deque guarded by m_lock, passing each frame's reference from Push to
 * Pop or releasing it. One wake may stand for several pushes, so a reader has to Pop until it
 * returns false.
 */
#include "decklink/engine/completion_queue.h"

CCompletionQueue_t::~CCompletionQueue_t() {
    for (const COMPLETED_FRAME& entry : m_frames) entry.pFrame->Release();
    if (m_hQueued) CloseHandle(m_hQueued);
}

bool CCompletionQueue_t::Init() {
    if (!m_hQueued) m_hQueued = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return m_lock.Init() && m_hQueued;
}

void CCompletionQueue_t::Push(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result) {
    m_lock.Enter();
    m_frames.push_back({frame, result});
    m_lock.Leave();
    // Set after the lock is left, so the woken thread need not wait for it.
    SetEvent(m_hQueued);
}

bool CCompletionQueue_t::Pop(COMPLETED_FRAME* entry) {
    CEngineLocker_t locker(m_lock);
    if (m_frames.empty()) return false;
    *entry = m_frames.front();
    m_frames.pop_front();
    return true;
}

bool CCompletionQueue_t::Empty() {
    CEngineLocker_t locker(m_lock);
    return m_frames.empty();
}

void CCompletionQueue_t::ReleaseAll() {
    std::deque<COMPLETED_FRAME> frames;
    m_lock.Enter();
    // Swapped out so that the frames' Release runs without the lock held.
    frames.swap(m_frames);
    m_lock.Leave();
    for (const COMPLETED_FRAME& entry : frames) entry.pFrame->Release();
}
