// The output engine's audio side: enabling audio and queueing host audio.
#include "decklink/engine/port_send.h"

#include "decklink/device/device_port.h"
#include "decklink/device/display_modes.h"
#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_times.h"
#include "decklink/device/output_mode.h"

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type,
                                                               unsigned int channels, BMDAudioOutputStreamType) {
    DlkLogA(DLK_LOG_API, "<<<< EnableAudioOutput %d %d \n", int(rate), int(channels));
    if (!m_pPort->OpenCard()) return E_FAIL;
    AUDIO_SHAPE shape;
    if (rate != bmdAudioSampleRate48kHz || !MakeAudioShape(type, channels, &shape)) return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    m_lock.Enter();
    if (m_nState == STATE_IDLE || m_nState == STATE_FAILED) {
        if (!m_pOutputMode) {
            FillFrameLayout(&m_layout, DisplayModeStandard(bmdModeHD1080p25), 8);
            m_nPixelFormat = bmdFormat8BitYUV;
        }
        m_audioShape = shape;
        m_audioClock.Reset();
        m_audioQueue.Reset();
        m_bAudioEnabled = 1;
        hr = S_OK;
    }
    m_lock.Leave();
    DlkLogA(DLK_LOG_API, "EnableAudioOutput >>>> done \n");
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableAudioOutput() {
    DlkLogA(DLK_LOG_API, "<<<< DisableAudioOutput \n");
    m_lock.Enter();
    m_bAudioEnabled = 0;
    bool stop = !m_pOutputMode;
    m_lock.Leave();
    if (stop) StopOutput();
    m_audioClock.Reset();
    DlkLogA(DLK_LOG_API, "DisableAudioOutput >>>>>\n");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::WriteAudioSamplesSync(void* buffer, unsigned int count,
                                                                   unsigned int* written) {
    if (!m_bAudioEnabled) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    m_lock.Enter();
    if (m_nState == STATE_FAILED) {
        hr = E_FAIL;
    } else if (m_nState == STATE_IDLE && !m_pOutputMode) {
        // With video on, synchronous output starts with the first picture.
        if (!EnterMode(CALL_WRITE_AUDIO_SYNC) || !StartOutput()) hr = E_FAIL;
    }
    m_lock.Leave();
    if (FAILED(hr)) return hr;
    DlkLogA(DLK_LOG_FRAME, "WriteAudioSamplesSync ");
    return WriteAudio(buffer, count, 0, 0, written);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleAudioSamples(void* buffer, unsigned int count,
                                                                  BMDTimeValue stream_time, BMDTimeScale scale,
                                                                  unsigned int* written) {
    if (!m_bAudioEnabled) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    ENGINE_MODE after;
    if (!ModeAfterCall(CALL_SCHEDULE, m_nMode, &after) || m_nState == STATE_FAILED) return E_FAIL;
    if (m_nState == STATE_STOPPING) {
        if (written) *written = 0;
        return S_OK;
    }
    DlkLogA(DLK_LOG_FRAME, "ScheduleAudioSamples ");
    return WriteAudio(buffer, count, stream_time, scale, written);
}

HRESULT CZRDevicePortSend::WriteAudio(void* buffer, unsigned int count, BMDTimeValue stream_time, BMDTimeScale scale,
                                      unsigned int* written) {
    if (written) *written = 0;
    int64_t bytes = AudioBytes(m_audioShape, count);
    if (bytes < 0) return E_INVALIDARG;
    // A full queue is seen before the samples are copied; the push below decides.
    AUDIO_BUFFER* item = m_audioQueue.Fits(count) ? m_audioQueue.TakeFree() : nullptr;
    if (item && !item->Assign(buffer, uint32_t(bytes))) {
        m_audioQueue.GiveBack(item);
        return E_OUTOFMEMORY;
    }
    const bool timed = scale > 0;
    const int64_t start = timed ? HostTimeMs(stream_time, scale) : 0;
    m_audioClock.Start(timed ? start : m_videoClock.Started() ? m_videoClock.FirstMs() : 0);
    CTimeTracker_t::PLACEMENT placement = m_audioClock.PlanUnits(timed, start, count);
    int queued = 0;
    if (item) {
        item->nSampleCount = int32_t(count);
        item->nSampleUsed = 0;
        item->llStartMs = placement.span.start_ms;
        item->llEndMs = placement.span.end_ms;
        // Once queued the item is the sender's.
        queued = m_audioQueue.Push(item);
        if (!queued) m_audioQueue.GiveBack(item);
    }
    if (!queued) {
        // A full queue takes nothing, as a host expects: S_OK with 0 sample frames written.
        DlkLogA(DLK_LOG_STEP, "WriteAudio: audio pool fulled \n");
        return S_OK;
    }
    m_audioClock.Commit(placement);
    DlkLogA(DLK_LOG_FRAME, "WriteAudio %I64d (%I64d %I64d) sampleCount(%d) pool_count(%d) \n", placement.span.start_ms,
            stream_time, scale, int(count), queued);
    if (written) *written = count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetBufferedAudioSampleFrameCount(unsigned int* count) {
    if (count) *count = m_audioQueue.Buffered();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::FlushBufferedAudioSamples() {
    DlkLogA(DLK_LOG_FRAME, "FlushBufferedAudioSamples \n");
    m_audioQueue.Reset();
    m_audioClock.Reset();
    return S_OK;
}
