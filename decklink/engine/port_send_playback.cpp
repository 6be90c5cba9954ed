// The output engine's control of scheduled playback and the clock queries hosts pace with.
#include "decklink/engine/port_send.h"

#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_times.h"

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::StartScheduledPlayback(BMDTimeValue start_time, BMDTimeScale scale,
                                                                    double) {
    m_lock.Enter();
    HRESULT hr = E_FAIL;
    // A second start leaves the running playback and its stream time alone.
    if (m_nState != STATE_STOPPING && m_nState != STATE_RUNNING && EnterMode(CALL_START_PLAYBACK)) {
        EndAudioPreroll();
        DlkLogA(DLK_LOG_API, "StartScheduledPlayback %I64d %I64d \n", start_time, scale);
        m_llStartMs = scale > 0 ? HostTimeMs(start_time, scale) : 0;
        m_llBaseMs = m_llStreamMs = m_llStartMs;
        Store64(&m_llSentMs, m_llStartMs);
        if (StartOutput()) hr = S_OK;
    }
    m_lock.Leave();
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::StopScheduledPlayback(BMDTimeValue stop_time,
                                                                   BMDTimeValue* actual_stop_time,
                                                                   BMDTimeScale scale) {
    DlkLogA(DLK_LOG_API, " <<<< StopScheduledPlayback \n");
    StopPreroll();
    StopOutput();
    m_videoClock.Reset();
    m_audioClock.Reset();
    // Audio of this playback never drives the next one's stream time.
    m_audioQueue.Reset();
    int64_t sent_ms = Load64(&m_llSentMs);
    if (actual_stop_time) *actual_stop_time = scale > 0 ? MsToHostTime(sent_ms, scale) : stop_time;
    DlkLogA(DLK_LOG_API, "StopScheduledPlayback done, %I64d %I64d %I64d >>>> \n", stop_time, scale, sent_ms);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::IsScheduledPlaybackRunning(BOOL* active) {
    if (!active) return S_OK;
    m_lock.Enter();
    *active = m_nState == STATE_RUNNING && m_nMode == MODE_SCHEDULED;
    m_lock.Leave();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetScheduledStreamTime(BMDTimeScale scale, BMDTimeValue* stream_time,
                                                                    double* speed) {
    bool running = m_nState == STATE_RUNNING && m_nMode == MODE_SCHEDULED;
    if (stream_time) *stream_time = running ? MsToHostTime(Load64(&m_llSentMs), scale) : 0;
    if (speed) *speed = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetReferenceStatus(BMDReferenceStatus* status) {
    if (status) *status = bmdReferenceNotSupportedByHardware;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetHardwareReferenceClock(BMDTimeScale scale,
                                                                       BMDTimeValue* hardware_time,
                                                                       BMDTimeValue* time_in_frame,
                                                                       BMDTimeValue* ticks_per_frame) {
    if (!OutputEnabled() || m_layout.rate_num <= 0) return E_FAIL;
    // The performance counter, so that the time within a frame is good at 50p and 60p too.
    int64_t now = CounterToHostTime(scale);
    int64_t ticks = scale * m_layout.rate_den / m_layout.rate_num;
    if (hardware_time) *hardware_time = now;
    if (time_in_frame) *time_in_frame = ticks > 0 ? now % ticks : 0;
    if (ticks_per_frame) *ticks_per_frame = ticks;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*,
                                                                                  BMDTimeScale scale,
                                                                                  BMDTimeValue* timestamp) {
    if (timestamp) *timestamp = MsToHostTime(m_videoClock.LastMs(), scale);
    return S_OK;
}

