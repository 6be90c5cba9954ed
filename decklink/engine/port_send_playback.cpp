// The output engine's start and stop of sending, the control of scheduled playback and its
// preroll, and the clock queries hosts pace with.
#include "decklink/engine/port_send.h"

#include "decklink/engine/engine_times.h"
#include "decklink/module/dlk_log.h"
#include "decklink/module/global_state.h"

// With both video and audio on, audio is the master, unless HostCompatibilityFlag is 1: then the
// video-only kind is chosen although m_bAudioOn stays set.
CScheduledSender_t::SEND_KIND CZRDevicePortSend::SendKind() const {
    if (!VideoOn()) return CScheduledSender_t::SEND_ONLY_AUDIO;
    if (!m_bAudioOn.load()) return CScheduledSender_t::SEND_ONLY_VIDEO;
    if (HostCompatibilityFlag != 1) return CScheduledSender_t::SEND_AUDIO_MASTER;
    DlkLogW(DLK_LOG_API, L"%ls [%d.%d.%d.%d] skip audio use ScheduledSendDataThread_OnlyVideo \n", g_szHostName,
            g_HostProductVersion[0], g_HostProductVersion[1], g_HostProductVersion[2], g_HostProductVersion[3]);
    return CScheduledSender_t::SEND_ONLY_VIDEO;
}

bool CZRDevicePortSend::StartScheduled(int64_t start_ms) {
    // The kind, layout and audio shape are read here, at the start; m_bAudioOn goes in by address,
    // so the sender can follow the flag while it runs.
    CScheduledSender_t::PLAYBACK playback = {SendKind(), m_core.Layout(), m_core.AudioShape(), start_ms,
                                             m_pSink,    m_hRequest,      &m_bAudioOn,         m_pPicturo};
    if (m_scheduled.Start(playback)) return true;
    DlkLogA(DLK_LOG_ERROR, "ScheduledSendDataThreadCB not started \n");
    return false;
}

// Opens the sink, then starts the sender that fits the mode; start_ms reaches the scheduled one
// alone. A false from before the sink is opened leaves the state as it was, a later one leaves
// STATE_FAILED.
bool CZRDevicePortSend::StartOutput(int64_t start_ms) {
    const ENGINE_STATE state = m_core.State();
    const ENGINE_MODE mode = m_core.Mode();
    if (StateHolds(CHECK_SENDING, state, mode) || mode == MODE_NONE || !m_pSink) return false;
    const FRAME_LAYOUT layout = m_core.Layout();
    // Prepared before the sink is begun, so a failure here has nothing to undo.
    if (mode == MODE_SYNCHRONOUS && !m_sync.Prepare(layout)) return false;
    if (m_pSink->Begin(layout, m_hRequest) != 0) {
        m_core.SetState(STATE_FAILED);
        return false;
    }
    const bool started = mode == MODE_SCHEDULED ? StartScheduled(start_ms)
                                                : m_sync.Start(m_core.AudioShape(), m_pSink, m_hRequest, &m_bAudioOn);
    if (!started) {
        if (mode == MODE_SYNCHRONOUS) DlkLogA(DLK_LOG_ERROR, "SyncSendDataThread not started \n");
        // Begin succeeded, so it is undone here; the port has not been told of a start yet.
        m_pSink->End();
        m_core.SetState(STATE_FAILED);
        return false;
    }
    m_pPort->SendStarted();
    // Remembers that the port was told SendStarted, so that StopOutput answers it with one
    // SendStopped.
    m_bSendBusy = true;
    m_core.SetState(STATE_RUNNING);
    return true;
}

// May run with nothing started: both senders are stopped whatever the mode, and m_bSendBusy keeps
// a second stop from telling the port again.
void CZRDevicePortSend::StopOutput() {
    // Both are read before the state changes: EndPlayback below needs to know how things stood
    // when the stop began, not after STATE_STOPPING was set.
    const ENGINE_STATE state = m_core.State();
    const ENGINE_MODE mode = m_core.Mode();
    // Frames scheduled from now on are flushed with the queue.
    if (state == STATE_RUNNING) m_core.SetState(STATE_STOPPING);
    // The senders stop before the sink ends, as each was given m_pSink at its start.
    m_scheduled.Stop();
    m_sync.Stop();
    if (m_pSink) m_pSink->End();
    if (m_bSendBusy) m_pPort->SendStopped();
    m_bSendBusy = false;
    // Last, in one step with the end of the state: what was scheduled while the stop ran is
    // flushed with the rest, and nothing of this playback's frames, audio or times is left for
    // the next.
    m_core.EndPlayback(StateHolds(CHECK_PLAYING_SCHEDULED, state, mode));
}

// The speed is ignored; GetScheduledStreamTime reports 1.0 whatever was asked. m_control is held
// throughout, so a start and a stop of scheduled playback cannot overlap.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::StartScheduledPlayback(BMDTimeValue start_time, BMDTimeScale scale,
                                                                    double) {
    CEngineLocker_t locker(m_control);
    // A second start leaves the running playback and its stream time alone.
    if (m_core.Holds(CHECK_SENDING) || !m_core.EnterMode(CALL_START_PLAYBACK)) return E_FAIL;
    m_pump.EndPreroll();
    DlkLogA(DLK_LOG_API, "StartScheduledPlayback %I64d %I64d \n", start_time, scale);
    // Host times count units of 1/scale second: 50 at scale 25 is 2000 ms. With a scale of zero or
    // less there is nothing to convert by, and playback starts at 0 ms.
    return StartOutput(scale > 0 ? HostTimeMs(start_time, scale) : 0) ? S_OK : E_FAIL;
}

// Stops at once: stop_time is not waited for, only logged, and handed back when scale is not
// positive. S_OK comes back also when nothing was playing.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::StopScheduledPlayback(BMDTimeValue stop_time,
                                                                   BMDTimeValue* actual_stop_time,
                                                                   BMDTimeScale scale) {
    DlkLogA(DLK_LOG_API, " <<<< StopScheduledPlayback \n");
    m_control.Enter();
    m_pump.ResetPreroll();
    StopOutput();
    m_control.Leave();
    int64_t sent_ms = m_scheduled.SentMs();
    if (actual_stop_time) *actual_stop_time = scale > 0 ? MsToHostTime(sent_ms, scale) : stop_time;
    DlkLogA(DLK_LOG_API, "StopScheduledPlayback done, %I64d %I64d %I64d >>>> \n", stop_time, scale, sent_ms);
    return S_OK;
}

// S_OK means that the call was accepted, not that audio will be asked for: it is returned also
// without a callback or when the pump does not start.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::BeginAudioPreroll() {
    CEngineLocker_t locker(m_control);
    if (m_core.State() != STATE_IDLE || !m_core.EnterMode(CALL_BEGIN_PREROLL)) return E_FAIL;
    DlkLogA(DLK_LOG_API, "BeginAudioPreroll \n");
    // A preroll that was ended but not stopped, or a playback that runs, starts none.
    IDeckLinkAudioOutputCallback* callback = m_held.Take<IDeckLinkAudioOutputCallback>();
    if (callback && !m_scheduled.IsRunning() && m_pump.Start()) m_pump.BeginPreroll();
    if (callback) callback->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EndAudioPreroll() {
    DlkLogA(DLK_LOG_API, "<<<< EndAudioPreroll \n");
    m_pump.EndPreroll();
    DlkLogA(DLK_LOG_API, "EndAudioPreroll >>>>\n");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::IsScheduledPlaybackRunning(BOOL* active) {
    if (!active) return S_OK;
    *active = m_core.Holds(CHECK_PLAYING_SCHEDULED);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetScheduledStreamTime(BMDTimeScale scale, BMDTimeValue* stream_time,
                                                                    double* speed) {
    const bool running = m_core.Holds(CHECK_PLAYING_SCHEDULED);
    if (stream_time) *stream_time = running ? MsToHostTime(m_scheduled.SentMs(), scale) : 0;
    if (speed) *speed = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetReferenceStatus(BMDReferenceStatus* status) {
    if (status) *status = bmdReferenceNotSupportedByHardware;
    return S_OK;
}

// The three values share the caller's scale. At 25 frames a second and scale 25000 a frame has
// 1000 ticks, so a clock of 2500 gives 500 as the time in the frame.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetHardwareReferenceClock(BMDTimeScale scale,
                                                                       BMDTimeValue* hardware_time,
                                                                       BMDTimeValue* time_in_frame,
                                                                       BMDTimeValue* ticks_per_frame) {
    const FRAME_LAYOUT layout = m_core.Layout();
    if (!OutputEnabled() || !m_pSink || layout.rate_num <= 0) return E_FAIL;
    int64_t now = m_pSink->ClockNow(scale);
    int64_t ticks = FrameTicks(layout, scale);
    if (hardware_time) *hardware_time = now;
    if (time_in_frame) *time_in_frame = ticks > 0 ? now % ticks : 0;
    if (ticks_per_frame) *ticks_per_frame = ticks;
    return S_OK;
}

// The frame asked about is not looked at: the answer is the one shown time that m_core holds.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*,
                                                                                  BMDTimeScale scale,
                                                                                  BMDTimeValue* timestamp) {
    if (timestamp) *timestamp = MsToHostTime(m_core.ShownMs(), scale);
    return S_OK;
}
