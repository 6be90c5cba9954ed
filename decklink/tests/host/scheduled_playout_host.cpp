/*
 * Plays a run of frames and audio into a DeckLink output and counts what comes back. Setup makes
 * the frames, Enable hands this object to the output as its callbacks, and Prefill queues the
 * first frames; from then on a completion schedules the next frame, and more audio where the
 * pattern has no fixed audio lead. Times come from the counters m_nScheduled and m_llWritten, not
 * from a clock. The frames' state is under m_cs and the audio's under m_csAudio; where both are
 * held, m_cs is taken first.
 */
#include "decklink/tests/host/scheduled_playout_host.h"

#include <cstdio>
#include <cstring>

#include "common/frame_checksum.h"
#include "decklink/tests/host/playout_signal.h"
#include "tests/support/wait_until.h"

namespace {

// A numbered frame is repainted when its object's turn comes again, so the ring must not be
// shorter than the frames in flight. With 10 frames ahead it has 24 objects, and frame 24 takes
// the one frame 0 had.
const int kRing = 24;      // numbered frame objects, at least
const int kPictures = 16;  // pictures used in turn
// Apart from the real indexes, which start at 0, and from the -1 that CountCompletion uses for a
// frame it does not find.
const int kLateIndex = -2;
const uint32_t kSampleRate = 48000;

// The display mode of output's list that is mode (NULL when it has none); the older output
// interfaces have no GetDisplayMode.
template <class OUTPUT>
IDeckLinkDisplayMode* FindDisplayMode(OUTPUT* output, BMDDisplayMode mode) {
    IDeckLinkDisplayModeIterator* modes = nullptr;
    if (output->GetDisplayModeIterator(&modes) != S_OK) return nullptr;
    IDeckLinkDisplayMode* display = nullptr;
    // A match leaves the loop with its reference still held, for the caller to release. The others
    // are released here, and the pointer reset so that the end of the list gives NULL and not a
    // released mode.
    while (modes->Next(&display) == S_OK && display->GetDisplayMode() != mode) {
        display->Release();
        display = nullptr;
    }
    modes->Release();
    return display;
}

// A numbered frame: mid grey with the frame's number in its first line.
void PaintNumber(IDeckLinkMutableVideoFrame* frame, int index) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    uint8_t* p = static_cast<uint8_t*>(bytes);
    for (int i = 0; i < 256; ++i) p[i] = uint8_t((index * 31 + i * 7) & 0xFF);
    // The pattern alone repeats every 256 frames, as 31 * 256 is a multiple of 256: frames 0 and
    // 256 would look the same. The whole index over the first bytes keeps them apart.
    memcpy(p, &index, sizeof index);
}

// Picture k of those used in turn: a flat colour of its own, so that every frame's checksum
// differs from its neighbours'.
void FillPicture(IDeckLinkMutableVideoFrame* frame, int k) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    uint8_t* p = static_cast<uint8_t*>(bytes);
    size_t size = size_t(frame->GetRowBytes()) * size_t(frame->GetHeight());
    // Both stay within a byte for k from 0 to 15: a runs from 32 up to 212, b from 200 down to 65.
    const uint8_t a = uint8_t(32 + 12 * k), b = uint8_t(200 - 9 * k);
    if (frame->GetPixelFormat() == bmdFormat8BitYUV) {
        const uint8_t group[4] = {128, a, b, a};  // U Y V Y
        for (size_t i = 0; i + 4 <= size; i += 4) memcpy(p + i, group, 4);
    } else {
        const uint8_t pixel[4] = {b, a, uint8_t(255 - a), 255};  // B G R A
        for (size_t i = 0; i + 4 <= size; i += 4) memcpy(p + i, pixel, 4);
    }
}

}  // namespace

bool CheckedCall(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    fprintf(stderr, "%s: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return false;
}

ULONG OtherRefs(IUnknown* object) {
    // Release returns the count that is left, one of which is the caller's own. With three
    // references held, AddRef makes four, Release answers 3 and the result is 2.
    object->AddRef();
    return object->Release() - 1;
}

ULONG OtherRefsSettled(IUnknown* object) {
    // The unsigned difference stays right when the tick count wraps. The count is read once more
    // after the loop, so a result other than 0 means that references were still out when the time
    // ran down.
    for (DWORD start = GetTickCount(); OtherRefs(object) != 0 && GetTickCount() - start < 2000;) Sleep(5);
    return OtherRefs(object);
}

uint64_t FrameSum(IDeckLinkVideoFrame* frame) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    return FrameChecksum(bytes, size_t(frame->GetRowBytes()) * size_t(frame->GetHeight()));
}

// Both events are manual-reset, so a wait that begins after the event was set returns at once, as
// does a second wait.
template <class OUTPUT>
CScheduledPlayoutHost_t<OUTPUT>::CScheduledPlayoutHost_t()
    : m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_hStopped(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_cs);
    InitializeCriticalSection(&m_csAudio);
}

template <class OUTPUT>
CScheduledPlayoutHost_t<OUTPUT>::~CScheduledPlayoutHost_t() {
    // An output that still holds the callbacks, or a callback still under way, would call a host
    // that is gone: the owner clears them (or releases the output) first, and the last call's
    // reference is waited for here.
    qctest::WaitUntil([this] { return m_nRef == 1; }, 5000);
    // The frames go after the wait, since a callback still running could take its next frame from
    // m_frames. Release on this object never deletes it; its count only shows whether others still
    // hold it.
    ReleaseFrames();
    DeleteCriticalSection(&m_csAudio);
    DeleteCriticalSection(&m_cs);
    CloseHandle(m_hDone);
    CloseHandle(m_hStopped);
}

template <class OUTPUT>
bool CScheduledPlayoutHost_t<OUTPUT>::Setup(OUTPUT* output, const PLAYOUT_MEDIA& media,
                                            const PLAYOUT_PATTERN& pattern) {
    m_pOutput = output;
    m_media = media;
    m_pattern = pattern;
    // Numbered: one more for the late frame.
    m_frames.assign(media.pictures == PLAYOUT_IN_TURN          ? size_t(kPictures)
                    : size_t(pattern.frames_ahead > kRing ? pattern.frames_ahead : kRing) + 1,
                    nullptr);
    IDeckLinkDisplayMode* display = FindDisplayMode(output, media.mode);
    if (!display) {
        fprintf(stderr, "no display mode 0x%08X\n", static_cast<unsigned>(media.mode));
        return false;
    }
    // Duration over scale is the length of a frame in seconds, and frame n is due at n * duration.
    // At 1000 over 25000, frame 25 is due at one second.
    display->GetFrameRate(&m_llDuration, &m_llScale);
    m_nWidth = display->GetWidth();
    m_nHeight = display->GetHeight();
    display->Release();
    // Formats other than 8-bit YUV are taken as four bytes a pixel: a width of 1920 gives rows of
    // 3840 or 7680 bytes.
    const long row_bytes = media.format == bmdFormat8BitYUV ? m_nWidth * 2 : m_nWidth * 4;
    for (size_t k = 0; k < m_frames.size(); ++k) {
        // A reference to the slot, so frames made before a later failure are in m_frames for
        // ReleaseFrames; slots not reached stay NULL.
        IDeckLinkMutableVideoFrame*& frame = m_frames[k];
        if (!CheckedCall(output->CreateVideoFrame(m_nWidth, m_nHeight, row_bytes, media.format, bmdFrameFlagDefault,
                                                  &frame),
                         "CreateVideoFrame"))
            return false;
        if (media.pictures == PLAYOUT_IN_TURN) {
            FillPicture(frame, int(k));
        } else {
            // The grey is laid down once. PaintNumber later rewrites just the first 256 bytes.
            void* bytes = nullptr;
            frame->GetBytes(&bytes);
            memset(bytes, 0x60, size_t(row_bytes) * size_t(m_nHeight));
        }
    }
    return true;
}

template <class OUTPUT>
bool CScheduledPlayoutHost_t<OUTPUT>::Enable(bool preview) {
    const bool audio = m_media.channels != 0;
    // Whatever is not 32 plays as 16-bit; WriteAudio sizes its samples by the same test.
    const BMDAudioSampleType type = m_media.bits == 32 ? bmdAudioSampleType32bitInteger : bmdAudioSampleType16bitInteger;
    if (!CheckedCall(m_pOutput->EnableVideoOutput(m_media.mode, bmdVideoOutputFlagDefault), "EnableVideoOutput"))
        return false;
    if (audio && !CheckedCall(m_pOutput->EnableAudioOutput(bmdAudioSampleRate48kHz, type, unsigned(m_media.channels),
                                                           bmdAudioOutputStreamTimestamped),
                              "EnableAudioOutput"))
        return false;
    // The chain stops at the first failure and undoes nothing: the outputs stay enabled and
    // callbacks already set stay set until ClearCallbacks.
    return CheckedCall(m_pOutput->SetScheduledFrameCompletionCallback(this), "SetScheduledFrameCompletionCallback") &&
           (!audio || CheckedCall(m_pOutput->SetAudioCallback(this), "SetAudioCallback")) &&
           (!preview || CheckedCall(m_pOutput->SetScreenPreviewCallback(this), "SetScreenPreviewCallback"));
}

template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::ClearCallbacks() {
    if (!m_pOutput) return;  // never set up: it gave the output nothing
    m_pOutput->SetScheduledFrameCompletionCallback(nullptr);
    m_pOutput->SetAudioCallback(nullptr);
    m_pOutput->SetScreenPreviewCallback(nullptr);
}

template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::Prefill() {
    // m_nScheduled counts from the start of the run, so a second call adds only what is missing. A
    // run of 4 frames with 10 ahead stops at 4.
    EnterCriticalSection(&m_cs);
    while (m_nScheduled < m_pattern.frames_ahead && MoreToSchedule()) ScheduleNext();
    LeaveCriticalSection(&m_cs);
}

template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::TopUpAudio() {
    EnterCriticalSection(&m_csAudio);
    WriteAudio();
    LeaveCriticalSection(&m_csAudio);
}

template <class OUTPUT>
HRESULT CScheduledPlayoutHost_t<OUTPUT>::StopPlayback(BMDTimeValue* actual_stop) {
    // Under the lock, a completion that is scheduling finishes first and later ones see the flag.
    // The lock is dropped before the stop, which may wait for completions that need it.
    EnterCriticalSection(&m_cs);
    m_bStopping = true;
    LeaveCriticalSection(&m_cs);
    return m_pOutput->StopScheduledPlayback(0, actual_stop, m_llScale);
}

template <class OUTPUT>
PLAYOUT_COUNTS CScheduledPlayoutHost_t<OUTPUT>::Counts() {
    EnterCriticalSection(&m_cs);
    EnterCriticalSection(&m_csAudio);
    // m_nScheduled includes the frames the output refused, so they are taken off: 12 offered with
    // 2 refused gives 10. Audio answered with S_OK but not taken is left out of refused here,
    // while Print adds it.
    PLAYOUT_COUNTS counts = {uint64_t(m_nScheduled - m_nVideoRefused),
                             uint64_t(m_results[bmdOutputFrameCompleted]),
                             uint64_t(m_results[bmdOutputFrameDisplayedLate]),
                             uint64_t(m_results[bmdOutputFrameDropped]),
                             uint64_t(m_results[bmdOutputFrameFlushed]),
                             uint64_t(m_nVideoRefused + m_nAudioRefused)};
    LeaveCriticalSection(&m_csAudio);
    LeaveCriticalSection(&m_cs);
    return counts;
}

template <class OUTPUT>
int CScheduledPlayoutHost_t<OUTPUT>::PrerollCalls() {
    EnterCriticalSection(&m_csAudio);
    int calls = m_nPrerollCalls;
    LeaveCriticalSection(&m_csAudio);
    return calls;
}

template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::Print(const char* what) {
    EnterCriticalSection(&m_cs);
    EnterCriticalSection(&m_csAudio);
    // A frame the output refused is a frame out of order; audio it did not take, refused.
    printf("%s frames=%d completed=%d order_errors=%d results=%d/%d/%d/%d late_result=%d stopped=%ld "
           "after_stop=%d previews=%ld preroll_calls=%d audio_refused=%d render_calls=%d\n",
           what, m_media.frames, m_nCompleted, m_nOrderErrors + m_nVideoRefused, m_results[0], m_results[1],
           m_results[2], m_results[3], m_nLateResult, m_nStopped, m_nAfterStop, m_nPreviews, m_nPrerollCalls,
           m_nAudioRefused + m_nAudioUntaken, m_nRenderCalls);
    for (size_t i = 0; i < m_sums.size(); ++i)
        printf("expect %zu %016llx\n", i, static_cast<unsigned long long>(m_sums[i]));
    // The sum is still 0 when the run never reached frame 100.
    if (m_bLate) printf("expect late %016llx\n", static_cast<unsigned long long>(m_llLateSum));
    LeaveCriticalSection(&m_csAudio);
    LeaveCriticalSection(&m_cs);
}

template <class OUTPUT>
bool CScheduledPlayoutHost_t<OUTPUT>::FramesReturned() {
    // Each slot must hold a frame, so this is asked after a Setup that succeeded and before
    // ReleaseFrames.
    bool all = true;
    for (IDeckLinkMutableVideoFrame* frame : m_frames) all = all && HeldByOthers(frame) == 0;
    return all;
}

// With one reference each for the host, the kept preview and the output, OtherRefs gives 2 and the
// result is 1.
template <class OUTPUT>
ULONG CScheduledPlayoutHost_t<OUTPUT>::HeldByOthers(IDeckLinkVideoFrame* frame) {
    // A kept preview may be one of the host's own frames: one that went to the card as it was.
    return OtherRefs(frame) - (frame == m_pKeptPreview ? 1 : 0);
}

// The slots are set to NULL, so the destructor's call after an earlier one releases nothing twice.
template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::ReleaseFrames() {
    for (IDeckLinkMutableVideoFrame*& frame : m_frames) {
        if (frame) frame->Release();
        frame = nullptr;
    }
}

// False also when no preview was ever kept. The checksum reads the frame's bytes from end to end,
// so its memory must still be there. The destructor does not release this frame; the owner does it
// here.
template <class OUTPUT>
bool CScheduledPlayoutHost_t<OUTPUT>::ReleaseKeptPreview() {
    if (!m_pKeptPreview) return false;
    void* bytes = nullptr;
    bool whole = m_pKeptPreview->GetBytes(&bytes) == S_OK && bytes &&
                 FrameChecksum(bytes, size_t(m_pKeptPreview->GetRowBytes()) * size_t(m_pKeptPreview->GetHeight())) != 0;
    m_pKeptPreview->Release();
    m_pKeptPreview = nullptr;
    return whole;
}

template <class OUTPUT>
HRESULT STDMETHODCALLTYPE CScheduledPlayoutHost_t<OUTPUT>::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each of the three bases brings an IUnknown of its own. IUnknown is answered from the same
    // base each time, as COM identity requires, and the casts give each interface its own pointer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDeckLinkVideoOutputCallback))
        *ppv = static_cast<IDeckLinkVideoOutputCallback*>(this);
    else if (IsEqualIID(riid, IID_IDeckLinkAudioOutputCallback))
        *ppv = static_cast<IDeckLinkAudioOutputCallback*>(this);
    else if (IsEqualIID(riid, IID_IDeckLinkScreenPreviewCallback))
        *ppv = static_cast<IDeckLinkScreenPreviewCallback*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

template <class OUTPUT>
HRESULT STDMETHODCALLTYPE CScheduledPlayoutHost_t<OUTPUT>::ScheduledFrameCompleted(
    IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result) {
    bool stop = false;
    bool release = false;
    EnterCriticalSection(&m_cs);
    // Counting comes first because ScheduleNext may reuse this very object. With 30 frames ahead
    // the ring is 30 long, and the completion of frame 0 schedules frame 30 in the same object:
    // its old m_inFlight entry must be gone before the new one is written.
    CountCompletion(frame, result);
    if (MoreToSchedule()) ScheduleNext();
    // m_nCompleted grows by one per completion, so the equality holds once and the output is
    // released once.
    if (m_nReleaseAt >= 0 && m_nCompleted == m_nReleaseAt) release = true;
    // The late frame completes too: a run of 300 frames with it ends at completion 301.
    if (m_media.frames != kPlayUntilStopped && m_nCompleted == m_media.frames + (m_bLate ? 1 : 0)) {
        stop = m_bStopInCallback;
        if (!stop) SetEvent(m_hDone);
    }
    LeaveCriticalSection(&m_cs);
    // Without a fixed lead the audio's target follows m_nScheduled, which may just have grown. It
    // is written after m_cs is left, so a slow audio call does not hold up the frames.
    if (m_pattern.audio_ahead == 0) TopUpAudio();
    // Calls that may wait for the engine's threads are made without the host's own lock.
    if (stop) {
        m_pOutput->GetScheduledStreamTime(m_llScale, &m_llStreamAtEnd, nullptr);
        m_pOutput->StopScheduledPlayback(0, &m_llActualStop, m_llScale);
        // Set after the stop, so that a thread woken by it finds m_llStreamAtEnd and
        // m_llActualStop written.
        SetEvent(m_hDone);
    }
    if (release) {
        // Setup took no reference, so this gives up the owner's. m_pOutput keeps its value, and
        // the owner must not release it again.
        m_pOutput->Release();
        SetEvent(m_hDone);
    }
    return S_OK;
}

template <class OUTPUT>
HRESULT STDMETHODCALLTYPE CScheduledPlayoutHost_t<OUTPUT>::ScheduledPlaybackHasStopped() {
    InterlockedIncrement(&m_nStopped);
    SetEvent(m_hStopped);
    return S_OK;
}

template <class OUTPUT>
HRESULT STDMETHODCALLTYPE CScheduledPlayoutHost_t<OUTPUT>::RenderAudioSamples(BOOL preroll) {
    EnterCriticalSection(&m_csAudio);
    ++(preroll ? m_nPrerollCalls : m_nRenderCalls);
    WriteAudio();
    LeaveCriticalSection(&m_csAudio);
    return S_OK;
}

template <class OUTPUT>
HRESULT STDMETHODCALLTYPE CScheduledPlayoutHost_t<OUTPUT>::DrawFrame(IDeckLinkVideoFrame* frame) {
    if (frame->GetWidth() == m_nWidth) InterlockedIncrement(&m_nPreviews);
    // The first preview frame is kept to the end, as a host may do.
    if (!m_pKeptPreview) {
        // The reference keeps the frame alive past this call; ReleaseKeptPreview gives it back.
        frame->AddRef();
        m_pKeptPreview = frame;
    }
    return S_OK;
}

template <class OUTPUT>
bool CScheduledPlayoutHost_t<OUTPUT>::MoreToSchedule() const {
    return !m_bStopping && (m_media.frames == kPlayUntilStopped || m_nScheduled < m_media.frames);
}

// The completion's result counted; a numbered frame's checked for order.
template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::CountCompletion(IDeckLinkVideoFrame* frame,
                                                      BMDOutputFrameCompletionResult result) {
    if (m_nStopped) ++m_nAfterStop;
    ++m_nCompleted;
    if (m_media.pictures == PLAYOUT_NUMBERED) {
        auto it = m_inFlight.find(frame);
        int index = it == m_inFlight.end() ? -1 : it->second;
        if (it != m_inFlight.end()) m_inFlight.erase(it);
        // Returns before the order check and the results, so the late frame disturbs neither.
        if (index == kLateIndex) {
            m_nLateResult = int(result);
            return;
        }
        // The expectation moves on from the frame that came, so a gap costs one error: with 5
        // expected, the completions 6, 7, 8 count one.
        if (index != m_nNextCompleted) ++m_nOrderErrors;
        m_nNextCompleted = index + 1;
    }
    // m_results has four entries and flushed is the last; a higher result would write past them.
    if (result <= bmdOutputFrameFlushed) ++m_results[result];
}

template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::ScheduleNext() {
    // The number is used up even when the output refuses the frame, so the frames after it keep
    // their times. The caller holds m_cs.
    int index = m_nScheduled++;
    IDeckLinkMutableVideoFrame* frame = nullptr;
    if (m_media.pictures == PLAYOUT_NUMBERED) {
        // The last object is kept out of the turn for ScheduleLate: of 25 objects, 24 are used
        // here.
        frame = m_frames[size_t(index) % (m_frames.size() - 1)];
        PaintNumber(frame, index);
        m_sums.push_back(FrameSum(frame));
        m_inFlight[frame] = index;
    } else {
        frame = m_frames[size_t(index) % m_frames.size()];
    }
    // With an offset of 2, frame 10 at 1000 over 25000 is due at 12000, or 0.48 s.
    if (!CheckedCall(m_pOutput->ScheduleVideoFrame(frame, (index + m_nVideoOffset) * m_llDuration, m_llDuration,
                                                   m_llScale),
                     "ScheduleVideoFrame"))
        ++m_nVideoRefused;
    if (m_bLate && index == 100) ScheduleLate();
}

// Scheduled after frame 100 for the time of frame 50: late, never to be sent.
template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::ScheduleLate() {
    IDeckLinkMutableVideoFrame* late = m_frames.back();
    PaintNumber(late, 1000000);
    m_llLateSum = FrameSum(late);
    m_inFlight[late] = kLateIndex;
    // The answer is not counted; what became of the frame shows in m_nLateResult when it
    // completes.
    m_pOutput->ScheduleVideoFrame(late, 50 * m_llDuration, m_llDuration, m_llScale);
}

// The sample frames to write in the next buffer; 0 when the audio is far enough ahead.
template <class OUTPUT>
uint32_t CScheduledPlayoutHost_t<OUTPUT>::AudioWanted() {
    // 1000 over 25000 gives 1920 sample frames; 1001 over 30000 gives 1601, rounded down from
    // 1601.6.
    const uint32_t chunk = m_pattern.audio_chunk ? m_pattern.audio_chunk
                                                 : uint32_t(kSampleRate * m_llDuration / m_llScale);
    if (m_pattern.audio_ahead) {
        unsigned int buffered = 0;
        // A failed query counts as far enough ahead, which ends WriteAudio's loop. A whole chunk
        // is written even when little is missing, so the buffer can pass audio_ahead by almost a
        // chunk.
        bool short_of = SUCCEEDED(m_pOutput->GetBufferedAudioSampleFrameCount(&buffered)) &&
                        buffered < m_pattern.audio_ahead;
        return short_of ? chunk : 0;
    }
    int frames = m_nScheduled + 2;
    if (m_media.frames != kPlayUntilStopped && frames > m_media.frames + 2) frames = m_media.frames + 2;
    // Reckoned from the total of frames, so the rounding does not add up over the run. With 10
    // frames scheduled at 25 a second the target is 12 * 1920 = 23040; in chunks of 5000 that is
    // four full buffers and one of 3040.
    uint64_t target = uint64_t(frames) * kSampleRate * uint64_t(m_llDuration) / uint64_t(m_llScale);
    uint64_t left = target > m_llWritten ? target - m_llWritten : 0;
    return left < chunk ? uint32_t(left) : chunk;
}

// Buffers of the host's signal until the audio is far enough ahead or the output does not take
// one; 32-bit samples carry the signal in their upper half.
template <class OUTPUT>
void CScheduledPlayoutHost_t<OUTPUT>::WriteAudio() {
    const size_t words = m_media.bits == 32 ? 2 : 1;
    const size_t channels = size_t(m_media.channels);
    for (uint32_t count = AudioWanted(); count; count = AudioWanted()) {
        // Samples are interleaved by channel. A 32-bit sample is two words with the signal in the
        // second, the upper half in little-endian order: a signal of 0x0008 becomes 0x00085A5A.
        m_audio.assign(count * channels * words, 0x5A5A);
        for (uint32_t i = 0; i < count; ++i)
            for (size_t c = 0; c < channels; ++c)
                m_audio[(i * channels + c) * words + words - 1] = uint16_t(PlayoutSample(m_llWritten + i, int(c)));
        unsigned int written = 0;
        HRESULT hr = m_pOutput->ScheduleAudioSamples(m_audio.data(), count, BMDTimeValue(m_llWritten), kSampleRate,
                                                     &written);
        if (FAILED(hr)) ++m_nAudioRefused;
        if (SUCCEEDED(hr) && written == 0) ++m_nAudioUntaken;
        // Nothing was taken, so AudioWanted could ask for the same again without end. The next
        // callback or completion tries again.
        if (FAILED(hr) || written == 0) return;
        // Only what was taken counts. If 1200 of 1920 are taken, the next buffer starts 1200
        // further on, and as the signal depends on the sample's number alone, it carries on
        // without a gap.
        m_llWritten += written;
    }
}

// The members are defined here and not in the header, so an output version must be listed to link
// elsewhere.
template class CScheduledPlayoutHost_t<IDeckLinkOutput>;
template class CScheduledPlayoutHost_t<IDeckLinkOutput_v11_4>;
template class CScheduledPlayoutHost_t<IDeckLinkOutput_v10_11>;
template class CScheduledPlayoutHost_t<IDeckLinkOutput_v9_9>;
