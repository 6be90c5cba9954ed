// The card API library (libZRCardApi_x64) as the service and the maintenance tools call it.
// Results are card result codes (0 = success) unless a comment says otherwise. Order of use:
// ZRApi_SystemInit, the calls, ZRApi_SystemUninit after every card is closed.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"
#include "cardapi/zrresult.h"

#ifdef ZRCARDAPI_BUILD
#define ZRCARDAPI_EXPORT __declspec(dllexport)
#else
#define ZRCARDAPI_EXPORT
#endif

extern "C" {

ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SystemInit(const ZRAPI_INIT_PARAM* param);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SystemUninit();
// The logger and the debug information stay valid until ZRApi_SystemUninit; NULL when absent.
ZRCARDAPI_EXPORT IZRApiLogger* ZRAPI_CALL ZRApi_GetLogger();
ZRCARDAPI_EXPORT const ZRAPI_DEBUG_INFO* ZRAPI_CALL ZRApi_GetDebugInfo();
// size must be ZRAPI_DEVICE_INFO_SIZE.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
// Display name of a model; a static text owned by the library.
ZRCARDAPI_EXPORT const ZR_WCHAR* ZRAPI_CALL ZRApi_GetCardDescription(uint32_t card_type);

ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_CloseCard(ZRAPI_HANDLE card);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port,
                                                       uint32_t* value1, uint32_t* value2);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_GetMediaInfo_2(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio,
                                                         ZRAPI_HANDLE card, int32_t port);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_GetControl(void* data, uint32_t size, uint32_t control_id,
                                                     ZRAPI_HANDLE card, int32_t port);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SetControl(const void* data, uint32_t size, uint32_t control_id,
                                                     ZRAPI_HANDLE card, int32_t port);
// Switched off with (NULL, NULL, 0, card, port); no callback runs after that call returns.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx,
                                                                  int32_t enable, ZRAPI_HANDLE card,
                                                                  int32_t port);
// size must be ZRAPI_CAPTURE_PARAM_SIZE; callbacks run on library threads until stop.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param,
                                                       uint32_t size, ZRAPI_HANDLE card, int32_t port);
// No callback of the capture runs after it returns.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_StopCapture(ZRAPI_HANDLE capture);
// size must be ZRAPI_SEND_PARAM_SIZE.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param,
                                                    uint32_t size, ZRAPI_HANDLE card, int32_t port);
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_StopSend(ZRAPI_HANDLE send);
// size must be ZRAPI_SEND_DATA_SIZE; 0: the block was taken.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send);

// Called on each change of the card set; NULL unregisters.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
ZRCARDAPI_EXPORT const GUID* ZRAPI_CALL ZRApi_GetDevInterfaceClassGUID();
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRApi_OnDeviceArrival(const ZR_WCHAR* device_path);

// Maintenance: a count of cards, and one object per card freed by its Release.
ZRCARDAPI_EXPORT int32_t ZRAPI_CALL ZRMaintance_GetDeviceCount();
ZRCARDAPI_EXPORT IZRMaintance* ZRAPI_CALL ZRMaintance_Create(int32_t card_index);

}  // extern "C"
