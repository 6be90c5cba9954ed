// The output engine's threads that call the host: completed frames, the preview of sent frames
// and the request for more audio. Each callback is called with a reference of its own and no
// engine lock held.
#include "decklink/engine/port_send.h"

#include <new>

#include "decklink/engine/engine_times.h"
#include "decklink/engine/video_frame.h"
#include "decklink/module/dlk_log.h"

void CZRDevicePortSend::VideoFrameNotifyThread(IUnknown* owner, HANDLE quit) { EngineOf(owner)->NotifyLoop(quit); }

void CZRDevicePortSend::NotifyLoop(HANDLE quit) {
    const char* const kName = "VideoFrameNotifyThread";
    while (WaitForWake(quit, nullptr, 0, kName) != WAKE_QUIT) {
        COMPLETED_FRAME entry;
        if (!m_completions.Pop(&entry)) {
            if (WaitForWake(quit, m_completions.Event(), 100, kName) == WAKE_QUIT) break;
            continue;
        }
        if (IDeckLinkVideoOutputCallback* callback = m_held.Take<IDeckLinkVideoOutputCallback>()) {
            callback->ScheduledFrameCompleted(entry.pFrame, entry.nResult);
            callback->Release();
        }
        entry.pFrame->Release();
    }
    DlkLogA(DLK_LOG_API, "VideoFrameNotifyThread quit \n");
}

void CZRDevicePortSend::PreviewItem(DECKLINK_SCHEDULEVIDEO* item) {
    m_videoClock.SetLastMs(item->pFrame->m_llSendMs);
    if (IDeckLinkScreenPreviewCallback* callback = m_held.Take<IDeckLinkScreenPreviewCallback>()) {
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
    EngineOf(owner)->CompletionLoop(quit);
}

void CZRDevicePortSend::CompletionLoop(HANDLE quit) {
    for (WAKE wake; (wake = WaitForWake(quit, m_sent.Event(), 100, "VideoFrameCompletionThread")) != WAKE_QUIT;) {
        if (wake != WAKE_EVENT) continue;
        // The newest sent item stays: the sender may repeat it. Those before the one previewed go
        // straight back.
        DECKLINK_SCHEDULEVIDEO* item = m_sent.TakeForPreview(&m_sentOlder);
        for (DECKLINK_SCHEDULEVIDEO* older : m_sentOlder) m_videoPool.PutFree(older);
        if (item) PreviewItem(item);
    }
    DlkLogA(DLK_LOG_API, "VideoFrameCompletionThread quit \n");
}

void CZRDevicePortSend::AudioFrameNotifyThread(IUnknown* owner, HANDLE quit) { EngineOf(owner)->AudioNotifyLoop(quit); }

void CZRDevicePortSend::AudioNotifyLoop(HANDLE quit) {
    for (WAKE wake; (wake = WaitForWake(quit, m_hAudioSent, 100, "AudioFrameNotifyThread")) != WAKE_QUIT;) {
        if (wake != WAKE_EVENT) continue;
        if (IDeckLinkAudioOutputCallback* callback = m_held.Take<IDeckLinkAudioOutputCallback>()) {
            callback->RenderAudioSamples(FALSE);
            callback->Release();
        }
    }
    DlkLogA(DLK_LOG_API, "AudioFrameNotifyThread quit \n");
}
