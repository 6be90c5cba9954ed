// The output engine's threads that call the host: completed frames, the preview of sent frames
// and the request for more audio. Each callback is called with a reference of its own and no
// engine lock held.
#include "decklink/engine/port_send.h"

#include <new>

#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/video_frame.h"

namespace {

// False once quit is set; wake tells whether the event came.
bool WaitForEvent(HANDLE quit, HANDLE event, bool* wake) {
    HANDLE events[2] = {quit, event};
    DWORD r = WaitForMultipleObjects(2, events, FALSE, 100);
    *wake = r == WAIT_OBJECT_0 + 1;
    return r != WAIT_OBJECT_0;
}

}  // namespace

void CZRDevicePortSend::VideoFrameNotifyThread(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* e = EngineOf(owner);
    bool wake = true;
    while (WaitForSingleObject(quit, 0) == WAIT_TIMEOUT) {
        EnterCriticalSection(&e->m_csCompleted);
        bool have = !e->m_listCompleted.empty();
        COMPLETED_FRAME entry = have ? e->m_listCompleted.front() : COMPLETED_FRAME();
        if (have) e->m_listCompleted.pop_front();
        LeaveCriticalSection(&e->m_csCompleted);
        if (!have) {
            if (!WaitForEvent(quit, e->m_hFrameCompleted, &wake)) break;
            continue;
        }
        if (IDeckLinkVideoOutputCallback* callback = e->TakeHeld(e->m_pVideoCallback)) {
            callback->ScheduledFrameCompleted(entry.pFrame, entry.nResult);
            callback->Release();
        }
        entry.pFrame->Release();
    }
    DlkLogA(DLK_LOG_API, "VideoFrameNotifyThread quit \n");
}

DECKLINK_SCHEDULEVIDEO* CZRDevicePortSend::TakePreviewItem() {
    DECKLINK_SCHEDULEVIDEO* item = nullptr;
    EnterCriticalSection(&m_csSent);
    // The newest sent item stays: the sender may repeat it.
    if (m_listSent.size() >= 2) {
        while (m_listSent.size() >= 3) {
            m_videoPool.PutFree(m_listSent.front());
            m_listSent.pop_front();
        }
        item = m_listSent.front();
        m_listSent.pop_front();
    }
    LeaveCriticalSection(&m_csSent);
    return item;
}

void CZRDevicePortSend::PreviewItem(DECKLINK_SCHEDULEVIDEO* item) {
    Store64(&m_videoClock.llLastMs, item->pFrame->m_llSendMs);
    if (IDeckLinkScreenPreviewCallback* callback = TakeHeld(m_pPreviewCallback)) {
        callback->DrawFrame(item->pFrame);
        callback->Release();
        // A host that kept the frame keeps that picture; the item goes on with a new frame.
        item->pFrame->AddRef();
        if (item->pFrame->Release() > 1) {
            if (CZRMutableVideoFrame* fresh = new (std::nothrow) CZRMutableVideoFrame) {
                m_pictureBudget.Give(item->pFrame->Capacity());
                item->pFrame->Release();
                item->pFrame = fresh;
            }
        }
    }
    m_videoPool.PutFree(item);
}

void CZRDevicePortSend::VideoFrameCompletionThread(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* e = EngineOf(owner);
    bool wake;
    while (WaitForEvent(quit, e->m_hFrameSent, &wake)) {
        if (!wake) continue;
        if (DECKLINK_SCHEDULEVIDEO* item = e->TakePreviewItem()) e->PreviewItem(item);
    }
    DlkLogA(DLK_LOG_API, "VideoFrameCompletionThread quit \n");
}

void CZRDevicePortSend::AudioFrameNotifyThread(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* e = EngineOf(owner);
    bool wake;
    while (WaitForEvent(quit, e->m_hAudioSent, &wake)) {
        if (!wake) continue;
        if (IDeckLinkAudioOutputCallback* callback = e->TakeHeld(e->m_pAudioCallback)) {
            callback->RenderAudioSamples(FALSE);
            callback->Release();
        }
    }
    DlkLogA(DLK_LOG_API, "AudioFrameNotifyThread quit \n");
}
