/*
 * Runs one sequence of video calls through each older output interface in turn, with the version
 * leading each line. ForEachOlderOutput queries and releases the outputs, while UseVideo borrows
 * one, enables video, queues three frames and disables again. The buffered count is printed
 * between these steps, so a call that landed on the wrong method would show in the results.
 */
#include "decklink/tests/host/host_older.h"

#include <windows.h>

#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/scheduled_playout_host.h"

namespace {

void Line(const char* version, const char* what, HRESULT hr) {
    printf("%s %s 0x%08lX\n", version, what, static_cast<unsigned long>(hr));
}

template <class I>
void PrintBuffered(I* output, const char* version, const char* when) {
    unsigned int count = 12345;
    HRESULT hr = output->GetBufferedVideoFrameCount(&count);
    printf("%s buffered %s 0x%08lX %u\n", version, when, static_cast<unsigned long>(hr), count);
}

// Calls whose answers tell the engine's video methods apart from their neighbours.
template <class I>
void UseVideo(I* output, const char* version) {
    PrintBuffered(output, version, "off");
    Line(version, "enable", output->EnableVideoOutput(bmdModeHD1080p25, bmdVideoOutputFlagDefault));
    PrintBuffered(output, version, "on");
    IDeckLinkMutableVideoFrame* frame = nullptr;
    Line(version, "create", output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, bmdFrameFlagDefault, &frame));
    if (!frame) return;
    // The three frames are due at 0, 40 and 80 ms, but playback is never started here, so they
    // wait in the queue until video is disabled.
    for (int i = 0; i < 3; ++i) Line(version, "schedule", output->ScheduleVideoFrame(frame, i * 1000, 1000, 25000));
    PrintBuffered(output, version, "queued");
    IDeckLinkVideoFrameAncillary* ancillary = nullptr;
    Line(version, "ancillary", output->CreateAncillaryData(bmdFormat8BitYUV, &ancillary));
    if (ancillary) {
        BMDDisplayMode mode = ancillary->GetDisplayMode();
        printf("%s ancillary-mode %c%c%c%c\n", version, char(mode >> 24), char(mode >> 16), char(mode >> 8),
               char(mode));
        ancillary->Release();
    }
    Line(version, "disable", output->DisableVideoOutput());
    PrintBuffered(output, version, "disabled");
    // The disable flushed the three frames; their completions give the output's references back.
    OtherRefsSettled(frame);
    printf("%s frame-release %lu\n", version, frame->Release());
}

}  // namespace

int Older() {
    IDeckLink* device = FirstDevice();
    if (!device) return 3;
    // The generic lambda is instantiated once for each interface type. The first version that
    // cannot be had ends the sequence, so later ones are not tried and the result is 4; failed
    // video calls show just in the printed lines.
    bool used = ForEachOlderOutput(device, [](auto* output, const char* version) { UseVideo(output, version); });
    device->Release();
    return used ? 0 : 4;
}
