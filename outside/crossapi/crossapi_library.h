// CCrossLibrary: the started client library of this process, between ZRCrossApi_SystemInit
// and ZRCrossApi_SystemUninit: the link to the service, the device table, and the cards,
// captures, sends and signal subscriptions that this process holds. Every operation returns a
// card result code; the exports (crossapi_exports.cpp) check nothing but the library's state.
#pragma once

#include "outside/crossapi/capture_stream.h"
#include "outside/crossapi/card_session.h"
#include "outside/crossapi/handle_table.h"
#include "outside/crossapi/send_stream.h"
#include "outside/crossapi/service_link.h"
#include "outside/crossapi/signal_watch.h"

class CCrossLibrary : public CRefCounted_t {
public:
    enum : DWORD {
        kReadyMs = 5000,        // for the service's ready event
        kReleaseReplyMs = 1000, // for each reply at shut-down
        // For a port's block, which another process may hold while it waits for its reply.
        kExchangeMs = CServiceLink::kBusyReplyMs + CServiceLink::kReplyTimeoutMs,
    };

    CCrossLibrary();

    // Finds the service, opens the link and asks the service once: ZR_OK, ZR_ERR_NO_SERVICE
    // when no service answers, ZR_ERR_SOCKET or ZR_ERR_MEMORY.
    int Start();
    // Stops every thread of the library and gives back at the service what this process
    // still holds (captures, sends, signal subscriptions, cards), waiting briefly for each
    // reply and not at all once the service has failed to answer. In a process that is
    // exiting (its threads are gone) it does nothing.
    void Shutdown();

    int GetDeviceInfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
    int OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
    int CloseCard(ZRAPI_HANDLE card);
    int SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
    int SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card,
                                int32_t port);
    int GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port);
    int GetControl(void* data, uint32_t size, uint32_t control_id, ZRAPI_HANDLE card, int32_t port);
    int BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                     int32_t port);
    int StopCapture(ZRAPI_HANDLE capture);
    int BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                  int32_t port);
    int StopSend(ZRAPI_HANDLE send);
    int SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send);

private:
    enum { MAX_WATCHES = ZRAPI_MAX_CARDS * ZRAPI_MAX_PORTS };

    ~CCrossLibrary() override;
    // The card of a handle with a reference for the caller, when port is one of its ports.
    CCardSession* FindPort(ZRAPI_HANDLE card, int32_t port);
    // The result of a handle table that refused an object: closing, or full.
    int Refused() const;
    // After the service's begin: starts the new stream and hands out its handle. When either
    // fails, the service is told to stop again (undo, on the held channel).
    template <class T>
    int Adopt(THandleTable_t<T>& table, T* made, CChannelHold_t* hold, uint32_t undo, ZRAPI_HANDLE* out);
    // Takes a stream out of its table and stops its thread, then tells the service (stop).
    template <class T>
    int Drop(THandleTable_t<T>& table, ZRAPI_HANDLE handle, uint32_t stop);
    bool SerialOpen(const GUID& serial);
    // At the process's last close of a card, which ends them at the service: stops and drops
    // the card's captures, sends and signal watches, without asking the service.
    void StopOnCard(const GUID& serial);
    int FindWatch(const GUID& serial, int32_t port) const;  // under m_signalLock
    int SwitchOff(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, const GUID& serial, int32_t port);

    CServiceLink* m_pLink;
    CShareMem m_deviceTable;
    volatile LONG m_bClosing;
    THandleTable_t<CCardSession> m_cards;
    THandleTable_t<CCaptureStream> m_captures;
    THandleTable_t<CSendStream> m_sends;
    TLock_t m_signalLock;  // the watches; each switch on; a switch off, but not its wait for a callback
    CSignalWatch* m_pWatches[MAX_WATCHES];
    CDeviceNotices* m_pNotices;
};
