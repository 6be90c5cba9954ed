/*
 * Drives two outputs of one device through the life of a frame queue and prints the answers. One
 * 1080p frame is scheduled again and again, so its reference count and the buffered counts show
 * when entries are taken and given back. The steps depend on their order: the queue filled under
 * 1080p25 is what the repeated enable, the refused mode and the mode change then act upon.
 * PrintClockSteps runs last, on an output of its own.
 */
#include "decklink/tests/host/host_engine.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/scheduled_playout_host.h"

namespace {

void Line(const char* what, HRESULT hr) { printf("%s 0x%08lX\n", what, static_cast<unsigned long>(hr)); }

IDeckLinkOutput* NewOutput(IDeckLink* device) {
    IDeckLinkOutput* output = nullptr;
    device->QueryInterface(IID_IDeckLinkOutput, reinterpret_cast<void**>(&output));
    return output;
}

void PrintBuffered(IDeckLinkOutput* output, const char* when) {
    // A value no real queue here would give, so the printed line shows when the call left the
    // count unwritten.
    unsigned int count = 12345;
    HRESULT hr = output->GetBufferedVideoFrameCount(&count);
    printf("buffered %s 0x%08lX %u\n", when, static_cast<unsigned long>(hr), count);
}

void PrintAncillaryMode(IDeckLinkOutput* output, const char* when) {
    IDeckLinkVideoFrameAncillary* ancillary = nullptr;
    if (output->CreateAncillaryData(bmdFormat10BitYUV, &ancillary) != S_OK) return;
    BMDDisplayMode mode = ancillary->GetDisplayMode();
    // A display mode is four characters packed with the first in the highest byte, so the shifts
    // print it in reading order.
    printf("ancillary %s %c%c%c%c\n", when, char(mode >> 24), char(mode >> 16), char(mode >> 8), char(mode));
    ancillary->Release();
}

// The hardware reference clock of a 1080p60 output read over and over for 100 ms: the median
// step between two readings that differ, in microseconds, and whether the time in the frame
// always lay within the frame.
void PrintClockSteps(IDeckLink* device) {
    IDeckLinkOutput* output = NewOutput(device);
    if (!output) return;
    // At 60000 units a second a 60 Hz frame lasts 1000 units, and one unit is about 16.7
    // microseconds, the finest step this measurement can show.
    const BMDTimeScale scale = 60000;
    Line("clock-enable", output->EnableVideoOutput(bmdModeHD1080p6000, bmdVideoOutputFlagDefault));
    std::vector<BMDTimeValue> steps;
    bool within = true;
    BMDTimeValue last = -1, ticks = 0;
    // The unsigned subtraction stays right when GetTickCount wraps round to zero.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 100;) {
        BMDTimeValue now = 0, in_frame = 0;
        output->GetHardwareReferenceClock(scale, &now, &in_frame, &ticks);
        within = within && in_frame >= 0 && in_frame < ticks;
        // Equal readings are dropped, so the steps show how finely the clock advances and not how
        // fast this loop runs. The initial -1 keeps the first reading from counting as a step.
        if (last >= 0 && now != last) steps.push_back(now - last);
        last = now;
    }
    std::sort(steps.begin(), steps.end());
    // The upper median for an even number of steps, or -1 when the clock never moved. A median of
    // 60 units gives 60 * 1000000 / 60000 = 1000 microseconds.
    long long median_us = steps.empty() ? -1 : static_cast<long long>(steps[steps.size() / 2] * 1000000 / scale);
    printf("clock-60p ticks=%lld median_step_us=%lld within_frame=%d\n", static_cast<long long>(ticks), median_us,
           within);
    output->Release();
}

}  // namespace

int Engine() {
    IDeckLink* device = FirstDevice();
    if (!device) return 3;
    IDeckLinkOutput* first = NewOutput(device);
    IDeckLinkOutput* second = NewOutput(device);
    if (!first || !second) return 3;

    IDeckLinkMutableVideoFrame* frame = nullptr;
    // 8-bit YUV takes two bytes a pixel, so 1920 pixels need rows of 3840 bytes.
    Line("create", first->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &frame));
    if (!frame) return 3;
    Line("schedule-off", first->ScheduleVideoFrame(frame, 0, 1, 25));
    PrintBuffered(first, "off");
    PrintAncillaryMode(first, "off");
    Line("enable-first", first->EnableVideoOutput(bmdModeHD1080p25, bmdVideoOutputFlagDefault));
    Line("enable-second", second->EnableVideoOutput(bmdModeHD1080p25, bmdVideoOutputFlagDefault));
    PrintAncillaryMode(first, "on");

    int accepted = 0;
    HRESULT hr = S_OK;
    // The bound allows one attempt more than the pool has items, so a pool of exactly that size
    // ends the loop with a refusal in hr and accepted equal to kVideoPoolItems.
    for (int i = 0; i <= kVideoPoolItems && hr == S_OK; ++i) {
        hr = first->ScheduleVideoFrame(frame, 0, 0, 0);
        if (hr == S_OK) ++accepted;
    }
    printf("scheduled %d then 0x%08lX refs %lu\n", accepted, static_cast<unsigned long>(hr), OtherRefs(frame));
    PrintBuffered(first, "full");
    // The second output's count is read while the first one's queue is full, to show whether the
    // two queues are separate.
    PrintBuffered(second, "other");
    // The mode already enabled, again: the queue stays.
    Line("enable-same", first->EnableVideoOutput(bmdModeHD1080p25, bmdVideoOutputFlagDefault));
    PrintBuffered(first, "same-mode");

    // A mode this card cannot send is refused; the held mode and its queue stay.
    Line("enable-2160p", first->EnableVideoOutput(bmdMode4K2160p50, bmdVideoOutputFlagDefault));
    PrintBuffered(first, "refused");
    // Another mode returns every queued frame.
    Line("enable-1080i", first->EnableVideoOutput(bmdModeHD1080i50, bmdVideoOutputFlagDefault));
    PrintAncillaryMode(first, "1080i");
    printf("after-mode refs %lu\n", OtherRefsSettled(frame));
    PrintBuffered(first, "after-mode");

    // Host frames whose lines do not fit their row bytes, or of a format the engine cannot take.
    IDeckLinkMutableVideoFrame* bgra = nullptr;
    Line("create-bgra", first->CreateVideoFrame(1280, 720, 5120, bmdFormat8BitBGRA, bmdFrameFlagFlipVertical, &bgra));
    if (bgra) {
        // 3003 / 90000 is 1001 / 30000 of a second, one frame at 29.97 Hz.
        Line("schedule-bgra", first->ScheduleVideoFrame(bgra, 3003, 3003, 90000));
        bgra->Release();
    }
    IDeckLinkMutableVideoFrame* refused = nullptr;
    // 1920 bytes hold just half of a 1920-pixel row in this format.
    Line("create-short-rows", first->CreateVideoFrame(1920, 1080, 1920, bmdFormat8BitYUV, 0, &refused));
    Line("schedule-null", first->ScheduleVideoFrame(nullptr, 0, 0, 0));
    for (int i = 0; i < 3; ++i) first->ScheduleVideoFrame(frame, 0, 0, 0);
    printf("queued refs %lu\n", OtherRefs(frame));
    Line("disable", first->DisableVideoOutput());
    printf("disabled refs %lu\n", OtherRefsSettled(frame));
    PrintBuffered(first, "disabled");

    // An engine released with frames queued releases them.
    for (int i = 0; i < 5; ++i) second->ScheduleVideoFrame(frame, i * 1000, 1000, 25000);
    printf("second refs %lu\n", OtherRefs(frame));
    printf("release-second %lu\n", second->Release());
    printf("released refs %lu\n", OtherRefs(frame));
    frame->Release();
    printf("release-first %lu\n", first->Release());
    // The device reference is kept until here because PrintClockSteps queries it for a new output
    // after the first two are released.
    PrintClockSteps(device);
    device->Release();
    return 0;
}
