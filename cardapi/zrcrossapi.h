// The cross-process client library (libZRCardCrossApi_x64, libZRCardCrossApi_x86): the card
// API's calls for client processes, served by the card management service. Results are card
// result codes (0 = success) unless a comment says otherwise; besides the service's and the
// card API's own: 1 before ZRCrossApi_SystemInit (or after ZRCrossApi_SystemUninit), 5 for a
// NULL pointer, a handle that is not open or a port the card does not have, 23 for a record
// size other than the one named, 30 when the service did not answer within 5 seconds (or within
// 20 seconds while the service that answered before still runs).
//
// Finding the service: the service control manager names the executable of the service
// QUORINCARD_MANAGE_SERVICE (its binary path, in double quotes); the service writes its UDP
// port on 127.0.0.1 into "CardConfig.ini" beside that executable (section COMM_PARAM, key
// server_listen_port) and sets "Global\QUORINCARD_CROSS_SERVICE_INIT_DONE_EVENT" when it is
// ready. ZRCrossApi_SystemInit waits up to 5 seconds for that event, then asks the service once.
//
// Threads: the library beats its heartbeat every 5 seconds and takes the service's replies and
// device-change notices (from the service's own endpoint only) on threads of its own. Each
// capture, send and signal subscription has one more thread, which calls the caller's
// callbacks. Calls may come from any thread; the requests of one card, and of one port, go to
// the service one at a time.
//
// Logging: the logger writes to the debugger output and, when the environment variable
// QUORINCARD_CROSSAPI_LOG_FILE names a file at the first ZRCrossApi_SystemInit, appends to it.
// The debug information's log_level is the environment variable QUORINCARD_CROSSAPI_LOG_LEVEL
// (decimal; read at every ZRCrossApi_SystemInit), 1 when it is not set.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"
#include "cardapi/zrresult.h"

#ifdef ZRCROSSAPI_BUILD
#define ZRCROSSAPI_EXPORT __declspec(dllexport)
#else
#define ZRCROSSAPI_EXPORT
#endif

extern "C" {

// reserved: NULL. 0, 2 when started already, 31 ("No cross api service") when no service is
// installed and running or none answers, 32 when the socket cannot be made.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SystemInit(void* reserved);
// Stops every thread of the library and gives back at the service what the process still
// holds (captures, sends, signal subscriptions, cards), waiting at most a second for each reply
// and not at all once one did not come. No callback runs after it returns. It never waits for
// a thread's exit, so a module may call it from its teardown under the loader lock.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SystemUninit(void* reserved);
// Both are valid whenever the library is loaded, started or not.
ZRCROSSAPI_EXPORT IZRApiLogger* ZRAPI_CALL ZRCrossApi_GetLogger();
ZRCROSSAPI_EXPORT const ZRAPI_DEBUG_INFO* ZRAPI_CALL ZRCrossApi_GetDebugInfo();
// size must be ZRAPI_DEVICE_INFO_SIZE; copies the service's device table.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
// A static text; "QuorinCard" for a model the library does not know. Needs no start.
ZRCROSSAPI_EXPORT const ZR_WCHAR* ZRAPI_CALL ZRCrossApi_GetCardDescription(uint32_t card_type);

// info: the card's record in the device table (the library keeps a copy). Each open gives a
// handle of its own; the service counts the process once, and the process's last close of the
// card closes it there and ends the process's captures, sends and signal callbacks on the card.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_CloseCard(ZRAPI_HANDLE card);
// One callback for the process, called on a library thread after each device-change notice of
// the service (the device table is read again by then); NULL unregisters. No callback runs
// after the call that replaced it returns.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
// Called on a library thread at each input change of the capture port (the service has then
// stopped the port's capture: stop it, then begin it again). Switched off with the same callback and context
// and enable 0; no call of that callback follows. A callback may switch itself off.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx,
                                                                        int32_t enable, ZRAPI_HANDLE card,
                                                                        int32_t port);
// Filled from the port's block after the service's answer; audio may be NULL. This call and
// ZRCrossApi_GetControl hold the port's block against the library in every other process from
// the request until the answer is read.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetMediaInfo_2(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio,
                                                               ZRAPI_HANDLE card, int32_t port);
// size must be ZRCROSSAPI_CAPTURE_PARAM_SIZE (the record has no capture_flag). The callbacks
// run on a library thread: every frame, then its audio block, as ZRAPI_CAPTURE_DATA whose
// bytes are valid during the call. 5 when the running capture of the port has other sample
// bits, 7 when this process captures the port already.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_BeginCapture(ZRAPI_HANDLE* capture,
                                                             const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                                                             ZRAPI_HANDLE card, int32_t port);
// No callback of the capture runs after it returns (called from one of them, that one is the
// last).
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_StopCapture(ZRAPI_HANDLE capture);
// size must be ZRCROSSAPI_SEND_PARAM_SIZE; the process becomes the port's owner (8 while
// another live process owns it). The need-data callback gets event 1 on a library thread
// whenever the card wants the next block, the first time at once.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param,
                                                          uint32_t size, ZRAPI_HANDLE card, int32_t port);
// No need-data callback runs after it returns.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_StopSend(ZRAPI_HANDLE send);
// size must be ZRAPI_SEND_DATA_SIZE. The library copies the block into the port's write-data
// block: the send's frame (video_len at least the frame's bytes, at most video_buf_size) and
// each audio plane (audio_len at most its audio_buf_size), then the card takes it. 0: the
// block was taken; 15 for a frame that is too short or larger than the write-data block, 16 for
// an audio plane longer than the block's audio buffers, 26 when the card's queue is full.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_SetData(const ZRAPI_SEND_DATA* data, uint32_t size,
                                                        ZRAPI_HANDLE send);
// size at most 2,048 bytes. Control id 0 with 4 bytes: the device temperature.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetControl(void* data, uint32_t size, uint32_t control_id,
                                                           ZRAPI_HANDLE card, int32_t port);
// Nonzero on success (needs no start). With (info, NULL, 0, &count): count = the number of
// standards the card can send; with (info, ids, capacity, NULL): the ids, in id order. 0 for a
// card without a send port.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_GetSendVSTDArray(const ZRAPI_CARD_INFO* info, uint32_t* ids,
                                                                 uint32_t capacity, uint32_t* count);
// Nonzero: the card can send that standard.
ZRCROSSAPI_EXPORT int32_t ZRAPI_CALL ZRCrossApi_IsSendVSTDSupport(uint32_t video_standard,
                                                                  const ZRAPI_CARD_INFO* info);

}  // extern "C"
