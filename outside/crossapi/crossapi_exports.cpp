// The exports of cardapi/zrcrossapi.h. Each call takes a reference on the started library, so
// that a ZRCrossApi_SystemUninit on another thread never frees what a call still uses.
#include "cardapi/zrcrossapi.h"

#include <new>

#include "outside/crossapi/card_facts.h"
#include "outside/crossapi/crossapi_library.h"
#include "outside/crossapi/crossapi_log.h"

static_assert(ZRCROSSAPI_CAPTURE_PARAM_SIZE == 40, "the client library's begin-capture record");
// Sizes that hold pointers differ between 32-bit and 64-bit builds; the library compares the
// caller's size with these constants exactly.
static_assert(ZRCROSSAPI_SEND_PARAM_SIZE == (ZR_IS_64BIT ? 32 : 20), "the client library's begin-send record");
static_assert(ZRAPI_SEND_DATA_SIZE == (ZR_IS_64BIT ? 72 : 52), "the set-data record");

namespace {

TLock_t g_startLock;  // one SystemInit or SystemUninit at a time
TLock_t g_stateLock;  // g_pLibrary
CCrossLibrary* g_pLibrary = nullptr;

// The started library with a reference for one call; empty before SystemInit.
class CLibraryRef_t {
public:
    CLibraryRef_t() {
        // Reading the pointer and adding the reference happen under one lock. Otherwise
        // SystemUninit could drop the last reference between the two steps and leave this call
        // with a freed object.
        ATLock_t hold(&g_stateLock);
        m_pLibrary = g_pLibrary;
        if (m_pLibrary) m_pLibrary->AddRef();
    }
    ~CLibraryRef_t() {
        if (m_pLibrary) m_pLibrary->Release();
    }
    CLibraryRef_t(const CLibraryRef_t&) = delete;
    CLibraryRef_t& operator=(const CLibraryRef_t&) = delete;

    explicit operator bool() const { return m_pLibrary != nullptr; }
    CCrossLibrary* operator->() const { return m_pLibrary; }

private:
    CCrossLibrary* m_pLibrary;
};

}  // namespace

extern "C" {

// The start lock is held throughout, so of two threads that start the library together the second
// waits, then gets ZR_ERR_INITIALISED if the first succeeded.
int32_t ZRAPI_CALL ZRCrossApi_SystemInit(void*) {
    ATLock_t start(&g_startLock);
    ReadCrossLogSettings();
    if (CLibraryRef_t()) return ZR_ERR_INITIALISED;
    CCrossLibrary* library = new (std::nothrow) CCrossLibrary;
    if (!library) return ZR_ERR_MEMORY;
    // Start runs without g_stateLock because it waits for the service; calls on other threads
    // meanwhile get ZR_ERR_NOT_INITIALISED at once instead of blocking.
    int r = library->Start();
    if (r != ZR_OK) {
        library->Release();
        return r;
    }
    ATLock_t hold(&g_stateLock);
    // Published only after a successful Start, so the other exports never see a library without a
    // working link.
    g_pLibrary = library;
    return ZR_OK;
}

int32_t ZRAPI_CALL ZRCrossApi_SystemUninit(void*) {
    ATLock_t start(&g_startLock);
    CCrossLibrary* library;
    {
        // The pointer is cleared before the shutdown begins: new calls find no library, while
        // calls already running keep the reference they took.
        ATLock_t hold(&g_stateLock);
        library = g_pLibrary;
        g_pLibrary = nullptr;
    }
    if (!library) return ZR_ERR_NOT_INITIALISED;
    // Runs outside g_stateLock, because it waits for callback threads and a callback may itself
    // call an export that needs that lock.
    library->Shutdown();
    // Gives up the reference that g_pLibrary held. If a call is still running, the object is
    // destroyed when that call's CLibraryRef_t ends.
    library->Release();
    return ZR_OK;
}

IZRApiLogger* ZRAPI_CALL ZRCrossApi_GetLogger() { return CrossLogger(); }

const ZRAPI_DEBUG_INFO* ZRAPI_CALL ZRCrossApi_GetDebugInfo() { return CrossDebugInfo(); }

int32_t ZRAPI_CALL ZRCrossApi_GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size) {
    CLibraryRef_t lib;
    // The local reference outlives the call in the return statement, so the library cannot be
    // destroyed under it. The exports below that forward to the library work the same way.
    return lib ? lib->GetDeviceInfo(info, size) : ZR_ERR_NOT_INITIALISED;
}

// Needs no started library, and the returned text is static, so the caller does not free it.
const ZR_WCHAR* ZRAPI_CALL ZRCrossApi_GetCardDescription(uint32_t card_type) { return CardModelName(card_type); }

int32_t ZRAPI_CALL ZRCrossApi_OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info) {
    CLibraryRef_t lib;
    return lib ? lib->OpenCard(card, info) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_CloseCard(ZRAPI_HANDLE card) {
    CLibraryRef_t lib;
    return lib ? lib->CloseCard(card) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    CLibraryRef_t lib;
    return lib ? lib->SetDeviceChangedNotify(cb, ctx) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable,
                                                      ZRAPI_HANDLE card, int32_t port) {
    CLibraryRef_t lib;
    return lib ? lib->SetSignalChangeCallBack(cb, ctx, enable, card, port) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_GetMediaInfo_2(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card,
                                             int32_t port) {
    CLibraryRef_t lib;
    return lib ? lib->GetMediaInfo(video, audio, card, port) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                                           ZRAPI_HANDLE card, int32_t port) {
    CLibraryRef_t lib;
    return lib ? lib->BeginCapture(capture, param, size, card, port) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_StopCapture(ZRAPI_HANDLE capture) {
    CLibraryRef_t lib;
    return lib ? lib->StopCapture(capture) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size,
                                        ZRAPI_HANDLE card, int32_t port) {
    CLibraryRef_t lib;
    return lib ? lib->BeginSend(send, param, size, card, port) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_StopSend(ZRAPI_HANDLE send) {
    CLibraryRef_t lib;
    return lib ? lib->StopSend(send) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send) {
    CLibraryRef_t lib;
    return lib ? lib->SetData(data, size, send) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_GetControl(void* data, uint32_t size, uint32_t control_id, ZRAPI_HANDLE card,
                                         int32_t port) {
    CLibraryRef_t lib;
    return lib ? lib->GetControl(data, size, control_id, card, port) : ZR_ERR_NOT_INITIALISED;
}

int32_t ZRAPI_CALL ZRCrossApi_GetSendVSTDArray(const ZRAPI_CARD_INFO* info, uint32_t* ids, uint32_t capacity,
                                               uint32_t* count) {
    // Without a card, or with nowhere to put an answer, the result is 0 and count is left as it
    // was.
    if (!info || (!ids && !count)) return 0;
    // A null ids asks for the number alone. With a buffer, count can exceed capacity, which tells
    // the caller how much room the full list needs.
    uint32_t n = CardSendStandards(*info, ids, ids ? capacity : 0);
    if (count) *count = n;
    // This is a yes or no, not a ZR_ code: 1 when the card sends at least one standard, else 0.
    return n != 0;
}

int32_t ZRAPI_CALL ZRCrossApi_IsSendVSTDSupport(uint32_t video_standard, const ZRAPI_CARD_INFO* info) {
    // Also a yes or no; a null record counts as no.
    return info && CardCanSend(*info, video_standard);
}

}  // extern "C"
