#include "decklink/tests/host/host_playout.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "DeckLinkAPI.h"
#include "common/frame_checksum.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/tests/host/host_counts.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/host_older.h"
#include "decklink/tests/host/playout_signal.h"
#include "decklink/tests/host/scheduled_playout_host.h"
#include "decklink/tests/test_video_frame.h"
#include "tests/support/wait_until.h"

namespace {

const int kAhead = 12;     // frames scheduled ahead of the card, as a host prerolls half a second
const int kChunk = 2000;   // sample frames per audio buffer, not a frame's worth on purpose
// About a second at 25p through each older output, queued whole: each frame object once, as
// the host tells its completions apart by the frame.
const int kOlderFrames = 24;

BMDDisplayMode ModeOf(const char* text) {
    return BMDDisplayMode((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                          (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}

using CPlayoutHost = CScheduledPlayoutHost_t<IDeckLinkOutput>;

// The test host's frames: numbered, of mode in 8-bit YUV.
PLAYOUT_MEDIA NumberedMedia(BMDDisplayMode mode, int channels, int bits, int frames) {
    return {mode, bmdFormat8BitYUV, PLAYOUT_NUMBERED, frames, channels, bits};
}

// `ahead` frames scheduled and the audio written two frames past them, in buffers of `chunk`.
PLAYOUT_PATTERN HostPattern(int ahead = kAhead, int chunk = kChunk) { return {ahead, 0, uint32_t(chunk)}; }

void Line(const char* what, HRESULT hr) { printf("%s 0x%08lX\n", what, static_cast<unsigned long>(hr)); }

// A scheduled playout through output as hosts do it: the pattern's frames queued and the audio
// written from the preroll callbacks, playback started, run to its end and stopped; prints what
// the host saw and releases its frames. The callbacks are cleared; the output is the caller's.
template <class OUTPUT>
bool PlayScheduled(OUTPUT* output, CScheduledPlayoutHost_t<OUTPUT>& host, const PLAYOUT_MEDIA& media,
                   const PLAYOUT_PATTERN& pattern) {
    if (!host.Setup(output, media, pattern) || !host.Enable(true)) return false;
    host.Prefill();
    Line("preroll", output->BeginAudioPreroll());
    bool prerolled = qctest::WaitUntil([&] { return host.PrerollCalls() >= 3; }, 3000);
    output->EndAudioPreroll();
    printf("preroll_ok=%d\n", prerolled);
    Line("start", output->StartScheduledPlayback(0, host.m_llScale, 1.0));
    Line("start-again", output->StartScheduledPlayback(0, host.m_llScale, 1.0));
    DWORD limit = DWORD(media.frames * 1000LL * host.m_llDuration / host.m_llScale) + 15000;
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
    BMDTimeValue last = (media.frames - 1) * host.m_llDuration;
    printf("done=%d stopped_event=%d running=%d stream_near_end=%d stream_after_stop=%lld actual_stop_near_end=%d\n",
           done, stopped, running, stream >= last - 8 * host.m_llDuration && stream <= last + 8 * host.m_llDuration,
           static_cast<long long>(after),
           host.m_llActualStop >= last - 8 * host.m_llDuration && host.m_llActualStop <= last + 8 * host.m_llDuration);
    host.ClearCallbacks();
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
    int chunk = kChunk;
    for (int i = 7; i < argc; ++i) {
        host.m_bStopInCallback = host.m_bStopInCallback || !strcmp(argv[i], "stop-in-callback");
        host.m_bLate = host.m_bLate || !strcmp(argv[i], "late");
        sscanf(argv[i], "ahead=%d", &ahead);
        sscanf(argv[i], "chunk=%d", &chunk);
        sscanf(argv[i], "video-offset=%d", &host.m_nVideoOffset);
    }
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(device_index, &device);
    if (!output) return 3;
    if (ahead < 1 || chunk < 1 ||
        !PlayScheduled(output, host, NumberedMedia(mode, channels, bits, frames), HostPattern(ahead, chunk)))
        return 4;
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
        CScheduledPlayoutHost_t<std::remove_pointer_t<decltype(older)>> host;
        // The second is queued whole before the start: on a loaded machine a host's callbacks
        // may lag by more than a half-second preroll.
        played = PlayScheduled(older, host, NumberedMedia(bmdModeHD1080p25, 2, 16, kOlderFrames),
                               HostPattern(kOlderFrames)) &&
                 played;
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
    // A frame the engine cannot copy (10-bit RGB) is refused as ScheduleVideoFrame refuses it,
    // and changes nothing shown.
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
    if (!host.Setup(output, NumberedMedia(bmdModeHD1080p25, 0, 16, 0), HostPattern()) || !host.Enable(true)) return 4;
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
    printf("stopfull-after refs=%lu buffered=%u stopped=%d\n", host.HeldByOthers(frame), buffered, stopped);
    host.Print("stopfull-host");
    frame->Release();
    // A restart plays out a new run through the same output.
    CPlayoutHost again;
    if (!again.Setup(output, NumberedMedia(bmdModeHD1080p25, 0, 16, 20), HostPattern())) return 4;
    output->SetScheduledFrameCompletionCallback(&again);
    output->SetScreenPreviewCallback(&again);
    again.Prefill();
    again.TopUpAudio();
    Line("restart-start", output->StartScheduledPlayback(0, 25, 1.0));
    bool done = WaitForSingleObject(again.m_hDone, 10000) == WAIT_OBJECT_0;
    output->StopScheduledPlayback(0, nullptr, 25);
    printf("restart done=%d\n", done);
    again.ClearCallbacks();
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
    if (!host.Setup(output, NumberedMedia(bmdModeHD1080p25, 2, 16, 200), HostPattern()) || !host.Enable(true))
        return 4;
    long baseline = CountProcess().threads;
    host.Prefill();
    host.TopUpAudio();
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
