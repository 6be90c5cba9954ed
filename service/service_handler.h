// CServiceHandler: the running service. It brings up the card API, the card manager, the
// messenger, the heartbeat threads and the device notifications in a fixed order, sets the
// ready event, waits for a stop request and tears everything down in the reverse order.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "common/fifolist.h"
#include "common/thread.h"
#include "service/beat_clients.h"
#include "service/card_manager.h"
#include "service/lock.h"
#include "service/messenger/socket_package.h"
#include "service/messenger/udp_msger.h"

class CServiceHandler {
public:
    CServiceHandler();
    ~CServiceHandler();
    CServiceHandler(const CServiceHandler&) = delete;
    CServiceHandler& operator=(const CServiceHandler&) = delete;

    // Registers the control handler, makes the stop and ready events, reports running.
    bool OnStart();
    // Start-up steps, then the wait for the stop request. False when a step failed.
    bool DoServiceJob();
    // Stops everything in order and reports stopped; failed: the start-up job failed.
    void QuitJob(bool failed);

    void ReplyCommand(const COMMAND_HEADER& request, int result, const sockaddr_in& to);
    void SendNetPackage(uint8_t* buffer, int length, const sockaddr_in& to);

private:
    static DWORD WINAPI ControlHandler(DWORD control, DWORD event_type, void* event_data, void* context);
    static void ZRAPI_CALL DeviceChangedCB(uint64_t, uint64_t, void* context);
    static DWORD WINAPI ProcessNetCommandThread(void* context);
    static DWORD WINAPI CheckClientLivingThread(void* context);

    void SetStatus(DWORD state, DWORD wait_hint = 0);
    void OnNetCommand(COMMAND_HEADER* payload, int length, sockaddr_in* from);
    void OnZRDeviceChanged();
    void OnDeviceEvent(DWORD event_type, void* event_data);
    // A heartbeat that the sender check let through.
    void RecordHeartbeat(uint32_t pid, const sockaddr_in& from);
    void ExpireSilentClients();
    void ReleaseMessenger();
    bool WriteListenPort(int port);

    HANDLE m_hStopEvent;
    SERVICE_STATUS m_status;
    SERVICE_STATUS_HANDLE m_hStatus;
    CFifoList<SOCKET_PACKAGE> m_sockPkg_pool;
    TThread_t m_thProcessNetCommand;
    TThread_t m_thCheckClientLiving;
    wchar_t m_szIniPath[MAX_PATH];
    TLock_t m_msgerLock;  // guards m_pUdpMsger against the threads that reply
    CUdpMsger* m_pUdpMsger;
    CBeatClients_t m_beatClients;
    TLock_t m_beatClientLock;
    CZRCardServerManager* m_pManager;
    HANDLE m_hInitDone;
    HDEVNOTIFY m_hDevNotify;
    TLock_t m_deviceChangeLock;  // held by a device-change callback for its whole run
    bool m_bDeviceChangesOff;
    bool m_bCardApiUp;
    DWORD m_nCheckPoint;
    DWORD m_nFailedStep;  // the service-specific exit code of a failed start-up
};

// The one handler of the process, reached by the reply path.
extern CServiceHandler* g_pServiceHandler;
