// A DLL that uses the library the way the DeckLink-compatible server does: it starts it on
// request and shuts it down in its module teardown, under the loader lock (the destruction of
// a static object at process detach).
#include <windows.h>

#include "cardapi/zrcrossapi.h"

namespace {

volatile LONG g_nFrames = 0;

void ZRAPI_CALL CountFrameCB(ZRAPI_CAPTURE_DATA*, void*) { InterlockedIncrement(&g_nFrames); }

struct CTeardown {
    ~CTeardown() { ZRCrossApi_SystemUninit(nullptr); }
} g_teardown;

}  // namespace

// Starts the library, opens the first card and captures the port; 0 or the failing result.
extern "C" __declspec(dllexport) int ProbeStart(int port) {
    static ZRAPI_DEVICE_INFO devices;
    int r = ZRCrossApi_SystemInit(nullptr);
    if (r == 0) r = ZRCrossApi_GetDeviceinfo(&devices, ZRAPI_DEVICE_INFO_SIZE);
    ZRAPI_HANDLE card = nullptr, capture = nullptr;
    if (r == 0) r = devices.card_count > 0 ? ZRCrossApi_OpenCard(&card, &devices.cards[0]) : -1;
    ZRAPI_CAPTURE_PARAM param = {};
    param.video_sample_bits = 8;
    param.video_cb = &CountFrameCB;
    param.audio_cb = &CountFrameCB;
    if (r == 0) r = ZRCrossApi_BeginCapture(&capture, &param, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, port);
    return r;
}

extern "C" __declspec(dllexport) LONG ProbeFrames() { return g_nFrames; }
