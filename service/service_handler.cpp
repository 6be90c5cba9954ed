/*
 * Runs the Windows service from start to stop. The calls go in the order OnStart, DoServiceJob,
 * QuitJob: the first registers with the service control manager, the second builds everything up
 * and waits on the stop event, the third releases whatever was reached, also after a failed step.
 * ControlHandler runs on another thread and only sets that event to request a stop. Replies from
 * other threads reach the messenger under m_msgerLock and are dropped while there is none.
 */
#include "service/service_handler.h"

#include <dbt.h>
#include <ws2tcpip.h>

#include <ctime>
#include <cwchar>
#include <new>

#include "cardapi/zrapi.h"
#include "service/filter_registration.h"
#include "service/messenger/socket_env.h"
#include "service/service_log.h"
#include "service/service_names.h"
#include "service/sharemem/share_mem.h"
#include "service/wire/command_codec.h"
#include "service/wire/object_names.h"

CServiceHandler* g_pServiceHandler = nullptr;

// Lets code without a pointer to the handler, such as a port, answer a request. Without a handler
// the reply is dropped.
void ServiceReply(const COMMAND_HEADER& request, int result, const sockaddr_in& to) {
    if (g_pServiceHandler) g_pServiceHandler->ReplyCommand(request, result, to);
}

namespace {

const int kFirstPort = 10033;
// A heartbeat that finds no free package is skipped with a log line.
const int kHeartbeatPoolItems = 30;

// Exit codes of a start-up that failed, reported as the service-specific exit code.
enum : DWORD { FAILED_SOCKETS = 1, FAILED_CARD_API = 2, FAILED_MEMORY = 3, FAILED_BIND = 4 };

}  // namespace

CServiceHandler::CServiceHandler()
    : m_hStopEvent(nullptr),
      m_status(),
      m_hStatus(nullptr),
      m_pUdpMsger(nullptr),
      m_pManager(nullptr),
      m_hInitDone(nullptr),
      m_hDevNotify(nullptr),
      m_bDeviceChangesOff(false),
      m_bCardApiUp(false),
      m_nCheckPoint(1),
      m_nFailedStep(0) {
    g_pServiceHandler = this;
    wchar_t folder[MAX_PATH];
    ExecutableFolder(folder);
    // The full path matters: the Windows profile functions look for a bare file name in the
    // Windows directory.
    swprintf(m_szIniPath, MAX_PATH, L"%ls\\%ls", folder, kConfigFileName);
}

CServiceHandler::~CServiceHandler() { g_pServiceHandler = nullptr; }

void CServiceHandler::SetStatus(DWORD state, DWORD wait_hint) {
    m_status.dwCurrentState = state;
    m_status.dwWaitHint = wait_hint;
    // The control manager expects a rising check point while a state is pending and 0 otherwise. A
    // normal run reports 1 for start pending, 0 for running, 2 for stop pending and 0 for stopped.
    m_status.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : m_nCheckPoint++;
    if (m_hStatus) SetServiceStatus(m_hStatus, &m_status);
}

bool CServiceHandler::OnStart() {
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    m_hStatus = RegisterServiceCtrlHandlerExW(kServiceName, &CServiceHandler::ControlHandler, this);
    if (m_hStatus == nullptr) {
        ServiceLog("Handler not installed \n");
        return false;
    }
    SetStatus(SERVICE_START_PENDING);
    // Manual reset, so a stop request that comes during start-up stays set until DoServiceJob
    // reaches its wait.
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hStopEvent == nullptr) {
        SetStatus(SERVICE_STOPPED);
        return false;
    }
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    if (BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, none, 0, 0))
        m_hInitDone = CreateGlobalEvent(TRUE, FALSE, name);
    // Reported before DoServiceJob has started anything; the ready event, not this state, marks
    // the end of start-up. If that event could not be made, the service runs without it.
    SetStatus(SERVICE_RUNNING);
    return true;
}

bool CServiceHandler::WriteListenPort(int port) {
    wchar_t text[16];
    // 16 characters are enough for any 32-bit number: the longest takes 11 and the terminator.
    swprintf(text, 16, L"%d", port);
    return WritePrivateProfileStringW(L"COMM_PARAM", L"server_listen_port", text, m_szIniPath) != 0;
}

// A failed step records its code in m_nFailedStep and returns false; QuitJob then cleans up the
// members. What is still held only by a local variable has to be released here.
bool CServiceHandler::DoServiceJob() {
    if (!InitSocketEnv()) {
        ServiceLog("InitSocketEnv failed \n");
        m_nFailedStep = FAILED_SOCKETS;
        return false;
    }
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    init.service_flag = 1;
    lstrcpynA(init.log_tag, "@ZRAPI@", sizeof init.log_tag);
    if (ZRApi_SystemInit(&init) != 0) {
        m_nFailedStep = FAILED_CARD_API;
        return false;
    }
    // Tells QuitJob that the card API needs its matching uninit.
    m_bCardApiUp = true;
    const ZRAPI_DEBUG_INFO* debug = ZRApi_GetDebugInfo();
    SetServiceLogger(ZRApi_GetLogger(), debug && debug->capture_log, debug && debug->send_log);

    m_pManager = new (std::nothrow) CZRCardServerManager;
    CUdpMsger* msger = CreateUdpMsger();
    if (m_pManager == nullptr || msger == nullptr) {
        // The messenger is not yet a member, so QuitJob could not release it; the manager is one
        // and is left to QuitJob.
        if (msger) msger->Release();
        m_nFailedStep = FAILED_MEMORY;
        return false;
    }
    // The manager must be ready before the messenger opens, because OnNetCommand dispatches to it.
    m_pManager->Init();
    // Heartbeats can arrive as soon as the messenger is open.
    m_sockPkg_pool.Init(kHeartbeatPoolItems);

    msger->SetCallback([this](COMMAND_HEADER* payload, int length, sockaddr_in* from) {
        OnNetCommand(payload, length, from);
    });
    if (!msger->Open(nullptr, kFirstPort, true)) {
        msger->Release();
        ServiceLog("无法绑定网络端口(% d)", kFirstPort);
        m_nFailedStep = FAILED_BIND;
        return false;
    }
    {
        // Published only once it is open: until then the reply paths see null.
        ATLock_t lock(&m_msgerLock);
        m_pUdpMsger = msger;
    }
    const sockaddr_in* local = msger->GetLocalAddr();
    // The port comes from the bound socket and is in network byte order. For 10033 (0x2731) a
    // little-endian machine reads 0x3127, which is 12583, and ntohs turns it back.
    int port = ntohs(local->sin_port);
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &local->sin_addr, address, sizeof address);
    WriteListenPort(port);
    ServiceLog("start listen %s:%d \n", address, port);

    m_thProcessNetCommand.Start(&CServiceHandler::ProcessNetCommandThread, this, 0);
    m_thCheckClientLiving.Start(&CServiceHandler::CheckClientLivingThread, this, THREAD_PRIORITY_LOWEST);
    // Comes after the manager, messenger and heartbeat list are ready, as a device change uses all
    // three.
    ZRApi_SetDeviceChangedNotify(&CServiceHandler::DeviceChangedCB, this);

    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    if (const GUID* cls = ZRApi_GetDevInterfaceClassGUID()) filter.dbcc_classguid = *cls;
    // With a service handle the events arrive in ControlHandler as SERVICE_CONTROL_DEVICEEVENT. A
    // failure is only logged, and the service runs on without them.
    m_hDevNotify = RegisterDeviceNotificationW(m_hStatus, &filter, DEVICE_NOTIFY_SERVICE_HANDLE);
    if (m_hDevNotify == nullptr) ServiceLog("RegisterDeviceNotification DevClassGuid failed \n");

    // Set only now, when the messenger is listening and both worker threads have been started.
    if (m_hInitDone) SetEvent(m_hInitDone);
    ServiceLog("SetEvent m_hInitDone \n");
    RegisterFilters();
    ServiceLog("call register exe done \n");

    // A timeout just waits again; the stop event, or a wait that fails, ends the loop.
    while (WaitForSingleObject(m_hStopEvent, 2000) == WAIT_TIMEOUT) {
    }

    ZRApi_SetDeviceChangedNotify(nullptr, nullptr);
    {
        // The card API may give up waiting for a callback still running: wait for it here.
        ATLock_t lock(&m_deviceChangeLock);
        // A callback that comes later sees the flag and returns, so it cannot touch the manager
        // that QuitJob deletes.
        m_bDeviceChangesOff = true;
    }
    if (m_hDevNotify) {
        UnregisterDeviceNotification(m_hDevNotify);
        m_hDevNotify = nullptr;
    }
    ServiceLog("DoServiceJob quit \n");
    return true;
}

void CServiceHandler::ReleaseMessenger() {
    CUdpMsger* msger;
    {
        ATLock_t lock(&m_msgerLock);
        msger = m_pUdpMsger;
        // Taken out under the lock but released outside it, since a thread that is replying may be
        // waiting for the same lock.
        m_pUdpMsger = nullptr;
    }
    if (msger) msger->Release();
}

void CServiceHandler::QuitJob(bool failed) {
    ServiceLog("<<<<< ServiceHandler QuitJob \n");
    // This thread takes packages from the pool, so it has to end before the pool is cleared.
    m_thProcessNetCommand.Stop(nullptr, INFINITE);
    m_sockPkg_pool.Clear();
    ServiceLog("ProcessNetCommandThread quit done \n");
    // This thread calls the manager's DropEndedClients, so it must end before the manager is
    // deleted.
    m_thCheckClientLiving.Stop(nullptr, INFINITE);
    ServiceLog("CheckClientLivingThread quit done \n");
    if (m_hInitDone) {
        // Closing our handle does not clear the event for processes that hold it open, so it is
        // reset first.
        ResetEvent(m_hInitDone);
        CloseHandle(m_hInitDone);
        m_hInitDone = nullptr;
    }
    // Comes before the manager is deleted, because received commands are dispatched to it.
    ReleaseMessenger();
    ServiceLog("UdpMsger quit done \n");
    delete m_pManager;
    m_pManager = nullptr;
    if (m_bCardApiUp) {
        // The logger came from the card API, so it is detached before the API shuts down.
        SetServiceLogger(nullptr, false, false);
        ZRApi_SystemUninit();
        m_bCardApiUp = false;
    }
    if (m_hStopEvent) {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
    ServiceLog("ServiceHandler QuitJob done >>>>>\n");
    if (failed) {
        // The control manager looks at the specific code only with this exit code. A failed bind,
        // for example, is reported as 4.
        m_status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        m_status.dwServiceSpecificExitCode = m_nFailedStep;
    }
    // Comes last: once the service is reported stopped, the dispatcher may return and the process
    // end.
    SetStatus(SERVICE_STOPPED);
}

void CServiceHandler::SendNetPackage(uint8_t* buffer, int length, const sockaddr_in& to) {
    // buffer must begin with room for the packet header, which is written in place; length counts
    // that header too.
    FillPacketHeader(reinterpret_cast<NET_PACKET_HEADER*>(buffer), int64_t(_time64(nullptr)), uint32_t(length));
    ATLock_t lock(&m_msgerLock);
    if (m_pUdpMsger) m_pUdpMsger->SendTo(buffer, length, &to);
}

void CServiceHandler::ReplyCommand(const COMMAND_HEADER& request, int result, const sockaddr_in& to) {
    uint8_t reply[COMMAND_REPLY_DATAGRAM_SIZE];
    BuildReplyDatagram(reply, request, result, GetCurrentProcessId(), int64_t(_time64(nullptr)));
    // Held during the send, so that ReleaseMessenger cannot release the messenger in the middle of
    // it.
    ATLock_t lock(&m_msgerLock);
    if (m_pUdpMsger) m_pUdpMsger->SendTo(reply, int(sizeof reply), &to);
}

DWORD WINAPI CServiceHandler::ControlHandler(DWORD control, DWORD event_type, void* event_data, void* context) {
    auto* self = static_cast<CServiceHandler*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // Reported before the event is set; otherwise QuitJob could report stopped first and this
        // pending state would overwrite it. The teardown itself stays off this thread, because a
        // control handler must return quickly.
        self->SetStatus(SERVICE_STOP_PENDING);
        ServiceLog("want to stop Service \n");
        SetEvent(self->m_hStopEvent);
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
        break;
    case SERVICE_CONTROL_DEVICEEVENT:
        self->OnDeviceEvent(event_type, event_data);
        break;
    default:
        ServiceLog("Bad service request \n");
        break;
    }
    return NO_ERROR;
}

void CServiceHandler::OnDeviceEvent(DWORD event_type, void* event_data) {
    auto* header = static_cast<const DEV_BROADCAST_HDR*>(event_data);
    // Checked before the cast below: only interface events carry the device name that is read
    // there.
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    auto* device = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(event_data);
    if (event_type == DBT_DEVICEARRIVAL) {
        ServiceLogW(L"ServiceHandler: device arrival notify %ls \n", device->dbcc_name);
        ZRApi_OnDeviceArrival(device->dbcc_name);
    } else if (event_type == DBT_DEVICEREMOVECOMPLETE) {
        // A removal is only logged, while an arrival is also passed to the card API.
        ServiceLogW(L"ServiceHandler: device remove complete notify %ls \n", device->dbcc_name);
    }
}
