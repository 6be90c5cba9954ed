// CCompletionQueue_t: host frames waiting for ScheduledFrameCompleted, oldest first, each with
// its result and one reference, and the event that says one was queued.
#pragma once

#include <windows.h>

#include <deque>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_lock.h"

struct COMPLETED_FRAME {
    IDeckLinkVideoFrame* pFrame;
    BMDOutputFrameCompletionResult nResult;
};

class CCompletionQueue_t {
public:
    CCompletionQueue_t() = default;
    ~CCompletionQueue_t();
    CCompletionQueue_t(const CCompletionQueue_t&) = delete;
    CCompletionQueue_t& operator=(const CCompletionQueue_t&) = delete;

    // False when the lock or the event could not be made.
    bool Init();
    // Queues frame with its reference, which the queue now holds, and sets the event.
    void Push(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result);
    // The oldest entry off the queue, its reference now the caller's; false when it is empty.
    bool Pop(COMPLETED_FRAME* entry);
    bool Empty();
    // Releases every queued frame, never to be reported.
    void ReleaseAll();
    // Auto-reset; set by every Push.
    HANDLE Event() const { return m_hQueued; }

private:
    CEngineLock_t m_lock;
    std::deque<COMPLETED_FRAME> m_frames;
    HANDLE m_hQueued = nullptr;
};
