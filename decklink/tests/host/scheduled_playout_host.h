// CScheduledPlayoutHost_t: a DeckLink host that plays out as broadcast hosts do, through
// IDeckLinkOutput or one of its older versions. It keeps frames scheduled ahead, scheduling the
// next one from every completion, and keeps its audio ahead in timestamped buffers, with display
// and stream times from its own frame and sample counts. What the test host prints and the
// benchmark counts both come from here.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "DeckLinkAPI.h"

// How far ahead the host keeps its frames and audio, and the size of its audio buffers.
struct PLAYOUT_PATTERN {
    int frames_ahead;
    // Sample frames kept buffered at the output, topped up from the audio callbacks; 0: the
    // audio is written up to two frames past the last frame scheduled, from every completion too.
    uint32_t audio_ahead;
    uint32_t audio_chunk;  // sample frames per buffer; 0: a frame's worth
};

// A few frames and a fifth of a second of audio in buffers of a frame.
const PLAYOUT_PATTERN kShallowPlayout = {10, 9600, 0};

// The host's frames. Numbered: each painted with its number as it is scheduled and its checksum
// kept, its completion checked for order, a frame object for every frame in flight. In turn: 16
// pictures filled once and used in turn, nothing done per frame but scheduling it.
enum PlayoutPictures : int { PLAYOUT_NUMBERED, PLAYOUT_IN_TURN };

const int kPlayUntilStopped = -1;

// What the host plays: `frames` frames (or kPlayUntilStopped) of mode in format, and audio of
// `channels` channels (none when 0) of 16 or 32-bit samples at 48 kHz.
struct PLAYOUT_MEDIA {
    BMDDisplayMode mode;
    BMDPixelFormat format;
    PlayoutPictures pictures;
    int frames;
    int channels;
    int bits;
};

// What the host saw, by completion result (the late frame's aside).
struct PLAYOUT_COUNTS {
    uint64_t scheduled;
    uint64_t completed;
    uint64_t late;
    uint64_t dropped;
    uint64_t flushed;
    uint64_t refused;  // ScheduleVideoFrame or ScheduleAudioSamples answered a failure
};

// True when hr succeeded; otherwise false after a line on stderr naming the call.
bool CheckedCall(HRESULT hr, const char* what);
// The references to object that others than the caller hold.
ULONG OtherRefs(IUnknown* object);
// The same, once the output's completions of flushed frames have given theirs back (they come
// on the output's own thread): waits up to 2 s for none to be left.
ULONG OtherRefsSettled(IUnknown* object);
// The checksum of a frame's bytes, as the simulated card's record has it.
uint64_t FrameSum(IDeckLinkVideoFrame* frame);

// OUTPUT: IDeckLinkOutput, IDeckLinkOutput_v11_4, _v10_11 or _v9_9.
template <class OUTPUT>
class CScheduledPlayoutHost_t : public IDeckLinkVideoOutputCallback,
                                public IDeckLinkAudioOutputCallback,
                                public IDeckLinkScreenPreviewCallback {
public:
    CScheduledPlayoutHost_t();
    ~CScheduledPlayoutHost_t();
    CScheduledPlayoutHost_t(const CScheduledPlayoutHost_t&) = delete;
    CScheduledPlayoutHost_t& operator=(const CScheduledPlayoutHost_t&) = delete;

    // The display mode's size and rate from the output, and the frames made. False when the
    // output has no such mode or a frame could not be made.
    bool Setup(OUTPUT* output, const PLAYOUT_MEDIA& media, const PLAYOUT_PATTERN& pattern);
    // Video, and audio when the media has channels, enabled; the callbacks set, the preview's
    // when asked. False after a line on stderr when a call fails.
    bool Enable(bool preview);
    void ClearCallbacks();
    // Frames scheduled up to the pattern's frames ahead (or the run's end).
    void Prefill();
    // Audio written as far as the pattern keeps it ahead.
    void TopUpAudio();
    // No frame is scheduled from the completions after this; then the output's playback stops.
    HRESULT StopPlayback(BMDTimeValue* actual_stop);

    PLAYOUT_COUNTS Counts();
    int PrerollCalls();
    // The line of what the host saw, led by `what`, then for numbered frames an "expect" line
    // with each frame's checksum, in order, and one for the late frame.
    void Print(const char* what);
    // Every frame's references came back: the host holds only its own, and the preview it keeps.
    bool FramesReturned();
    // The references to one of the host's frames that the output holds.
    ULONG HeldByOthers(IDeckLinkVideoFrame* frame);
    void ReleaseFrames();
    // The kept preview frame is still whole after the engine is gone; released then.
    bool ReleaseKeptPreview();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }
    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                                      BMDOutputFrameCompletionResult result) override;
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override;
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL preroll) override;
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame* frame) override;

    // Set by the test host before playback starts.
    bool m_bStopInCallback = false;  // the last completion stops playback from inside itself
    bool m_bLate = false;            // after numbered frame 100, one for the time of frame 50
    int m_nVideoOffset = 0;          // frames by which the video's display times follow the audio's
    int m_nReleaseAt = -1;           // the completion at which the host releases the output

    HANDLE m_hDone;     // set once the run's frames have all completed
    HANDLE m_hStopped;  // set by ScheduledPlaybackHasStopped
    OUTPUT* m_pOutput = nullptr;
    BMDTimeValue m_llDuration = 1;
    BMDTimeScale m_llScale = 25;
    BMDTimeValue m_llActualStop = -1;   // from a stop in the last completion
    BMDTimeValue m_llStreamAtEnd = -1;  // the stream time just before it
    volatile LONG m_nRef = 1;
    volatile LONG m_nStopped = 0;

private:
    bool MoreToSchedule() const;
    void ScheduleNext();
    void ScheduleLate();
    void WriteAudio();
    uint32_t AudioWanted();
    void CountCompletion(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result);

    // The frames' state; the output's video calls are made under it. The audio's is apart, so
    // that a frame's copy into the output never keeps the audio callback waiting.
    CRITICAL_SECTION m_cs;
    CRITICAL_SECTION m_csAudio;  // m_audio, m_llWritten and the audio counts
    PLAYOUT_MEDIA m_media = {};
    PLAYOUT_PATTERN m_pattern = {};
    long m_nWidth = 0;
    long m_nHeight = 0;
    bool m_bStopping = false;
    // Numbered: one for every frame ahead (at least kRing) and the last for the late frame.
    std::vector<IDeckLinkMutableVideoFrame*> m_frames;
    std::map<IDeckLinkVideoFrame*, int> m_inFlight;  // numbered frames by frame object
    std::vector<uint64_t> m_sums;                     // numbered frames' checksums
    std::vector<uint16_t> m_audio;                    // the buffer being written
    IDeckLinkVideoFrame* m_pKeptPreview = nullptr;
    uint64_t m_llLateSum = 0;
    uint64_t m_llWritten = 0;  // sample frames
    std::atomic<int> m_nScheduled{0};  // written under m_cs, read under m_csAudio too
    int m_nCompleted = 0;  // every completion, the late frame's too
    int m_nNextCompleted = 0;
    int m_nOrderErrors = 0;
    int m_results[4] = {};  // by result, the late frame's aside
    int m_nLateResult = -1;
    int m_nAfterStop = 0;
    int m_nPrerollCalls = 0;
    int m_nRenderCalls = 0;  // RenderAudioSamples outside the preroll
    int m_nVideoRefused = 0;
    int m_nAudioRefused = 0;
    int m_nAudioUntaken = 0;  // S_OK with nothing written: the queue full or stopping
    volatile LONG m_nPreviews = 0;
};
