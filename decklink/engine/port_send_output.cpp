// The output engine's start and stop of sending, the card's need-data callback, the
// synchronous sender and synchronous display.
#include "decklink/engine/port_send.h"

#include <cstdlib>
#include <cstring>

#include "cardapi/fourcc.h"
#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "decklink/device/device_port.h"
#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/frame_copy.h"

namespace {

// Rounds of 20 ms that a stop gives the notify thread to report the completed frames.
const int kDrainRounds = 10;

}  // namespace

CZRDevicePortSend* CZRDevicePortSend::EngineOf(IUnknown* owner) { return static_cast<CKeeper_t*>(owner)->m_pEngine; }

void ZRAPI_CALL CZRDevicePortSend::NeedDataCB(uint32_t* event, void* ctx) {
    if (event && *event == 1) SetEvent(static_cast<CZRDevicePortSend*>(ctx)->m_hSendRequest);
}

bool CZRDevicePortSend::WaitForRequest(HANDLE quit, DWORD timeout_ms, bool* requested) {
    HANDLE events[2] = {quit, m_hSendRequest};
    DWORD r = WaitForMultipleObjects(2, events, FALSE, timeout_ms);
    *requested = r == WAIT_OBJECT_0 + 1;
    return r != WAIT_OBJECT_0;
}

BOOL CZRDevicePortSend::BeginSend() {
    ZRAPI_SEND_PARAM param = {};
    param.need_data_cb = &CZRDevicePortSend::NeedDataCB;
    param.ctx = this;
    param.video_standard = uint32_t(m_layout.video_standard);
    param.fourcc = FOURCC_UYVY;
    param.video_sample_bits = uint32_t(m_layout.video_sample_bits);
    int32_t result = ZRCrossApi_BeginSend(&m_hSend, &param, ZRCROSSAPI_SEND_PARAM_SIZE, m_pPort->CardHandle(),
                                          m_pPort->GetPortIndex());
    if (result == 0) return TRUE;
    DlkLogW(DLK_LOG_ERROR, L"BeginSend failed = %ls \n", GetCardErrorText(result));
    m_hSend = 0;
    m_nState = 1;
    return FALSE;
}

BOOL CZRDevicePortSend::StartOutput() {
    if (m_nState == 2 || m_nState == 3) return FALSE;
    Store64(&m_nPosition, 0);
    if (m_nMode == 2) {
        for (HANDLE event : {m_hFrameCompleted, m_hFrameSent, m_hAudioSent}) ResetEvent(event);
        if (!BeginSend()) return FALSE;
        m_dFrameMs = m_layout.rate_den * 1000.0 / m_layout.rate_num;
        if (!m_thScheduledSend.Start(&ScheduledSendDataThreadCB, &m_keeper)) {
            ZRCrossApi_StopSend(m_hSend);
            m_hSend = 0;
            m_nState = 1;
            return FALSE;
        }
        if (m_pOutputMode) {
            m_thNotify.Start(&VideoFrameNotifyThread, &m_keeper);
            m_thCompletion.Start(&VideoFrameCompletionThread, &m_keeper);
        }
        if (m_bAudioEnabled) m_thAudioNotify.Start(&AudioFrameNotifyThread, &m_keeper);
    } else if (m_nMode == 1) {
        size_t bytes = size_t(m_layout.block_bytes);
        for (uint8_t*& picture : m_pSyncPicture) {
            if (!picture) picture = static_cast<uint8_t*>(malloc(bytes));
            if (!picture) return FALSE;
            FillBlackUYVY(picture, m_layout.line_bytes, m_layout.width, m_layout.height);
        }
        m_nSyncFront = 0;
        m_syncData = ZRAPI_SEND_DATA();
        m_syncData.video = m_pSyncPicture[0];
        m_syncData.video_buf_size = uint32_t(m_layout.block_bytes);
        m_syncData.video_len = uint32_t(m_layout.frame_bytes);
        if (!InitAudioPlanes(&m_syncData, m_layout)) return FALSE;
        if (!BeginSend()) return FALSE;
        if (!m_thSyncSend.Start(&SyncSendDataThread, &m_keeper)) {
            ZRCrossApi_StopSend(m_hSend);
            m_hSend = 0;
            m_nState = 1;
            return FALSE;
        }
    } else {
        return FALSE;
    }
    m_pPort->SendStarted();
    m_bSendBusy = true;
    m_nState = 3;
    return TRUE;
}

BOOL CZRDevicePortSend::StopOutput() {
    EnterCriticalSection(&m_cs);
    LONG state = m_nState;
    LONG mode = m_nMode;
    if (state == 3) m_nState = 2;
    LeaveCriticalSection(&m_cs);
    // Another stop is under way: it finishes the work.
    if (state == 2) return TRUE;
    // The threads are stopped without the engine lock: a host callback that they run may call
    // into the engine, and a stop from inside one of them does not wait for its own thread.
    if (state == 3 && mode == 2) {
        m_thScheduledSend.Stop(INFINITE);
        m_thCompletion.Stop(INFINITE);
        m_thAudioNotify.Stop(INFINITE);
        ReturnSentItems();
        ReturnQueuedItems();
        for (int round = 0; round < kDrainRounds && !m_thNotify.IsCurrentThread(); ++round) {
            EnterCriticalSection(&m_csCompleted);
            bool empty = m_listCompleted.empty();
            LeaveCriticalSection(&m_csCompleted);
            if (empty) break;
            Sleep(20);
        }
        m_thNotify.Stop(INFINITE);
        // What the notify thread did not report is released, never completed in a later session.
        ReleaseCompletedFrames();
    } else if (state == 3) {
        m_thSyncSend.Stop(INFINITE);
    }
    EnterCriticalSection(&m_cs);
    FreeAudioPlanes(&m_syncData);
    for (uint8_t*& picture : m_pSyncPicture) {
        free(picture);
        picture = nullptr;
    }
    m_syncData = ZRAPI_SEND_DATA();
    if (m_hSend) ZRCrossApi_StopSend(m_hSend);
    m_hSend = 0;
    if (m_bSendBusy) m_pPort->SendStopped();
    m_bSendBusy = false;
    m_nState = 0;
    m_nMode = 0;
    LeaveCriticalSection(&m_cs);
    if (state == 3 && mode == 2) {
        if (IDeckLinkVideoOutputCallback* callback = TakeHeld(m_pVideoCallback)) {
            callback->ScheduledPlaybackHasStopped();
            callback->Release();
            DlkLogA(DLK_LOG_API, "IDeckLinkVideoOutputCallback ScheduledPlaybackHasStopped done \n");
        }
    }
    return TRUE;
}

void CZRDevicePortSend::SyncSendDataThread(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* e = EngineOf(owner);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    bool filled = false;
    bool requested;
    while (e->WaitForRequest(quit, 100, &requested)) {
        if (!requested) continue;
        uint64_t n = uint64_t(Load64(&e->m_nPosition));
        if (!filled) {
            if (e->m_bAudioEnabled)
                e->m_audioQueue.FillPlanes(e->m_audioShape, n, e->m_layout, &e->m_syncData);
            else
                SetBlockAudioLength(&e->m_syncData, n, e->m_layout);
            filled = true;
        }
        // The picture is never swapped while the card takes it.
        EnterCriticalSection(&e->m_csSync);
        e->m_syncData.video = e->m_pSyncPicture[e->m_nSyncFront];
        int32_t result = ZRCrossApi_SetData(&e->m_syncData, ZRAPI_SEND_DATA_SIZE, e->m_hSend);
        LeaveCriticalSection(&e->m_csSync);
        if (result == 0) {
            filled = false;
            Store64(&e->m_nPosition, int64_t(n + 1));
        } else {
            // Offered again at the card's next request, not in a loop against a failing card.
            DlkLogW(DLK_LOG_ERROR, L"SyncSendDataThread send data error = %ls \n", GetCardErrorText(result));
        }
    }
    DlkLogA(DLK_LOG_API, "SyncSendDataThread quit \n");
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) {
    if (!frame) return E_INVALIDARG;
    if (!m_pOutputMode) return E_ACCESSDENIED;
    DlkLogA(DLK_LOG_FRAME, "<<<< DisplayVideoFrameSync \n");
    HRESULT hr = S_OK;
    EnterCriticalSection(&m_cs);
    if (m_nMode == 0) m_nMode = 1;
    if (m_nMode == 2 || m_nState == 1 || (m_nState == 0 && !StartOutput())) hr = E_FAIL;
    if (hr == S_OK && m_nState == 3) {
        PICTURE_SOURCE src;
        HRESULT read = ReadHostPicture(frame, &src);
        // Into the picture the card is not taking; shown from the card's next request on.
        int32_t back = 1 - m_nSyncFront;
        if (read == S_OK && CopyPicture(m_pPicturo, m_layout, m_nPixelFormat, src, m_pSyncPicture[back],
                                        IsFlipped(frame)) == S_OK) {
            EnterCriticalSection(&m_csSync);
            m_nSyncFront = back;
            LeaveCriticalSection(&m_csSync);
        }
        // Only a frame without bytes is refused; one that cannot be copied leaves the picture
        // shown as it is.
        if (read == E_INVALIDARG) hr = E_INVALIDARG;
    }
    LeaveCriticalSection(&m_cs);
    DlkLogA(DLK_LOG_FRAME, FAILED(hr) ? "DisplayVideoFrameSync failed >>>\n" : "DisplayVideoFrameSync done >>>\n");
    return hr;
}
