/*
 * Drives the output engine as a host application would, and records what it reports back. Schedule
 * and ScheduleAudio turn frame positions into stream times and pass them to the engine. The engine
 * answers through the callbacks, which add to the completion and stop lists or to atomic counters.
 * The two lists are shared with the engine's threads, so m_mutex guards them and readers get
 * copies. The Wait methods poll those copies, and release ends by waiting for the callback
 * references to come back.
 */
#include "decklink/engine/tests/playout_test_host.h"

#include <cstring>

#include "decklink/modes/display_mode_table.h"
#include "service/videostandard.h"
#include "tests/support/wait_until.h"

namespace dlktest {

// When HandOut fails, Output() and Engine() stay null, so a test has to check Output() before it
// schedules.
CPlayoutTestHost_t::CPlayoutTestHost_t(CFakeCard_t& card, BMDDisplayMode mode, int frames) : m_port(card) {
    FRAME_LAYOUT layout;
    FillFrameLayout(&layout, int(DisplayModeStandard(mode)), 8);
    // The rate's numerator serves as the time scale and its denominator as one frame's duration,
    // so frame n starts at n * m_llDuration.
    m_llScale = layout.rate_num;
    m_llDuration = layout.rate_den;
    for (int i = 0; i < frames; ++i)
        m_frames.emplace_back(new CTestVideoFrame_t(layout.width, layout.height, layout.line_bytes, bmdFormat8BitYUV));
    void* out = nullptr;
    if (CZRDevicePortSend::HandOut(&out, &m_port) != S_OK) return;
    IDeckLinkOutput* output = static_cast<IDeckLinkOutput*>(out);
    m_pOutput = output;
    m_pEngine = static_cast<CZRDevicePortSend*>(output);
    output->SetScheduledFrameCompletionCallback(this);
    output->SetAudioCallback(this);
    output->SetScreenPreviewCallback(this);
}

// Runs before the members are destroyed, so the port, the frames and the mutex still exist while
// the engine winds down.
CPlayoutTestHost_t::~CPlayoutTestHost_t() { ReleaseEngine(); }

void CPlayoutTestHost_t::LetGoOfEngine() {
    m_pEngine = nullptr;
    // The exchange hands the pointer to one caller only, so a second call, such as the
    // destructor's after a test's own, releases nothing.
    if (IDeckLinkOutput* output = m_pOutput.exchange(nullptr)) output->Release();
}

bool CPlayoutTestHost_t::ReleaseEngine(DWORD timeout_ms) {
    LetGoOfEngine();
    // The engine's threads hold the callbacks until they are gone.
    return qctest::WaitUntil([this] { return m_nRef == 1; }, timeout_ms, 2);
}

HRESULT CPlayoutTestHost_t::Schedule(int index, int64_t number, int64_t at_frame) {
    CTestVideoFrame_t* frame = Frame(index);
    // The number overwrites the first eight bytes of the picture, where NumberOf finds it at
    // completion. Scheduling a frame that is still queued would change the number of the earlier
    // schedule too.
    memcpy(frame->Line(0), &number, sizeof number);
    return Output()->ScheduleVideoFrame(frame, at_frame * m_llDuration, m_llDuration, at_frame >= 0 ? m_llScale : 0);
}

HRESULT CPlayoutTestHost_t::ScheduleAudio(uint32_t count, int16_t value, int64_t at_frame, unsigned int* written) {
    std::vector<int16_t> samples(size_t(count) * 2, value);
    const bool timed = at_frame >= 0;
    // Frame time becomes 48 kHz sample time: at 50 frames a second, frame 6 starts at sample frame
    // 6 * 48000 / 50 = 5760.
    return Output()->ScheduleAudioSamples(samples.data(), count,
                                          timed ? at_frame * m_llDuration * 48000 / m_llScale : 0, timed ? 48000 : 0,
                                          written);
}

int64_t CPlayoutTestHost_t::NumberOf(IDeckLinkVideoFrame* frame) {
    void* bytes = nullptr;
    int64_t number = -1;
    if (frame->GetBytes(&bytes) == S_OK && bytes) memcpy(&number, bytes, sizeof number);
    return number;
}

std::vector<HOST_COMPLETION> CPlayoutTestHost_t::Completions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_completions;
}

std::vector<HOST_COMPLETION> CPlayoutTestHost_t::CompletionsOf(int64_t number) {
    std::vector<HOST_COMPLETION> of;
    for (const HOST_COMPLETION& completion : Completions())
        if (completion.number == number) of.push_back(completion);
    return of;
}

std::vector<int64_t> CPlayoutTestHost_t::Stops() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

bool CPlayoutTestHost_t::WaitCompletions(size_t count, DWORD timeout_ms) {
    return qctest::WaitUntil([&] { return Completions().size() >= count; }, timeout_ms, 2);
}

bool CPlayoutTestHost_t::WaitStops(size_t count, DWORD timeout_ms) {
    return qctest::WaitUntil([&] { return Stops().size() >= count; }, timeout_ms, 2);
}

bool CPlayoutTestHost_t::FramesReturned() {
    for (const std::unique_ptr<CTestVideoFrame_t>& frame : m_frames) {
        frame->AddRef();
        // Release returns the count that is left after the AddRef above, so 1 means the host's own
        // reference alone.
        if (frame->Release() != 1) return false;
    }
    return true;
}

HRESULT STDMETHODCALLTYPE CPlayoutTestHost_t::QueryInterface(REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CPlayoutTestHost_t::ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                                                      BMDOutputFrameCompletionResult result) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The number is read before the hook runs, because the hook may schedule this same frame
        // again under a new one.
        m_completions.push_back({NumberOf(frame), result, NextSequence()});
    }
    // Called with the mutex free: a hook that reads Completions() or Stops() would otherwise lock
    // it twice on one thread.
    if (m_onCompleted) m_onCompleted(frame, result);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlayoutTestHost_t::ScheduledPlaybackHasStopped() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stops.push_back(NextSequence());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlayoutTestHost_t::RenderAudioSamples(BOOL preroll) {
    ++(preroll ? m_nPrerollCalls : m_nRenderCalls);
    if (m_onRender) m_onRender(preroll);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlayoutTestHost_t::DrawFrame(IDeckLinkVideoFrame* frame) {
    ++m_nPreviews;
    if (m_onDraw) m_onDraw(frame);
    return S_OK;
}

}  // namespace dlktest
