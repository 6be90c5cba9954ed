// The output engine's start and stop of sending, the card's need-data callback, the
// synchronous sender and synchronous display.
#include "decklink/engine/port_send.h"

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
    if (event && *event == ZRAPI_SEND_EVENT_NEED_DATA) SetEvent(static_cast<CZRDevicePortSend*>(ctx)->m_hSendRequest);
}

WAKE CZRDevicePortSend::WaitForRequest(HANDLE quit, DWORD timeout_ms, const char* thread) {
    return WaitForWake(quit, m_hSendRequest, timeout_ms, thread);
}

bool CZRDevicePortSend::StartThread(CModuleThread_t& thread, CModuleThread_t::Routine routine, const char* name) {
    if (thread.Start(routine, &m_keeper)) return true;
    DlkLogA(DLK_LOG_ERROR, "%s not started \n", name);
    return false;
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
    m_nState = STATE_FAILED;
    return FALSE;
}

void CZRDevicePortSend::StopSend() {
    if (!m_hSend) return;
    int32_t result = ZRCrossApi_StopSend(m_hSend);
    if (result != 0) DlkLogW(DLK_LOG_ERROR, L"StopSend failed = %ls \n", GetCardErrorText(result));
    m_hSend = 0;
}

BOOL CZRDevicePortSend::StartScheduledThreads() {
    if (!StartThread(m_thScheduledSend, &ScheduledSendDataThreadCB, "ScheduledSendDataThreadCB")) return FALSE;
    bool started = true;
    if (m_pOutputMode)
        started = StartThread(m_thNotify, &VideoFrameNotifyThread, "VideoFrameNotifyThread") &&
                  StartThread(m_thCompletion, &VideoFrameCompletionThread, "VideoFrameCompletionThread");
    if (started && m_bAudioEnabled) started = StartThread(m_thAudioNotify, &AudioFrameNotifyThread, "AudioFrameNotifyThread");
    if (started) return TRUE;
    // Without its host-facing threads the sender would send frames nobody is told of.
    for (CModuleThread_t* thread : {&m_thScheduledSend, &m_thNotify, &m_thCompletion, &m_thAudioNotify})
        thread->Stop(INFINITE);
    return FALSE;
}

BOOL CZRDevicePortSend::StartOutput() {
    if (m_nState == STATE_STOPPING || m_nState == STATE_RUNNING) return FALSE;
    Store64(&m_nPosition, 0);
    if (m_nMode == MODE_SCHEDULED) {
        for (HANDLE event : {m_completions.Event(), m_sent.Event(), m_hAudioSent}) ResetEvent(event);
        if (!BeginSend()) return FALSE;
        m_dFrameMs = m_layout.rate_den * 1000.0 / m_layout.rate_num;
        if (!StartScheduledThreads()) {
            StopSend();
            m_nState = STATE_FAILED;
            return FALSE;
        }
    } else if (m_nMode == MODE_SYNCHRONOUS) {
        if (!m_syncPictures.Allocate(size_t(m_layout.block_bytes))) return FALSE;
        for (int i = 0; i < 2; ++i)
            FillBlackUYVY(m_syncPictures.Picture(i), m_layout.line_bytes, m_layout.width, m_layout.height);
        m_syncData = ZRAPI_SEND_DATA();
        m_syncData.video_buf_size = uint32_t(m_layout.block_bytes);
        m_syncData.video_len = uint32_t(m_layout.frame_bytes);
        if (!InitAudioPlanes(&m_syncData, m_layout)) return FALSE;
        if (!BeginSend()) return FALSE;
        if (!StartThread(m_thSyncSend, &SyncSendDataThread, "SyncSendDataThread")) {
            StopSend();
            m_nState = STATE_FAILED;
            return FALSE;
        }
    } else {
        return FALSE;
    }
    m_pPort->SendStarted();
    m_bSendBusy = true;
    m_nState = STATE_RUNNING;
    return TRUE;
}

BOOL CZRDevicePortSend::StopOutput() {
    m_lock.Enter();
    ENGINE_STATE state = m_nState;
    ENGINE_MODE mode = m_nMode;
    if (state == STATE_RUNNING) m_nState = STATE_STOPPING;
    m_lock.Leave();
    // Another stop is under way: it finishes the work.
    if (state == STATE_STOPPING) return TRUE;
    // The threads are stopped without the engine lock: a host callback that they run may call
    // into the engine, and a stop from inside one of them does not wait for its own thread.
    if (state == STATE_RUNNING && mode == MODE_SCHEDULED) {
        m_thScheduledSend.Stop(INFINITE);
        m_thCompletion.Stop(INFINITE);
        m_thAudioNotify.Stop(INFINITE);
        ReturnSentItems();
        ReturnQueuedItems();
        for (int round = 0; round < kDrainRounds && !m_thNotify.IsCurrentThread() && !m_completions.Empty(); ++round)
            Sleep(20);
        m_thNotify.Stop(INFINITE);
        // What the notify thread did not report is released, never completed in a later session.
        m_completions.ReleaseAll();
    } else if (state == STATE_RUNNING) {
        m_thSyncSend.Stop(INFINITE);
    }
    m_lock.Enter();
    FreeAudioPlanes(&m_syncData);
    m_syncPictures.Free();
    m_syncData = ZRAPI_SEND_DATA();
    StopSend();
    if (m_bSendBusy) m_pPort->SendStopped();
    m_bSendBusy = false;
    m_nState = STATE_IDLE;
    m_nMode = MODE_NONE;
    m_lock.Leave();
    if (state == STATE_RUNNING && mode == MODE_SCHEDULED) {
        if (IDeckLinkVideoOutputCallback* callback = m_held.Take<IDeckLinkVideoOutputCallback>()) {
            callback->ScheduledPlaybackHasStopped();
            callback->Release();
            DlkLogA(DLK_LOG_API, "IDeckLinkVideoOutputCallback ScheduledPlaybackHasStopped done \n");
        }
    }
    return TRUE;
}

void CZRDevicePortSend::SyncSendDataThread(IUnknown* owner, HANDLE quit) { EngineOf(owner)->SyncSendLoop(quit); }

void CZRDevicePortSend::SyncSendLoop(HANDLE quit) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    bool filled = false;
    for (WAKE wake; (wake = WaitForRequest(quit, 100, "SyncSendDataThread")) != WAKE_QUIT;) {
        if (wake != WAKE_EVENT) continue;
        uint64_t n = uint64_t(Load64(&m_nPosition));
        if (!filled) {
            if (m_bAudioEnabled)
                m_audioQueue.FillPlanes(m_audioShape, n, m_layout, &m_syncData);
            else
                SetBlockAudioLength(&m_syncData, n, m_layout);
            filled = true;
        }
        // The picture is never swapped while the card takes it.
        int32_t result = m_syncPictures.SendFront([this](uint8_t* picture) {
            m_syncData.video = picture;
            return ZRCrossApi_SetData(&m_syncData, ZRAPI_SEND_DATA_SIZE, m_hSend);
        });
        if (result == 0) {
            filled = false;
            Store64(&m_nPosition, int64_t(n + 1));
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
    m_lock.Enter();
    if (!EnterMode(CALL_DISPLAY_SYNC) || m_nState == STATE_FAILED || (m_nState == STATE_IDLE && !StartOutput()))
        hr = E_FAIL;
    if (hr == S_OK && m_nState == STATE_RUNNING) {
        PICTURE_SOURCE src;
        HRESULT read = ReadHostPicture(frame, &src);
        // Into the picture the card is not taking; shown from the card's next request on.
        if (read == S_OK &&
            CopyPicture(m_pPicturo, m_layout, m_nPixelFormat, src, m_syncPictures.Back(), IsFlipped(frame)) == S_OK)
            m_syncPictures.Swap();
        // Only a frame without bytes is refused; one that cannot be copied leaves the picture
        // shown as it is.
        if (read == E_INVALIDARG) hr = E_INVALIDARG;
    }
    m_lock.Leave();
    DlkLogA(DLK_LOG_FRAME, FAILED(hr) ? "DisplayVideoFrameSync failed >>>\n" : "DisplayVideoFrameSync done >>>\n");
    return hr;
}
