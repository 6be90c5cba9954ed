// The exports of libZRCardApi_x64 (cardapi/zrapi.h), each handed to the one library instance.
#include <new>

#include "cardapi/zrapi.h"
#include "outside/cardapi_sim/sim_library.h"
#include "outside/cardapi_sim/simcard.h"

namespace {

// Serialises ZRApi_SystemInit and ZRApi_SystemUninit. The other exports do not take it, so they do
// not wait while an instance is being built or torn down.
TLock_t g_initLock;
// Null until Init has succeeded, and null again before the instance is deleted.
CSimLibrary* volatile g_pLibrary = nullptr;

// Runs call on the instance's Api(), or answers ZR_ERR_NOT_INITIALISED without running it. The
// lambdas capture the export's arguments by reference, which works because call finishes before
// the export returns.
template <class F>
int32_t WithApi(F call) {
    // Read once into a local, so that the null test and the call use the same pointer.
    CSimLibrary* library = g_pLibrary;
    return library ? call(library->Api()) : int32_t(ZR_ERR_NOT_INITIALISED);
}

}  // namespace

extern "C" {

int32_t ZRAPI_CALL ZRApi_SystemInit(const ZRAPI_INIT_PARAM* param) {
    if (!param) return ZR_ERR_PARAM;
    // The caller's record size must match exactly; a mismatch is refused before an instance is
    // made.
    if (param->size != ZRAPI_INIT_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    ATLock_t hold(&g_initLock);
    if (g_pLibrary) return ZR_ERR_INITIALISED;
    CSimLibrary* library = new (std::nothrow) CSimLibrary;
    if (!library) return ZR_ERR_MEMORY;
    int result = library->Init(param);
    // A failed Init leaves g_pLibrary null, so the host may remove the cause and call again.
    // Init's own code goes back unchanged, such as 3 for a missing description file.
    if (result) {
        delete library;
        return result;
    }
    // Published last: until here the other exports answer as if ZRApi_SystemInit had not been
    // called.
    g_pLibrary = library;
    return ZR_OK;
}

int32_t ZRAPI_CALL ZRApi_SystemUninit() {
    ATLock_t hold(&g_initLock);
    CSimLibrary* library = g_pLibrary;
    if (!library) return ZR_ERR_NOT_INITIALISED;
    // Cleared before the delete, so that calls arriving while the destructor runs are answered
    // ZR_ERR_NOT_INITIALISED. The lock is held through the delete, so a new ZRApi_SystemInit goes
    // on only once the old instance is gone.
    g_pLibrary = nullptr;
    delete library;
    return ZR_OK;
}

IZRApiLogger* ZRAPI_CALL ZRApi_GetLogger() {
    CSimLibrary* library = g_pLibrary;
    return library ? library->Logger() : nullptr;
}

const ZRAPI_DEBUG_INFO* ZRAPI_CALL ZRApi_GetDebugInfo() {
    CSimLibrary* library = g_pLibrary;
    return library ? library->DebugInfo() : nullptr;
}

int32_t ZRAPI_CALL ZRApi_GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size) {
    return WithApi([&](CSimCardApi* l) { return l->GetDeviceinfo(info, size); });
}

const ZR_WCHAR* ZRAPI_CALL ZRApi_GetCardDescription(uint32_t card_type) {
    CSimLibrary* library = g_pLibrary;
    // Without an instance the caller still gets a name to show, where the logger and debug info
    // exports give null.
    return library ? library->Api()->CardDescription(card_type) : SIMCARD_UNKNOWN_MODEL;
}

int32_t ZRAPI_CALL ZRApi_OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info) {
    return WithApi([&](CSimCardApi* l) { return l->OpenCard(card, info); });
}

int32_t ZRAPI_CALL ZRApi_CloseCard(ZRAPI_HANDLE card) {
    return WithApi([&](CSimCardApi* l) { return l->CloseCard(card); });
}

int32_t ZRAPI_CALL ZRApi_GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port, uint32_t* value1,
                                      uint32_t* value2) {
    return WithApi([&](CSimCardApi* l) { return l->GetPortParam(info, port, value1, value2); });
}

int32_t ZRAPI_CALL ZRApi_GetMediaInfo_2(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card,
                                        int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->GetMediaInfo(video, audio, card, port); });
}

int32_t ZRAPI_CALL ZRApi_GetControl(void* data, uint32_t size, uint32_t control_id, ZRAPI_HANDLE card,
                                    int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->GetControl(data, size, control_id, card, port); });
}

int32_t ZRAPI_CALL ZRApi_SetControl(const void* data, uint32_t size, uint32_t control_id, ZRAPI_HANDLE card,
                                    int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->SetControl(data, size, control_id, card, port); });
}

int32_t ZRAPI_CALL ZRApi_SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable,
                                                 ZRAPI_HANDLE card, int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->SetSignalCallback(cb, ctx, enable, card, port); });
}

int32_t ZRAPI_CALL ZRApi_BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                                      ZRAPI_HANDLE card, int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->BeginCapture(capture, param, size, card, port); });
}

int32_t ZRAPI_CALL ZRApi_StopCapture(ZRAPI_HANDLE capture) {
    return WithApi([&](CSimCardApi* l) { return l->StopCapture(capture); });
}

int32_t ZRAPI_CALL ZRApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size,
                                   ZRAPI_HANDLE card, int32_t port) {
    return WithApi([&](CSimCardApi* l) { return l->BeginSend(send, param, size, card, port); });
}

int32_t ZRAPI_CALL ZRApi_StopSend(ZRAPI_HANDLE send) {
    return WithApi([&](CSimCardApi* l) { return l->StopSend(send); });
}

int32_t ZRAPI_CALL ZRApi_SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send) {
    return WithApi([&](CSimCardApi* l) { return l->SetData(data, size, send); });
}

int32_t ZRAPI_CALL ZRApi_SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    return WithApi([&](CSimCardApi* l) { return l->SetDeviceChangedNotify(cb, ctx); });
}

// Needs no instance: the constant lives as long as the DLL is loaded, so a host can ask for the
// class before ZRApi_SystemInit.
const GUID* ZRAPI_CALL ZRApi_GetDevInterfaceClassGUID() { return &SIMCARD_INTERFACE_CLASS; }

int32_t ZRAPI_CALL ZRApi_OnDeviceArrival(const ZR_WCHAR* device_path) {
    return WithApi([&](CSimCardApi* l) { return l->OnDeviceArrival(device_path); });
}

int32_t ZRAPI_CALL ZRMaintance_GetDeviceCount() {
    // The maintenance exports call the library itself and not its Api(), so they make WithApi's
    // null test by hand.
    CSimLibrary* library = g_pLibrary;
    return library ? library->MaintenanceCount() : int32_t(ZR_ERR_NOT_INITIALISED);
}

IZRMaintance* ZRAPI_CALL ZRMaintance_Create(int32_t card_index) {
    CSimLibrary* library = g_pLibrary;
    // The return type has no room for a result code, so a missing instance is answered with null.
    return library ? library->CreateMaintenance(card_index) : nullptr;
}

}  // extern "C"
