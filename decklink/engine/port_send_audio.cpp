// The output engine's audio side: enabling audio, queueing host audio and flushing it.
#include "decklink/engine/port_send.h"

#include "decklink/engine/engine_times.h"
#include "decklink/modes/display_mode_table.h"
#include "decklink/module/dlk_log.h"

// Runs wholly under the control lock, so no start, stop or other enabling call can slip in between
// the checks and the switch to the new shape.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type,
                                                               unsigned int channels, BMDAudioOutputStreamType) {
    DlkLogA(DLK_LOG_API, "<<<< EnableAudioOutput %d %d \n", int(rate), int(channels));
    CEngineLocker_t locker(m_control);
    if (!PrepareOutput()) return E_FAIL;
    AUDIO_SHAPE shape;
    if (rate != bmdAudioSampleRate48kHz || !MakeAudioShape(type, channels, &shape)) return E_INVALIDARG;
    // The sample layout is not replaced while the core reports that it is sending.
    if (m_core.Holds(CHECK_SENDING)) return E_FAIL;
    // With video off no display mode supplies a layout, so audio alone runs on the default one.
    if (!VideoOn()) SetDefaultLayout();
    m_core.SetAudioShape(shape);
    m_core.FlushAudio(-1);
    // Set last: the write calls read this flag without the control lock, and are refused until the
    // shape is set and the old audio is gone.
    m_bAudioOn.store(true);
    DlkLogA(DLK_LOG_API, "EnableAudioOutput >>>> done \n");
    return S_OK;
}

// The flag is cleared first, so later writes get E_ACCESSDENIED. Sending stops only when video is
// off too; otherwise the output goes on and only the queued audio is dropped.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableAudioOutput() {
    DlkLogA(DLK_LOG_API, "<<<< DisableAudioOutput \n");
    m_control.Enter();
    m_bAudioOn.store(false);
    if (!VideoOn()) StopOutput();
    // What is queued is not sent any more.
    m_core.FlushAudio(-1);
    m_control.Leave();
    DlkLogA(DLK_LOG_API, "DisableAudioOutput >>>>>\n");
    return S_OK;
}

// Holds the control lock only to check the state and, if need be, start audio-only output; the
// copying and queueing run after it is released.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::WriteAudioSamplesSync(void* buffer, unsigned int count,
                                                                   unsigned int* written) {
    if (!m_bAudioOn.load()) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    m_control.Enter();
    const ENGINE_STATE state = m_core.State();
    if (state == STATE_FAILED) {
        hr = E_FAIL;
    } else if (state == STATE_IDLE && !VideoOn()) {
        // With video on, synchronous output starts with the first picture.
        if (!m_core.EnterMode(CALL_WRITE_AUDIO_SYNC) || !StartOutput(0)) hr = E_FAIL;
    }
    m_control.Leave();
    if (FAILED(hr)) return hr;
    DlkLogA(DLK_LOG_FRAME, "WriteAudioSamplesSync ");
    // The zero scale marks the samples as untimed, so WriteAudio ignores the stream time.
    return WriteAudio(false, buffer, count, 0, 0, written);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleAudioSamples(void* buffer, unsigned int count,
                                                                  BMDTimeValue stream_time, BMDTimeScale scale,
                                                                  unsigned int* written) {
    if (!m_bAudioOn.load()) return E_ACCESSDENIED;
    if (!buffer || count == 0) return E_INVALIDARG;
    if (FAILED(m_core.SchedulingAllowed())) return E_FAIL;
    DlkLogA(DLK_LOG_FRAME, "ScheduleAudioSamples ");
    return WriteAudio(true, buffer, count, stream_time, scale, written);
}

// NULL with S_OK in *hr means that the queue is full, which WriteAudio does not report as an
// error. A byte count below zero gives E_INVALIDARG, and a failed copy E_OUTOFMEMORY.
AUDIO_BUFFER* CZRDevicePortSend::FillAudioBuffer(void* samples, unsigned int count, HRESULT* hr) {
    int64_t bytes = AudioBytes(m_core.AudioShape(), count);
    *hr = bytes < 0 ? E_INVALIDARG : S_OK;
    CAudioQueue_t& audio = m_core.Audio();
    // A full queue is seen before the samples are copied; the queueing decides.
    AUDIO_BUFFER* buffer = bytes >= 0 && audio.Fits(count) ? audio.TakeFree() : nullptr;
    if (buffer && !buffer->Assign(samples, uint32_t(bytes))) {
        // The buffer already left the free ones, so it must go back or the queue would lose it.
        audio.GiveBack(buffer);
        buffer = nullptr;
        *hr = E_OUTOFMEMORY;
    }
    if (!buffer) return nullptr;
    buffer->sample_count = int32_t(count);
    buffer->samples_used = 0;
    return buffer;
}

HRESULT CZRDevicePortSend::WriteAudio(bool checked, void* samples, unsigned int count, BMDTimeValue stream_time,
                                      BMDTimeScale scale, unsigned int* written) {
    if (written) *written = 0;
    HRESULT hr = S_OK;
    AUDIO_BUFFER* buffer = FillAudioBuffer(samples, count, &hr);
    if (FAILED(hr)) return hr;
    // A scale of zero or less makes the audio untimed, for scheduled samples too. Otherwise the
    // time becomes ms: 96000 at scale 48000 is 2000.
    const bool timed = scale > 0;
    const int64_t start = timed ? HostTimeMs(stream_time, scale) : 0;
    ITEM_SPAN span = {};
    int queued = 0;
    hr = buffer ? m_core.QueueAudio(checked, timed, start, buffer, &span, &queued) : E_OUTOFMEMORY;
    // The queue owns the buffer only after S_OK; on any other result it is still ours to return.
    if (hr != S_OK && buffer) m_core.Audio().GiveBack(buffer);
    if (hr == E_FAIL) return hr;
    // A full queue takes nothing, as a host expects: S_OK with 0 sample frames written; a stop
    // under way drops the audio.
    if (hr == E_OUTOFMEMORY) DlkLogA(DLK_LOG_STEP, "WriteAudio: audio pool fulled \n");
    if (hr != S_OK) return S_OK;
    DlkLogA(DLK_LOG_FRAME, "WriteAudio %I64d (%I64d %I64d) sampleCount(%d) pool_count(%d) \n", span.start_ms,
            stream_time, scale, int(count), queued);
    // The buffer was queued whole, so the count is never partial.
    if (written) *written = count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetBufferedAudioSampleFrameCount(unsigned int* count) {
    if (count) *count = m_core.Audio().Buffered();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::FlushBufferedAudioSamples() {
    DlkLogA(DLK_LOG_FRAME, "FlushBufferedAudioSamples \n");
    // While playback runs, untimed audio written after the flush plays from the next block on,
    // not from the start of the stream.
    const bool playing = m_core.Holds(CHECK_PLAYING_SCHEDULED);
    // If the sent time is 1000 ms and a frame lasts 40 ms, the flush is given 1040; when scheduled
    // playback is not running it is given -1, as when audio is enabled or disabled.
    m_core.FlushAudio(playing ? m_scheduled.SentMs() + FrameMs(m_core.Layout()) : -1);
    return S_OK;
}
