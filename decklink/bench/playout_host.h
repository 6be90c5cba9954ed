// CPlayoutHost_t: a DeckLink host that plays out as broadcast hosts do. It keeps a queue of
// frames some frames deep, scheduling the next one from every completion, and keeps audio ahead,
// topping it up in timestamped buffers from every audio callback (preroll included), with
// display and stream times from its own frame and sample counts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "DeckLinkAPI.h"

struct PLAYOUT_SHAPE {
    BMDDisplayMode mode;
    int width;
    int height;
    BMDTimeValue frame_duration;  // in time_scale units
    BMDTimeScale time_scale;
    BMDPixelFormat format;        // of the host's frames: 8-bit YUV or BGRA
};

// How far ahead the host keeps its frames and audio, and the size of its audio buffers.
struct PLAYOUT_PATTERN {
    int frames_ahead;
    uint32_t audio_ahead;  // sample frames kept buffered
    uint32_t audio_chunk;  // sample frames per buffer; 0: a frame's worth
};

// A few frames and a fifth of a second of audio in buffers of a frame.
const PLAYOUT_PATTERN kShallowPlayout = {10, 9600, 0};

// What the host saw, by completion result.
struct PLAYOUT_COUNTS {
    uint64_t scheduled;
    uint64_t completed;
    uint64_t late;
    uint64_t dropped;
    uint64_t flushed;
    uint64_t refused;  // ScheduleVideoFrame or ScheduleAudioSamples answered a failure
};

class CPlayoutHost_t : public IDeckLinkVideoOutputCallback, public IDeckLinkAudioOutputCallback {
public:
    CPlayoutHost_t(IDeckLinkOutput* output, const PLAYOUT_SHAPE& shape, const PLAYOUT_PATTERN& pattern);
    ~CPlayoutHost_t();
    CPlayoutHost_t(const CPlayoutHost_t&) = delete;
    CPlayoutHost_t& operator=(const CPlayoutHost_t&) = delete;

    // Enables video and two-channel 16-bit audio, makes the frames, queues the first ones and
    // the preroll audio. False (with a line on stderr) when any step fails.
    bool Prepare();
    bool Start();
    // Stops playback and waits for ScheduledPlaybackHasStopped; disables the outputs.
    bool Stop();
    PLAYOUT_COUNTS Counts() const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                                      BMDOutputFrameCompletionResult result) override;
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override;
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL preroll) override;

private:
    bool ScheduleNextFrame();
    void TopUpAudio();

    IDeckLinkOutput* m_pOutput;
    PLAYOUT_SHAPE m_shape;
    PLAYOUT_PATTERN m_pattern;
    std::vector<IDeckLinkMutableVideoFrame*> m_frames;  // distinct pictures, used in turn
    std::vector<int16_t> m_tone;                         // one second of interleaved stereo
    uint64_t m_nNextFrame;         // written by Prepare, then by the completion callback
    CRITICAL_SECTION m_csAudio;    // preroll and audio callbacks may overlap at the start
    uint64_t m_nNextSample;
    volatile LONG m_bPlaying;
    HANDLE m_hStopped;
    volatile LONG64 m_nScheduled, m_nCompleted, m_nLate, m_nDropped, m_nFlushed, m_nRefused;
};
