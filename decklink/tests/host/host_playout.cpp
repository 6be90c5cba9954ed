#include "decklink/tests/host/host_playout.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "DeckLinkAPI.h"
#include "common/frame_checksum.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/tests/host/host_counts.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/host_older.h"
#include "decklink/tests/host/playout_signal.h"
#include "decklink/tests/test_video_frame.h"
#include "tests/support/wait_until.h"

namespace {

const int kRing = 24;      // frame objects the host reuses, at least
const int kAhead = 12;     // frames scheduled ahead of the card, as a host prerolls half a second
const int kChunk = 2000;   // sample frames per audio buffer, not a frame's worth on purpose
const int kLateIndex = -2;
// About a second at 25p through each older output, queued whole: each frame object once, as
// the host tells its completions apart by the frame.
const int kOlderFrames = kRing;

BMDDisplayMode ModeOf(const char* text) {
    return BMDDisplayMode((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                          (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}

// The display mode of output's list that is mode (NULL when it has none); the older output
// interfaces have no GetDisplayMode.
template <class OUTPUT>
IDeckLinkDisplayMode* FindDisplayMode(OUTPUT* output, BMDDisplayMode mode) {
    IDeckLinkDisplayModeIterator* modes = nullptr;
    if (output->GetDisplayModeIterator(&modes) != S_OK) return nullptr;
    IDeckLinkDisplayMode* display = nullptr;
    while (modes->Next(&display) == S_OK && display->GetDisplayMode() != mode) {
        display->Release();
        display = nullptr;
    }
    modes->Release();
    return display;
}

ULONG OtherRefs(IUnknown* object) {
    object->AddRef();
    return object->Release() - 1;
}

// A host picture: mid grey with the frame's number in its first line.
void PaintFrame(IDeckLinkMutableVideoFrame* frame, int index) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    uint8_t* p = static_cast<uint8_t*>(bytes);
    for (int i = 0; i < 256; ++i) p[i] = uint8_t((index * 31 + i * 7) & 0xFF);
    memcpy(p, &index, sizeof index);
}

uint64_t FrameSum(IDeckLinkMutableVideoFrame* frame) {
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    return FrameChecksum(bytes, size_t(frame->GetRowBytes()) * size_t(frame->GetHeight()));
}

// A host's playout through OUTPUT, IDeckLinkOutput or one of its older versions.
template <class OUTPUT>
class CPlayoutHost_t : public IDeckLinkVideoOutputCallback,
                     public IDeckLinkAudioOutputCallback,
                     public IDeckLinkScreenPreviewCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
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
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }

    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                                      BMDOutputFrameCompletionResult result) override {
        bool stop = false;
        bool release = false;
        EnterCriticalSection(&m_cs);
        if (m_nStopped) ++m_nAfterStop;
        auto it = m_inFlight.find(frame);
        int index = it == m_inFlight.end() ? -1 : it->second;
        if (it != m_inFlight.end()) m_inFlight.erase(it);
        if (index == kLateIndex) {
            m_nLateResult = int(result);
        } else {
            if (index != m_nNextCompleted) ++m_nOrderErrors;
            m_nNextCompleted = index + 1;
            if (result <= bmdOutputFrameFlushed) ++m_results[result];
        }
        ++m_nCompleted;
        if (m_nScheduled < m_nFrames) ScheduleNext();
        TopUpAudio();
        if (m_nReleaseAt >= 0 && m_nCompleted == m_nReleaseAt) release = true;
        if (m_nCompleted == m_nFrames + (m_bLate ? 1 : 0)) {
            stop = m_bStopInCallback;
            if (!stop) SetEvent(m_hDone);
        }
        LeaveCriticalSection(&m_cs);
        // Calls that may wait for the engine's threads are made without the host's own lock.
        if (stop) {
            m_pOutput->GetScheduledStreamTime(m_llScale, &m_llStreamAtEnd, nullptr);
            m_pOutput->StopScheduledPlayback(0, &m_llActualStop, m_llScale);
            SetEvent(m_hDone);
        }
        if (release) {
            m_pOutput->Release();
            SetEvent(m_hDone);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override {
        InterlockedIncrement(&m_nStopped);
        SetEvent(m_hStopped);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL preroll) override {
        EnterCriticalSection(&m_cs);
        ++(preroll ? m_nPrerollCalls : m_nRenderCalls);
        TopUpAudio();
        LeaveCriticalSection(&m_cs);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame* frame) override {
        if (frame->GetWidth() == m_nWidth) InterlockedIncrement(&m_nPreviews);
        // The first preview frame is kept to the end, as a host may do.
        if (!m_pKeptPreview) {
            frame->AddRef();
            m_pKeptPreview = frame;
        }
        return S_OK;
    }

    // ahead: the frames the host keeps scheduled, for which it holds as many frame objects.
    bool Setup(OUTPUT* output, BMDDisplayMode mode, int channels, int bits, int frames, int ahead = kAhead) {
        m_pOutput = output;
        // One more for the late frame.
        m_ring.assign(size_t(ahead > kRing ? ahead : kRing) + 1, nullptr);
        m_nChannels = channels;
        m_nBits = bits;
        m_nFrames = frames;
        IDeckLinkDisplayMode* display = FindDisplayMode(output, mode);
        if (!display) return false;
        display->GetFrameRate(&m_llDuration, &m_llScale);
        m_nWidth = display->GetWidth();
        m_nHeight = display->GetHeight();
        display->Release();
        for (IDeckLinkMutableVideoFrame*& frame : m_ring) {
            if (output->CreateVideoFrame(m_nWidth, m_nHeight, m_nWidth * 2, bmdFormat8BitYUV, 0, &frame) != S_OK)
                return false;
            void* bytes = nullptr;
            frame->GetBytes(&bytes);
            memset(bytes, 0x60, size_t(m_nWidth) * 2 * size_t(m_nHeight));
        }
        return true;
    }

    // Frames up to `count` are scheduled, with the audio they need unless the preroll
    // callbacks are to write it.
    void Prefill(int count, bool audio) {
        EnterCriticalSection(&m_cs);
        while (m_nScheduled < count && m_nScheduled < m_nFrames) ScheduleNext();
        if (audio) TopUpAudio();
        LeaveCriticalSection(&m_cs);
    }
    int PrerollCalls() {
        EnterCriticalSection(&m_cs);
        int calls = m_nPrerollCalls;
        LeaveCriticalSection(&m_cs);
        return calls;
    }

    void Print(const char* what) {
        EnterCriticalSection(&m_cs);
        printf("%s frames=%d completed=%d order_errors=%d results=%d/%d/%d/%d late_result=%d stopped=%ld "
               "after_stop=%d previews=%ld preroll_calls=%d audio_refused=%d render_calls=%d\n",
               what, m_nFrames, m_nCompleted, m_nOrderErrors, m_results[0], m_results[1], m_results[2], m_results[3],
               m_nLateResult, m_nStopped, m_nAfterStop, m_nPreviews, m_nPrerollCalls, m_nAudioRefused,
               m_nRenderCalls);
        for (size_t i = 0; i < m_sums.size(); ++i)
            printf("expect %zu %016llx\n", i, static_cast<unsigned long long>(m_sums[i]));
        if (m_bLate) printf("expect late %016llx\n", static_cast<unsigned long long>(m_llLateSum));
        LeaveCriticalSection(&m_cs);
    }

    // Every frame's references came back: the host holds only its own.
    bool FramesReturned() {
        bool all = true;
        for (IDeckLinkMutableVideoFrame* frame : m_ring) all = all && OtherRefs(frame) == 0;
        return all;
    }
    void ReleaseFrames() {
        for (IDeckLinkMutableVideoFrame*& frame : m_ring) {
            if (frame) frame->Release();
            frame = nullptr;
        }
    }
    // The kept preview frame is still whole after the engine is gone; released then.
    bool ReleaseKeptPreview() {
        if (!m_pKeptPreview) return false;
        void* bytes = nullptr;
        bool whole = m_pKeptPreview->GetBytes(&bytes) == S_OK && bytes &&
                     FrameChecksum(bytes, size_t(m_pKeptPreview->GetRowBytes()) * size_t(m_pKeptPreview->GetHeight())) != 0;
        m_pKeptPreview->Release();
        m_pKeptPreview = nullptr;
        return whole;
    }

    CRITICAL_SECTION m_cs;
    HANDLE m_hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_hStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OUTPUT* m_pOutput = nullptr;
    BMDTimeValue m_llDuration = 1;
    BMDTimeScale m_llScale = 25;
    BMDTimeValue m_llActualStop = -1;
    BMDTimeValue m_llStreamAtEnd = -1;
    bool m_bStopInCallback = false;
    bool m_bLate = false;
    int m_nChunk = kChunk;     // sample frames per audio buffer
    int m_nVideoOffset = 0;    // frames by which the video's display times follow the audio's
    int m_nReleaseAt = -1;
    volatile LONG m_nRef = 1;

    CPlayoutHost_t() { InitializeCriticalSection(&m_cs); }

private:
    void ScheduleNext() {
        int index = m_nScheduled++;
        IDeckLinkMutableVideoFrame* frame = m_ring[size_t(index) % (m_ring.size() - 1)];
        PaintFrame(frame, index);
        m_sums.push_back(FrameSum(frame));
        m_inFlight[frame] = index;
        if (m_pOutput->ScheduleVideoFrame(frame, (index + m_nVideoOffset) * m_llDuration, m_llDuration, m_llScale) !=
            S_OK)
            ++m_nOrderErrors;
        if (m_bLate && index == 100) {
            // Scheduled after frame 100 for the time of frame 50: late, never to be sent.
            IDeckLinkMutableVideoFrame* late = m_ring.back();
            PaintFrame(late, 1000000);
            m_llLateSum = FrameSum(late);
            m_inFlight[late] = kLateIndex;
            m_pOutput->ScheduleVideoFrame(late, 50 * m_llDuration, m_llDuration, m_llScale);
        }
    }

    // Audio written up to two frames past the last scheduled one, in buffers of kChunk.
    void TopUpAudio() {
        int frames = m_nScheduled + 2 < m_nFrames + 2 ? m_nScheduled + 2 : m_nFrames + 2;
        uint64_t target = uint64_t(frames) * 48000 * uint64_t(m_llDuration) / uint64_t(m_llScale);
        while (m_llWritten < target) {
            int count = int(target - m_llWritten < uint64_t(m_nChunk) ? target - m_llWritten : uint64_t(m_nChunk));
            // 32-bit samples carry the signal in their upper half.
            size_t words = m_nBits == 32 ? 2 : 1;
            m_audio.assign(size_t(count) * m_nChannels * words, 0x5A5A);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < m_nChannels; ++c)
                    m_audio[(size_t(i) * m_nChannels + c) * words + words - 1] =
                        uint16_t(PlayoutSample(m_llWritten + i, c));
            unsigned int written = 0;
            void* data = m_audio.data();
            HRESULT hr = m_pOutput->ScheduleAudioSamples(data, unsigned(count), BMDTimeValue(m_llWritten), 48000,
                                                         &written);
            if (hr != S_OK || written == 0) {
                ++m_nAudioRefused;
                return;
            }
            m_llWritten += written;
        }
    }
    std::vector<IDeckLinkMutableVideoFrame*> m_ring;  // the last one for the late frame
    std::map<IDeckLinkVideoFrame*, int> m_inFlight;
    std::vector<uint64_t> m_sums;
    std::vector<uint16_t> m_audio;
    IDeckLinkVideoFrame* m_pKeptPreview = nullptr;
    uint64_t m_llLateSum = 0;
    uint64_t m_llWritten = 0;
    long m_nWidth = 0;
    long m_nHeight = 0;
    int m_nChannels = 2;
    int m_nBits = 16;
    int m_nFrames = 0;
    int m_nScheduled = 0;
    int m_nCompleted = 0;
    int m_nNextCompleted = 0;
    int m_nOrderErrors = 0;
    int m_results[4] = {};
    int m_nLateResult = -1;
    int m_nAfterStop = 0;
    int m_nPrerollCalls = 0;
    int m_nRenderCalls = 0;  // RenderAudioSamples outside the preroll
    int m_nAudioRefused = 0;
    volatile LONG m_nPreviews = 0;

public:
    volatile LONG m_nStopped = 0;
};

using CPlayoutHost = CPlayoutHost_t<IDeckLinkOutput>;

void Line(const char* what, HRESULT hr) { printf("%s 0x%08lX\n", what, static_cast<unsigned long>(hr)); }

// Video and audio enabled, the callbacks set.
template <class OUTPUT>
bool EnableAll(OUTPUT* output, CPlayoutHost_t<OUTPUT>* host, BMDDisplayMode mode, int channels, int bits) {
    BMDAudioSampleType type = bits == 32 ? bmdAudioSampleType32bitInteger : bmdAudioSampleType16bitInteger;
    if (output->EnableVideoOutput(mode, bmdVideoOutputFlagDefault) != S_OK) return false;
    if (channels && output->EnableAudioOutput(bmdAudioSampleRate48kHz, type, unsigned(channels),
                                              bmdAudioOutputStreamTimestamped) != S_OK)
        return false;
    output->SetScheduledFrameCompletionCallback(host);
    if (channels) output->SetAudioCallback(host);
    output->SetScreenPreviewCallback(host);
    return true;
}

template <class OUTPUT>
void ClearCallbacks(OUTPUT* output) {
    output->SetScheduledFrameCompletionCallback(nullptr);
    output->SetAudioCallback(nullptr);
    output->SetScreenPreviewCallback(nullptr);
}

// A scheduled playout through output as hosts do it: `ahead` frames queued and the audio
// written from the preroll callbacks, playback started, run to its end and stopped; prints what
// the host saw and releases its frames. The callbacks are cleared; the output is the caller's.
template <class OUTPUT>
bool PlayScheduled(OUTPUT* output, CPlayoutHost_t<OUTPUT>& host, BMDDisplayMode mode, int channels, int bits,
                   int frames, int ahead) {
    if (!host.Setup(output, mode, channels, bits, frames, ahead) || !EnableAll(output, &host, mode, channels, bits))
        return false;
    host.Prefill(ahead, false);
    Line("preroll", output->BeginAudioPreroll());
    bool prerolled = qctest::WaitUntil([&] { return host.PrerollCalls() >= 3; }, 3000);
    output->EndAudioPreroll();
    printf("preroll_ok=%d\n", prerolled);
    Line("start", output->StartScheduledPlayback(0, host.m_llScale, 1.0));
    Line("start-again", output->StartScheduledPlayback(0, host.m_llScale, 1.0));
    DWORD limit = DWORD(frames * 1000LL * host.m_llDuration / host.m_llScale) + 15000;
    bool done = WaitForSingleObject(host.m_hDone, limit) == WAIT_OBJECT_0;
    BMDTimeValue stream = host.m_llStreamAtEnd;
    if (!host.m_bStopInCallback) output->GetScheduledStreamTime(host.m_llScale, &stream, nullptr);
    if (!host.m_bStopInCallback) output->StopScheduledPlayback(0, &host.m_llActualStop, host.m_llScale);
    bool stopped = WaitForSingleObject(host.m_hStopped, 5000) == WAIT_OBJECT_0;
    BOOL running = TRUE;
    output->IsScheduledPlaybackRunning(&running);
    BMDTimeValue after = -1;
    output->GetScheduledStreamTime(host.m_llScale, &after, nullptr);
    // The stream time is where playout got to: the last frames, not how far the host scheduled.
    BMDTimeValue last = (frames - 1) * host.m_llDuration;
    printf("done=%d stopped_event=%d running=%d stream_near_end=%d stream_after_stop=%lld actual_stop_near_end=%d\n",
           done, stopped, running, stream >= last - 8 * host.m_llDuration && stream <= last + 8 * host.m_llDuration,
           static_cast<long long>(after),
           host.m_llActualStop >= last - 8 * host.m_llDuration && host.m_llActualStop <= last + 8 * host.m_llDuration);
    ClearCallbacks(output);
    host.Print("playout");
    printf("frames_returned=%d\n", host.FramesReturned());
    host.ReleaseFrames();
    return true;
}

}  // namespace

int Playout(int argc, char** argv) {
    if (argc < 7) return 2;
    int device_index = atoi(argv[2]);
    BMDDisplayMode mode = ModeOf(argv[3]);
    int channels = atoi(argv[4]);
    int bits = atoi(argv[5]);
    int frames = atoi(argv[6]);
    CPlayoutHost host;
    int ahead = kAhead;
    for (int i = 7; i < argc; ++i) {
        host.m_bStopInCallback = host.m_bStopInCallback || !strcmp(argv[i], "stop-in-callback");
        host.m_bLate = host.m_bLate || !strcmp(argv[i], "late");
        sscanf(argv[i], "ahead=%d", &ahead);
        sscanf(argv[i], "chunk=%d", &host.m_nChunk);
        sscanf(argv[i], "video-offset=%d", &host.m_nVideoOffset);
    }
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(device_index, &device);
    if (!output) return 3;
    if (ahead < 1 || host.m_nChunk < 1 || !PlayScheduled(output, host, mode, channels, bits, frames, ahead)) return 4;
    output->Release();
    device->Release();
    printf("callback_refs=%ld kept_preview_whole=%d\n", host.m_nRef, host.ReleaseKeptPreview());
    return 0;
}

int OlderPlayout(int argc, char** argv) {
    if (argc < 3) return 2;
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(atoi(argv[2]), &device);
    if (!output) return 3;
    output->Release();  // only the device was wanted
    bool played = true;
    bool used = ForEachOlderOutput(device, [&played](auto* older, const char*) {
        CPlayoutHost_t<std::remove_pointer_t<decltype(older)>> host;
        // The second is queued whole before the start: on a loaded machine a host's callbacks
        // may lag by more than a half-second preroll.
        played = PlayScheduled(older, host, bmdModeHD1080p25, 2, 16, kOlderFrames, kOlderFrames) && played;
        host.ReleaseKeptPreview();
    });
    device->Release();
    return used && played ? 0 : 4;
}

namespace {

// A frame filled with one byte value, and its checksum.
IDeckLinkMutableVideoFrame* FilledFrame(IDeckLinkOutput* output, uint8_t value, uint64_t* sum) {
    IDeckLinkMutableVideoFrame* frame = nullptr;
    if (output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &frame) != S_OK) return nullptr;
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    memset(bytes, value, 3840 * 1080);
    *sum = FrameSum(frame);
    return frame;
}

uint64_t BlackSum() {
    std::vector<uint8_t> black(3840 * 1080);
    for (size_t i = 0; i < black.size(); i += 4) memcpy(&black[i], "\x80\x10\x80\x10", 4);
    return FrameChecksum(black.data(), black.size());
}

}  // namespace

int SyncPlayout(int argc, char** argv) {
    if (argc < 3) return 2;
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(atoi(argv[2]), &device);
    if (!output) return 3;
    BMDTimeValue now = 0, in_frame = 0, ticks = 0;
    Line("sync-clock-off", output->GetHardwareReferenceClock(25, &now, &in_frame, &ticks));
    Line("sync-enable-video", output->EnableVideoOutput(bmdModeHD1080p25, bmdVideoOutputFlagDefault));
    Line("sync-enable-44k", output->EnableAudioOutput(BMDAudioSampleRate(44100), bmdAudioSampleType16bitInteger, 2,
                                                      bmdAudioOutputStreamContinuous));
    Line("sync-enable-audio", output->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2,
                                                        bmdAudioOutputStreamContinuous));
    HRESULT clock = output->GetHardwareReferenceClock(25000, &now, &in_frame, &ticks);
    printf("sync-clock 0x%08lX ticks=%lld in_frame_ok=%d\n", static_cast<unsigned long>(clock),
           static_cast<long long>(ticks), in_frame >= 0 && in_frame < ticks);
    uint64_t sums[2] = {};
    IDeckLinkMutableVideoFrame* frames[2] = {FilledFrame(output, 0x20, &sums[0]), FilledFrame(output, 0xC0, &sums[1])};
    if (!frames[0] || !frames[1]) return 4;
    printf("sync-sums %016llx %016llx %016llx\n", static_cast<unsigned long long>(sums[0]),
           static_cast<unsigned long long>(sums[1]), static_cast<unsigned long long>(BlackSum()));
    // Audio written and flushed leaves nothing behind.
    std::vector<int16_t> audio(1600 * 2);
    unsigned int written = 0;
    output->WriteAudioSamplesSync(audio.data(), 1600, &written);
    output->FlushBufferedAudioSamples();
    unsigned int buffered = 99;
    output->GetBufferedAudioSampleFrameCount(&buffered);
    printf("sync-flushed written=%u buffered=%u\n", written, buffered);
    // The queue filled to its capacity before the first picture starts the output; one more
    // buffer finds it full.
    unsigned int total = 0;
    for (uint32_t chunk = 0; chunk < kAudioQueueSampleFrames / 1600; ++chunk) {
        for (int i = 0; i < 1600; ++i)
            for (int c = 0; c < 2; ++c) audio[size_t(i) * 2 + c] = PlayoutSample(uint64_t(chunk) * 1600 + i, c);
        if (output->WriteAudioSamplesSync(audio.data(), 1600, &written) == S_OK) total += written;
    }
    written = 99;
    HRESULT full = output->WriteAudioSamplesSync(audio.data(), 1600, &written);
    output->GetBufferedAudioSampleFrameCount(&buffered);
    printf("sync-audio written=%u buffered=%u full=0x%08lX full_written=%u\n", total, buffered,
           static_cast<unsigned long>(full), written);
    HRESULT first = output->DisplayVideoFrameSync(frames[0]);
    Line("sync-display", first);
    int failures = 0;
    // Pictures change while the card takes them: each block carries a whole one.
    for (int i = 0; i < 300; ++i) {
        if (output->DisplayVideoFrameSync(frames[(i + 1) % 2]) != S_OK) ++failures;
        Sleep(5);
    }
    printf("sync-display-failures %d\n", failures);
    // A frame the engine cannot copy (10-bit RGB) is answered S_OK and changes nothing shown.
    dlktest::CTestVideoFrame_t rgb(1920, 1080, 1920 * 4, bmdFormat10BitRGB);
    Line("sync-display-uncopyable", output->DisplayVideoFrameSync(&rgb));
    Sleep(200);
    Line("sync-schedule", output->ScheduleVideoFrame(frames[0], 0, 1, 25));
    Line("sync-disable-video", output->DisableVideoOutput());
    Line("sync-disable-audio", output->DisableAudioOutput());
    printf("sync-refs %lu %lu\n", OtherRefs(frames[0]), OtherRefs(frames[1]));
    for (IDeckLinkMutableVideoFrame* frame : frames) frame->Release();
    output->Release();
    device->Release();
    return 0;
}

int StopFull(int argc, char** argv) {
    if (argc < 3) return 2;
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(atoi(argv[2]), &device);
    if (!output) return 3;
    CPlayoutHost host;
    if (!host.Setup(output, bmdModeHD1080p25, 0, 16, 0) || !EnableAll(output, &host, bmdModeHD1080p25, 0, 16)) return 4;
    uint64_t sum = 0;
    IDeckLinkMutableVideoFrame* frame = FilledFrame(output, 0x40, &sum);
    if (!frame) return 4;
    int accepted = 0;
    for (int i = 0; i < kVideoPoolItems; ++i)
        if (output->ScheduleVideoFrame(frame, i, 1, 25) == S_OK) ++accepted;
    printf("stopfull queued=%d refs=%lu\n", accepted, OtherRefs(frame));
    Line("stopfull-one-more", output->ScheduleVideoFrame(frame, kVideoPoolItems, 1, 25));
    Line("stopfull-start", output->StartScheduledPlayback(0, 25, 1.0));
    Line("stopfull-stop", output->StopScheduledPlayback(0, nullptr, 25));
    bool stopped = WaitForSingleObject(host.m_hStopped, 2000) == WAIT_OBJECT_0;
    unsigned int buffered = 99;
    output->GetBufferedVideoFrameCount(&buffered);
    printf("stopfull-after refs=%lu buffered=%u stopped=%d\n", OtherRefs(frame), buffered, stopped);
    host.Print("stopfull-host");
    frame->Release();
    // A restart plays out a new run through the same output.
    CPlayoutHost again;
    if (!again.Setup(output, bmdModeHD1080p25, 0, 16, 20)) return 4;
    output->SetScheduledFrameCompletionCallback(&again);
    output->SetScreenPreviewCallback(&again);
    again.Prefill(kAhead, true);
    Line("restart-start", output->StartScheduledPlayback(0, 25, 1.0));
    bool done = WaitForSingleObject(again.m_hDone, 10000) == WAIT_OBJECT_0;
    output->StopScheduledPlayback(0, nullptr, 25);
    printf("restart done=%d\n", done);
    ClearCallbacks(output);
    again.Print("restart-host");
    printf("restart frames_returned=%d\n", again.FramesReturned());
    again.ReleaseFrames();
    host.ReleaseFrames();
    output->Release();
    device->Release();
    again.ReleaseKeptPreview();
    host.ReleaseKeptPreview();
    printf("stopfull callback_refs=%ld %ld\n", host.m_nRef, again.m_nRef);
    return 0;
}

int ReleaseMidStream(int argc, char** argv) {
    if (argc < 4) return 2;
    bool in_callback = !strcmp(argv[3], "callback");
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(atoi(argv[2]), &device);
    if (!output) return 3;
    CPlayoutHost host;
    if (!host.Setup(output, bmdModeHD1080p25, 2, 16, 200) || !EnableAll(output, &host, bmdModeHD1080p25, 2, 16))
        return 4;
    long baseline = CountProcess().threads;
    host.Prefill(kAhead, true);
    if (in_callback) host.m_nReleaseAt = 25;
    Line("release-start", output->StartScheduledPlayback(0, 25, 1.0));
    if (in_callback) {
        WaitForSingleObject(host.m_hDone, 10000);
    } else {
        Sleep(1000);
        output->Release();
    }
    host.ReleaseFrames();
    host.ReleaseKeptPreview();
    bool threads_back = qctest::WaitUntil([&] { return CountProcess().threads <= baseline; }, 5000);
    bool refs_back = qctest::WaitUntil([&] { return host.m_nRef == 1; }, 5000);
    printf("release threads_back=%d refs_back=%d stopped=%ld\n", threads_back, refs_back, host.m_nStopped);
    device->Release();
    return 0;
}
