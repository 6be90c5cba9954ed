// The host of the output engine's in-process tests: an engine on the fake card, numbered frames
// of its own (each schedule paints a new number at the start of the picture), and the three
// callbacks, which record what the engine reported, in the tests' shared order of events.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/port_send.h"
#include "decklink/engine/tests/fake_card.h"
#include "decklink/tests/test_video_frame.h"

namespace dlktest {

struct HOST_COMPLETION {
    int64_t number;  // the frame's number as it was scheduled
    BMDOutputFrameCompletionResult result;
    int64_t sequence;
};

class CPlayoutTestHost_t : public IDeckLinkVideoOutputCallback,
                           public IDeckLinkAudioOutputCallback,
                           public IDeckLinkScreenPreviewCallback {
public:
    // frames frames of 8-bit UYVY in the size of mode, an engine on card with the callbacks set.
    CPlayoutTestHost_t(CFakeCard_t& card, BMDDisplayMode mode, int frames);
    ~CPlayoutTestHost_t();

    IDeckLinkOutput* Output() const { return m_pOutput.load(); }
    CZRDevicePortSend* Engine() const { return m_pEngine.load(); }
    CTestVideoFrame_t* Frame(int index) { return m_frames[size_t(index)].get(); }
    int FrameCount() const { return int(m_frames.size()); }
    // Paints number into frame index and schedules it at the stream time of `at_frame` frames
    // of the mode (untimed when negative); the result.
    HRESULT Schedule(int index, int64_t number, int64_t at_frame);
    // count sample frames of two 16-bit channels, every sample `value`, at the stream time of
    // `at_frame` frames (untimed when negative); the result and the sample frames written.
    HRESULT ScheduleAudio(uint32_t count, int16_t value, int64_t at_frame, unsigned int* written);
    // The engine released, its threads gone: false when it did not go within timeout_ms.
    bool ReleaseEngine(DWORD timeout_ms = 5000);
    // The host's reference let go, as from inside a callback: nothing waited for.
    void LetGoOfEngine();

    std::vector<HOST_COMPLETION> Completions();
    // The completions of frames that carried number; the sequence of each stop callback.
    std::vector<HOST_COMPLETION> CompletionsOf(int64_t number);
    std::vector<int64_t> Stops();
    int Previews() const { return m_nPreviews.load(); }
    int RenderCalls(bool preroll) const { return preroll ? m_nPrerollCalls.load() : m_nRenderCalls.load(); }
    // Waits up to timeout_ms for count completions in all, or for a stop callback.
    bool WaitCompletions(size_t count, DWORD timeout_ms);
    bool WaitStops(size_t count, DWORD timeout_ms);
    // Every frame's references came back: the host holds only its own.
    bool FramesReturned();
    // The number a frame of the host's carries.
    static int64_t NumberOf(IDeckLinkVideoFrame* frame);

    // Called from the completion, audio and preview callbacks, after they were counted.
    std::function<void(IDeckLinkVideoFrame*, BMDOutputFrameCompletionResult)> m_onCompleted;
    std::function<void(BOOL)> m_onRender;
    std::function<void(IDeckLinkVideoFrame*)> m_onDraw;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }
    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                                      BMDOutputFrameCompletionResult result) override;
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override;
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL preroll) override;
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame* frame) override;

    volatile LONG m_nRef = 1;

private:
    CFakePort_t m_port;
    std::atomic<IDeckLinkOutput*> m_pOutput{nullptr};
    std::atomic<CZRDevicePortSend*> m_pEngine{nullptr};
    BMDTimeScale m_llScale = 0;
    BMDTimeValue m_llDuration = 0;
    std::vector<std::unique_ptr<CTestVideoFrame_t>> m_frames;
    std::mutex m_mutex;
    std::vector<HOST_COMPLETION> m_completions;
    std::vector<int64_t> m_stops;
    std::atomic<int> m_nPreviews{0};
    std::atomic<int> m_nPrerollCalls{0};
    std::atomic<int> m_nRenderCalls{0};
};

}  // namespace dlktest
