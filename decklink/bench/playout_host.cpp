/*
 * Plays a fixed set of pictures and a test tone through a DeckLink output and counts what becomes
 * of the frames. Prepare fills the queue to the depth the pattern asks for; after Start, each
 * completion schedules one more frame and each audio request tops up the sound, so the output's
 * callbacks drive the playout. Stop breaks that loop before it ends playback. The calls belong in
 * the order Prepare, Start, Stop, and the counters are raised with interlocked operations because
 * callbacks update them.
 */
#include "decklink/bench/playout_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const int kFrameCount = 16;  // distinct pictures, used in turn
const uint32_t kSampleRate = 48000;

// Names the failed step on stderr and returns false, so that chained calls end at the first
// failure.
bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    fprintf(stderr, "%s: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return false;
}

// Picture k: a flat colour of its own, so that every frame's checksum differs from its
// neighbours'.
void FillPicture(IDeckLinkMutableVideoFrame* frame, int k) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    uint8_t* p = static_cast<uint8_t*>(bytes);
    size_t size = size_t(frame->GetRowBytes()) * size_t(frame->GetHeight());
    // Both values stay within a byte for the 16 pictures: a runs from 32 to 212 and b from 200
    // down to 65. From k = 19 on, a would wrap.
    const uint8_t a = uint8_t(32 + 12 * k), b = uint8_t(200 - 9 * k);
    if (frame->GetPixelFormat() == bmdFormat8BitYUV) {
        const uint8_t group[4] = {128, a, b, a};  // U Y V Y
        // Covers the full row stride, padding included. One group holds two pixels here, but a
        // single pixel in the BGRA case.
        for (size_t i = 0; i + 4 <= size; i += 4) std::memcpy(p + i, group, 4);
    } else {
        const uint8_t pixel[4] = {b, a, uint8_t(255 - a), 255};  // B G R A
        for (size_t i = 0; i + 4 <= size; i += 4) std::memcpy(p + i, pixel, 4);
    }
}

}  // namespace

// The stop event is manual-reset and is not reset in this class's methods here, so an object
// serves one playout. The tone is 1 kHz, 48 samples to a period, interleaved with the right
// channel at half level: at i = 12 the pair is 8000 and 4000.
CPlayoutHost_t::CPlayoutHost_t(IDeckLinkOutput* output, const PLAYOUT_SHAPE& shape, const PLAYOUT_PATTERN& pattern)
    : m_pOutput(output),
      m_shape(shape),
      m_pattern(pattern),
      m_nNextFrame(0),
      m_nNextSample(0),
      m_bPlaying(0),
      m_hStopped(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_nScheduled(0),
      m_nCompleted(0),
      m_nLate(0),
      m_nDropped(0),
      m_nFlushed(0),
      m_nRefused(0) {
    InitializeCriticalSection(&m_csAudio);
    m_tone.resize(kSampleRate * 2);
    for (uint32_t i = 0; i < kSampleRate; ++i) {
        int16_t v = int16_t(std::lround(8000.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / kSampleRate)));
        m_tone[2 * i] = v;
        m_tone[2 * i + 1] = int16_t(v / 2);
    }
}

// The callbacks use the frames and the lock, so they must have ended before the object is
// destroyed.
CPlayoutHost_t::~CPlayoutHost_t() {
    for (IDeckLinkMutableVideoFrame* frame : m_frames) frame->Release();
    DeleteCriticalSection(&m_csAudio);
    CloseHandle(m_hStopped);
}

HRESULT STDMETHODCALLTYPE CPlayoutHost_t::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Both callback interfaces derive from IUnknown. Answering with the same base every time keeps
    // the single identity that COM expects of an object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDeckLinkVideoOutputCallback)) {
        *ppv = static_cast<IDeckLinkVideoOutputCallback*>(this);
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IDeckLinkAudioOutputCallback)) {
        *ppv = static_cast<IDeckLinkAudioOutputCallback*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

bool CPlayoutHost_t::Prepare() {
    if (!Check(m_pOutput->EnableVideoOutput(m_shape.mode, bmdVideoOutputFlagDefault), "EnableVideoOutput") ||
        !Check(m_pOutput->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2,
                                            bmdAudioOutputStreamTimestamped),
               "EnableAudioOutput") ||
        !Check(m_pOutput->SetScheduledFrameCompletionCallback(this), "SetScheduledFrameCompletionCallback") ||
        !Check(m_pOutput->SetAudioCallback(this), "SetAudioCallback"))
        return false;
    // 8-bit YUV takes two bytes a pixel and BGRA four: a width of 1920 gives rows of 3840 or 7680
    // bytes.
    int row_bytes = m_shape.format == bmdFormat8BitYUV ? m_shape.width * 2 : m_shape.width * 4;
    for (int k = 0; k < kFrameCount; ++k) {
        IDeckLinkMutableVideoFrame* frame = nullptr;
        if (!Check(m_pOutput->CreateVideoFrame(m_shape.width, m_shape.height, row_bytes, m_shape.format,
                                               bmdFrameFlagDefault, &frame),
                   "CreateVideoFrame"))
            return false;
        FillPicture(frame, k);
        // Kept at once, so that the destructor also releases the frames made before a later step
        // fails.
        m_frames.push_back(frame);
    }
    // m_bPlaying is still 0, so the queue is filled from here alone.
    for (int i = 0; i < m_pattern.frames_ahead; ++i)
        if (!ScheduleNextFrame()) return false;
    if (!Check(m_pOutput->BeginAudioPreroll(), "BeginAudioPreroll")) return false;
    // The preroll callbacks fill the audio; a host that is not called fills it itself.
    for (int i = 0; i < 100; ++i) {
        unsigned int buffered = 0;
        m_pOutput->GetBufferedAudioSampleFrameCount(&buffered);
        if (buffered >= m_pattern.audio_ahead) break;
        Sleep(10);
    }
    // Adds nothing when the callbacks have already reached audio_ahead within the wait of about
    // one second.
    TopUpAudio();
    return Check(m_pOutput->EndAudioPreroll(), "EndAudioPreroll");
}

bool CPlayoutHost_t::Start() {
    // Set before playback starts, because a completion may arrive before the call returns and must
    // already schedule its successor.
    InterlockedExchange(&m_bPlaying, 1);
    return Check(m_pOutput->StartScheduledPlayback(0, m_shape.time_scale, 1.0), "StartScheduledPlayback");
}

bool CPlayoutHost_t::Stop() {
    // Cleared first, so that the completions of frames flushed by the stop do not queue new ones.
    InterlockedExchange(&m_bPlaying, 0);
    BMDTimeValue actual = 0;
    // A stop time of 0 asks the output to stop at once rather than at a given stream time.
    bool ok = Check(m_pOutput->StopScheduledPlayback(0, &actual, m_shape.time_scale), "StopScheduledPlayback");
    if (ok && WaitForSingleObject(m_hStopped, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "ScheduledPlaybackHasStopped did not come\n");
        ok = false;
    }
    m_pOutput->SetScheduledFrameCompletionCallback(nullptr);
    m_pOutput->SetAudioCallback(nullptr);
    m_pOutput->DisableAudioOutput();
    m_pOutput->DisableVideoOutput();
    return ok;
}

// The counters are read one after another, so the figures need not agree with each other while
// playback runs.
PLAYOUT_COUNTS CPlayoutHost_t::Counts() const {
    return {uint64_t(m_nScheduled), uint64_t(m_nCompleted), uint64_t(m_nLate),
            uint64_t(m_nDropped),   uint64_t(m_nFlushed),   uint64_t(m_nRefused)};
}

// Needs the frames from Prepare. The stream time is the frame number times the duration: with 1001
// at a scale of 60000, frame 60 is due at 60060, which is 1.001 s. A refused frame does not
// advance the number, so the next call tries the same slot again. The number has no lock and
// relies on completions coming one at a time.
bool CPlayoutHost_t::ScheduleNextFrame() {
    IDeckLinkMutableVideoFrame* frame = m_frames[m_nNextFrame % m_frames.size()];
    HRESULT hr = m_pOutput->ScheduleVideoFrame(frame, BMDTimeValue(m_nNextFrame) * m_shape.frame_duration,
                                               m_shape.frame_duration, m_shape.time_scale);
    if (FAILED(hr)) {
        InterlockedIncrement64(&m_nRefused);
        return Check(hr, "ScheduleVideoFrame");
    }
    ++m_nNextFrame;
    InterlockedIncrement64(&m_nScheduled);
    return true;
}

void CPlayoutHost_t::TopUpAudio() {
    // Without a set chunk, one frame's worth of audio, rounded down: 48000 * 1001 / 60000 gives
    // 800 sample frames.
    const uint32_t chunk = m_pattern.audio_chunk ? m_pattern.audio_chunk
                                                 : uint32_t(kSampleRate * m_shape.frame_duration / m_shape.time_scale);
    // Prepare and the audio callback may both be here; the lock keeps them from sending the same
    // samples twice.
    EnterCriticalSection(&m_csAudio);
    unsigned int buffered = 0;
    while (SUCCEEDED(m_pOutput->GetBufferedAudioSampleFrameCount(&buffered)) && buffered < m_pattern.audio_ahead) {
        // The tone is one second long and a whole number of periods, so it wraps without a step.
        uint32_t offset = uint32_t(m_nNextSample % kSampleRate);
        // Cut at the end of the tone: with chunks of 1,024 the 47th starts at 47,104 and takes
        // only the 896 left.
        uint32_t count = chunk < kSampleRate - offset ? chunk : kSampleRate - offset;
        unsigned int written = 0;
        HRESULT hr = m_pOutput->ScheduleAudioSamples(&m_tone[2 * offset], count, BMDTimeValue(m_nNextSample),
                                                     kSampleRate, &written);
        if (FAILED(hr)) InterlockedIncrement64(&m_nRefused);
        // Writing nothing also ends the loop, which would otherwise spin while the buffer stays
        // below its target.
        if (FAILED(hr) || written == 0) break;
        // Advances by what was taken, so the rest of a partly accepted chunk is offered again with
        // its own time.
        m_nNextSample += written;
    }
    LeaveCriticalSection(&m_csAudio);
}

HRESULT STDMETHODCALLTYPE CPlayoutHost_t::ScheduledFrameCompleted(IDeckLinkVideoFrame*,
                                                                  BMDOutputFrameCompletionResult result) {
    // Any result other than completed, late or dropped counts as flushed.
    volatile LONG64* counter = result == bmdOutputFrameCompleted       ? &m_nCompleted
                               : result == bmdOutputFrameDisplayedLate ? &m_nLate
                               : result == bmdOutputFrameDropped       ? &m_nDropped
                                                                       : &m_nFlushed;
    InterlockedIncrement64(counter);
    // One new frame for each one finished, late and dropped ones included, holds the queue at its
    // depth.
    if (m_bPlaying) ScheduleNextFrame();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlayoutHost_t::ScheduledPlaybackHasStopped() {
    SetEvent(m_hStopped);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlayoutHost_t::RenderAudioSamples(BOOL) {
    TopUpAudio();
    return S_OK;
}
