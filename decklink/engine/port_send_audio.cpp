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
    EnterCriticalSection(&m_cs);
    if (m_nState == 0 || m_nState == 1) {
        if (!m_pOutputMode) {
            FillFrameLayout(&m_layout, DisplayModeStandard(bmdModeHD1080p25), 8);
            m_nPixelFormat = bmdFormat8BitYUV;
        }
        m_audioShape = shape;
        ResetTracker(&m_audioClock);
        m_audioQueue.Reset();
        m_bAudioEnabled = 1;
        hr = S_OK;
    }
    LeaveCriticalSection(&m_cs);
    DlkLogA(DLK_LOG_API, "EnableAudioOutput >>>> done \n");
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableAudioOutput() {
    DlkLogA(DLK_LOG_API, "<<<< DisableAudioOutput \n");
    EnterCriticalSection(&m_cs);
    m_bAudioEnabled = 0;
    bool stop = !m_pOutputMode;
    LeaveCriticalSection(&m_cs);
    if (stop) StopOutput();
    ResetTracker(&m_audioClock);
    DlkLogA(DLK_LOG_API, "DisableAudioOutput >>>>>\n");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::WriteAudioSamplesSync(void* buffer, unsigned int count,
                                                                   unsigned int* written) {
    if (!m_bAudioEnabled) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    EnterCriticalSection(&m_cs);
    if (m_nState == 1) {
        hr = E_FAIL;
    } else if (m_nState == 0 && !m_pOutputMode) {
        if (m_nMode == 2) {
            hr = E_FAIL;
        } else {
            m_nMode = 1;
            if (!StartOutput()) hr = E_FAIL;
        }
    }
    LeaveCriticalSection(&m_cs);
    if (FAILED(hr)) return hr;
    DlkLogA(DLK_LOG_FRAME, "WriteAudioSamplesSync ");
    return WriteAudio(buffer, count, 0, 0, written);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleAudioSamples(void* buffer, unsigned int count,
                                                                  BMDTimeValue stream_time, BMDTimeScale scale,
                                                                  unsigned int* written) {
    if (!m_bAudioEnabled) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    if (m_nMode == 1 || m_nState == 1) return E_FAIL;
    if (m_nState == 2) {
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
    bool timed = scale > 0;
    TIME_TRACKER& clock = m_audioClock;
    if (!clock.bStarted) {
        clock.bStarted = 1;
        clock.llFirstMs = timed ? HostTimeMs(stream_time, scale) : m_videoClock.bStarted ? m_videoClock.llFirstMs : 0;
        clock.llAnchorMs = clock.llFirstMs;
        clock.llUntimed = 0;
    }
    // Untimed audio goes on from the first sample frame of the last timed buffer.
    int64_t anchor = timed ? HostTimeMs(stream_time, scale) : clock.llAnchorMs;
    int64_t untimed = timed ? 0 : clock.llUntimed;
    const int64_t start = anchor + SampleFramesMs(untimed), end = anchor + SampleFramesMs(untimed + count);
    int queued = 0;
    if (item) {
        item->nSampleCount = int32_t(count);
        item->nSampleUsed = 0;
        item->llStartMs = start;
        item->llEndMs = end;
        // Once queued the item is the sender's.
        queued = m_audioQueue.Push(item);
        if (!queued) m_audioQueue.GiveBack(item);
    }
    if (!queued) {
        // A full queue takes nothing, as a host expects: S_OK with 0 sample frames written.
        DlkLogA(DLK_LOG_STEP, "WriteAudio: audio pool fulled \n");
        return S_OK;
    }
    clock.llAnchorMs = anchor;
    clock.llUntimed = untimed + count;
    clock.llNextMs = end;
    DlkLogA(DLK_LOG_FRAME, "WriteAudio %I64d (%I64d %I64d) sampleCount(%d) pool_count(%d) \n", start,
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
    ResetTracker(&m_audioClock);
    return S_OK;
}
