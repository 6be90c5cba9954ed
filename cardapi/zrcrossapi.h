// The cross-process client library (libZRCardCrossApi_x64, libZRCardCrossApi_x86): the card
// API's calls for client processes, served by the card management service. Results are card
// result codes (0 = success) unless a comment says otherwise.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"

#ifdef ZRCROSSAPI_BUILD
#define ZRCROSSAPI_EXPORT __declspec(dllexport)
#else
#define ZRCROSSAPI_EXPORT
#endif

extern "C" {

// reserved: NULL.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SystemInit(void* reserved);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SystemUninit(void* reserved);
ZRCROSSAPI_EXPORT IZRApiLogger* ZRAPI_CALL ZRCrossApi_GetLogger();
ZRCROSSAPI_EXPORT const ZRAPI_DEBUG_INFO* ZRAPI_CALL ZRCrossApi_GetDebugInfo();
// size must be ZRAPI_DEVICE_INFO_SIZE; fills the service's device table.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
ZRCROSSAPI_EXPORT const ZR_WCHAR* ZRAPI_CALL ZRCrossApi_GetCardDescription(uint32_t card_type);

// Counted per client process by the service.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_CloseCard(ZRAPI_HANDLE card);
// Called after each device-change notice of the service.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
// Switched off with the same callback and context and enable 0.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx,
                                                                        int32_t enable, ZRAPI_HANDLE card,
                                                                        int32_t port);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetMediaInfo_2(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio,
                                                               ZRAPI_HANDLE card, int32_t port);
// size must be ZRCROSSAPI_CAPTURE_PARAM_SIZE.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_BeginCapture(ZRAPI_HANDLE* capture,
                                                             const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                                                             ZRAPI_HANDLE card, int32_t port);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_StopCapture(ZRAPI_HANDLE capture);
// size must be ZRCROSSAPI_SEND_PARAM_SIZE; the need-data callback gets event 1 whenever the
// card wants the next block.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param,
                                                          uint32_t size, ZRAPI_HANDLE card, int32_t port);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_StopSend(ZRAPI_HANDLE send);
// size must be ZRAPI_SEND_DATA_SIZE; 0: the block was taken.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetData(const ZRAPI_SEND_DATA* data, uint32_t size,
                                                        ZRAPI_HANDLE send);
// Control id 0 with 4 bytes: the device temperature.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetControl(void* data, uint32_t size, uint32_t control_id,
                                                           ZRAPI_HANDLE card, int32_t port);
// Nonzero on success. With (info, NULL, 0, &count): count = the number of standards the card
// can send; with (info, ids, capacity, NULL): the ids.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetSendVSTDArray(const ZRAPI_CARD_INFO* info, uint32_t* ids,
                                                                 uint32_t capacity, uint32_t* count);
// Nonzero: the card can send that standard.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_IsSendVSTDSupport(uint32_t video_standard,
                                                                  const ZRAPI_CARD_INFO* info);

}  // extern "C"
