/*
 * Queries one device for its names, attributes, configuration, status, display modes and mode
 * support, with or without printing. Both entry points go through Walk and differ in g_print,
 * which Out tests, so a silent walk still makes the queries and releases what it obtained. The
 * flag is shared by the whole process and set at the start of each walk; walks on two threads at
 * once would disturb each other's output.
 */
#include "decklink/tests/host/host_print.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {

bool g_print = true;

// Arguments are evaluated before the flag is tested, so a device call written inside an Out or
// PrintResult argument still happens when printing is off. Moving such calls behind the flag would
// make the silent walk do less than the printed one.
void Out(const char* format, ...) {
    if (!g_print) return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

// A code's four characters in reading order.
struct CHARS {
    char text[5];
};

CHARS Code(unsigned int code) {
    CHARS out;
    // The shifts are 24, 16, 8 and 0: 0x48703235 gives 'H', 'p', '2', '5'.
    for (int i = 0; i < 4; ++i) out.text[i] = char(code >> (24 - 8 * i));
    out.text[4] = 0;
    return out;
}
// A macro, since the text lives in a temporary that lasts until the end of the full expression. A
// function returning this pointer would leave it dangling, and so would storing it in a variable.
// Two uses in one Out call have a temporary each and do not overwrite one another.
#define Chars(code) Code(code).text

void PrintResult(const char* name, HRESULT hr) { Out(" %s=0x%08lX", name, static_cast<unsigned long>(hr)); }

void PrintAttributes(IDeckLink* device) {
    IDeckLinkProfileAttributes* attributes = nullptr;
    if (device->QueryInterface(IID_IDeckLinkProfileAttributes, reinterpret_cast<void**>(&attributes)) != S_OK) {
        Out("  attributes none\n");
        return;
    }
    Out("  attributes");
    const BMDDeckLinkAttributeID ints[] = {BMDDeckLinkPersistentID,          BMDDeckLinkTopologicalID,
                                           BMDDeckLinkVideoIOSupport,        BMDDeckLinkVideoOutputConnections,
                                           BMDDeckLinkVideoInputConnections, BMDDeckLinkAudioInputConnections};
    // A failed attribute prints "fail" in its place, so the line keeps the same fields in the same
    // order on any device.
    for (BMDDeckLinkAttributeID id : ints) {
        LONGLONG value = 0;
        if (attributes->GetInt(id, &value) == S_OK)
            Out(" %s=0x%llX", Chars(id), static_cast<unsigned long long>(value));
        else
            Out(" %s=fail", Chars(id));
    }
    // Stays FALSE if GetFlag fails without writing it, so infd=0 can also mean that the question
    // was not answered.
    BOOL detection = FALSE;
    attributes->GetFlag(BMDDeckLinkSupportsInputFormatDetection, &detection);
    Out(" infd=%d\n", detection);
    for (BMDDeckLinkAttributeID id : {BMDDeckLinkDisplayName, BMDDeckLinkVendorName, BMDDeckLinkDeviceHandle}) {
        BSTR text = nullptr;
        if (attributes->GetString(id, &text) == S_OK) Out("  %s %ls\n", Chars(id), text);
        // SysFreeString accepts null, so the call needs no test when GetString gave no string.
        SysFreeString(text);
    }
    attributes->Release();
}

void PrintConfigurationAndStatus(IDeckLink* device) {
    IDeckLinkConfiguration* configuration = nullptr;
    if (device->QueryInterface(IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&configuration)) == S_OK) {
        LONGLONG link = 0, connection = 0;
        Out("  configuration");
        PrintResult("solc", configuration->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &link));
        PrintResult("vocn", configuration->GetInt(bmdDeckLinkConfigVideoOutputConnection, &connection));
        // A link still at 0 holds no characters to show and prints as "-". The values are read in
        // a statement after the GetInt calls, so they are settled by now.
        Out(" link=%s connection=%lld\n", link ? Chars(unsigned(link)) : "-", connection);
        configuration->Release();
    }
    IDeckLinkStatus* status = nullptr;
    if (device->QueryInterface(IID_IDeckLinkStatus, reinterpret_cast<void**>(&status)) == S_OK) {
        // -1 remains visible in the busy field if the call writes nothing. For the temperature
        // just the result code is printed, not the reading.
        LONGLONG busy = -1, temperature = -1;
        Out("  status");
        PrintResult("busy", status->GetInt(bmdDeckLinkStatusBusy, &busy));
        PrintResult("dtmp", status->GetInt(bmdDeckLinkStatusDeviceTemperature, &temperature));
        Out(" busy=%lld\n", busy);
        status->Release();
    }
}

void PrintModes(IDeckLinkOutput* output) {
    IDeckLinkDisplayModeIterator* modes = nullptr;
    if (output->GetDisplayModeIterator(&modes) != S_OK) return;
    IDeckLinkDisplayMode* mode = nullptr;
    int count = 0;
    while (modes->Next(&mode) == S_OK) {
        BSTR name = nullptr;
        mode->GetName(&name);
        BMDTimeValue duration = 0;
        BMDTimeScale scale = 0;
        mode->GetFrameRate(&duration, &scale);
        // The rate is printed as frame duration over time scale, the inverse of frames a second:
        // 1000/25000 is 25 Hz.
        Out("  mode %s \"%ls\" %ldx%ld %lld/%lld %s flags=%u\n", Chars(mode->GetDisplayMode()), name,
            mode->GetWidth(), mode->GetHeight(), duration, scale, Chars(mode->GetFieldDominance()), mode->GetFlags());
        SysFreeString(name);
        mode->Release();
        ++count;
    }
    Out("  modes %d\n", count);
    modes->Release();
}

void PrintSupport(IDeckLinkOutput* output) {
    Out("  support");
    // bmdModeUnknown is asked about as well, to show the answer for a value that names no real
    // mode.
    for (BMDDisplayMode mode : {bmdModeHD1080p25, bmdModeHD1080i50, bmdMode4K2160p50, bmdModeUnknown}) {
        BMDDisplayMode actual = bmdModeUnknown;
        BOOL supported = FALSE;
        HRESULT hr = output->DoesSupportVideoMode(bmdVideoConnectionUnspecified, mode, bmdFormat8BitYUV,
                                                  bmdNoVideoOutputConversion, bmdSupportedVideoModeDefault, &actual,
                                                  &supported);
        Out(" %s=", Chars(mode));
        // A call can succeed and still report the mode as unsupported, so success prints the flag
        // and the actual mode, and failure the result code.
        if (hr == S_OK)
            Out("%d/%s", supported, Chars(actual));
        else
            Out("0x%08lX", static_cast<unsigned long>(hr));
    }
    Out("\n");
}

void PrintOutput(IDeckLink* device) {
    IDeckLinkOutput* output = nullptr;
    if (device->QueryInterface(IID_IDeckLinkOutput, reinterpret_cast<void**>(&output)) != S_OK) {
        Out("  output none\n");
        return;
    }
    Out("  output yes\n");
    PrintModes(output);
    PrintSupport(output);
    output->Release();
}

// The device is borrowed: the interfaces queried from it are released before the walk returns, so
// the caller's reference is the one that keeps it alive.
void Walk(int index, IDeckLink* device) {
    BSTR model = nullptr, display = nullptr;
    device->GetModelName(&model);
    device->GetDisplayName(&display);
    Out("device %d model=%ls display=%ls\n", index, model, display);
    SysFreeString(model);
    SysFreeString(display);
    PrintAttributes(device);
    PrintConfigurationAndStatus(device);
    PrintOutput(device);
}

}  // namespace

void PrintDevice(int index, IDeckLink* device) {
    g_print = true;
    Walk(index, device);
}

// g_print stays false afterwards, which silences Out until PrintDevice sets it again.
void CountDevice(IDeckLink* device) {
    g_print = false;
    Walk(0, device);
}
