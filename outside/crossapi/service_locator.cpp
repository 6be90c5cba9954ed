/*
 * Finds the service and its UDP port without sending it anything. LocateService asks the service
 * control manager for the executable's folder and the process id, waits until the ready event is
 * set, and only then reads the port from the ini file in that folder, since the port counts as
 * written once the service is ready. ServiceRunsAs asks the manager later whether that same
 * process still runs.
 */
#include "outside/crossapi/service_locator.h"

#include <cwchar>
#include <new>

#include "service/service_names.h"
#include "service/wire/object_names.h"

namespace {

const DWORD kPollMs = 50;

// The service, opened in the service control manager for `access`; closed with the object.
class CServiceQuery_t {
public:
    // A failed open leaves a null handle, on which Status and Folder return false. The access must
    // cover the later calls: Folder needs SERVICE_QUERY_CONFIG, Status needs SERVICE_QUERY_STATUS.
    explicit CServiceQuery_t(DWORD access) : m_hManager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)),
                                             m_hService(nullptr) {
        if (m_hManager) m_hService = OpenServiceW(m_hManager, kServiceName, access);
    }
    ~CServiceQuery_t() {
        if (m_hService) CloseServiceHandle(m_hService);
        if (m_hManager) CloseServiceHandle(m_hManager);
    }
    CServiceQuery_t(const CServiceQuery_t&) = delete;
    CServiceQuery_t& operator=(const CServiceQuery_t&) = delete;

    // False when the service is not installed.
    bool Status(SERVICE_STATUS_PROCESS* status) const {
        DWORD needed = 0;
        return m_hService && QueryServiceStatusEx(m_hService, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(status),
                                                  sizeof *status, &needed);
    }
    // The folder of the service's executable.
    bool Folder(wchar_t (&folder)[MAX_PATH]) const {
        DWORD needed = 0;
        if (!m_hService) return false;
        // The first call, without a buffer, fails but fills in the size. The path string lies
        // inside the buffer of the second call, so the folder is copied out before that is freed.
        QueryServiceConfigW(m_hService, nullptr, 0, &needed);
        auto* config = needed ? static_cast<QUERY_SERVICE_CONFIGW*>(operator new(needed, std::nothrow)) : nullptr;
        bool ok = config && QueryServiceConfigW(m_hService, config, needed, &needed) &&
                  ExecutableFolderOfCommand(config->lpBinaryPathName, folder, MAX_PATH);
        operator delete(config);
        return ok;
    }

private:
    SC_HANDLE m_hManager;
    SC_HANDLE m_hService;
};

// Waits for the ready event, which exists only while the service runs.
bool WaitReady(DWORD ready_ms) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, none, 0, 0)) return false;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (HANDLE ready = OpenEventW(SYNCHRONIZE, FALSE, name)) {
            // Waits only for what is left of ready_ms: found after 500 of 2000 ms, the event gets
            // 1500.
            DWORD r = WaitForSingleObject(ready, spent < ready_ms ? ready_ms - spent : 0);
            CloseHandle(ready);
            return r == WAIT_OBJECT_0;
        }
        if (spent >= ready_ms) return false;
        Sleep(kPollMs);
    }
}

}  // namespace

// For C:\Card\svc.exe, quoted or not, slash stops just behind the last backslash, so length is 7
// (C:\Card without its separator) and capacity must be at least 8. A bare svc.exe has no folder
// and gives false; folder is written only on success.
bool ExecutableFolderOfCommand(const wchar_t* command, wchar_t* folder, size_t capacity) {
    if (!command || capacity == 0) return false;
    const wchar_t* begin = command;
    while (*begin == L' ') ++begin;
    const wchar_t* end;
    if (*begin == L'"') {
        end = wcschr(++begin, L'"');
        if (!end) return false;
    } else {
        end = begin + wcscspn(begin, L" ");
    }
    const wchar_t* slash = end;
    while (slash > begin && slash[-1] != L'\\' && slash[-1] != L'/') --slash;
    if (slash == begin) return false;  // no folder
    size_t length = size_t(slash - 1 - begin);
    if (length + 1 > capacity) return false;
    wmemcpy(folder, begin, length);
    folder[length] = 0;
    return true;
}

// A stopped service reports process id 0, so a pid of 0 is refused before the manager is asked.
bool ServiceRunsAs(uint32_t pid) {
    SERVICE_STATUS_PROCESS status;
    return pid != 0 && CServiceQuery_t(SERVICE_QUERY_STATUS).Status(&status) &&
           status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId == pid;
}

bool LocateService(DWORD ready_ms, uint16_t* port, uint32_t* pid) {
    wchar_t folder[MAX_PATH];
    SERVICE_STATUS_PROCESS status;
    {
        CServiceQuery_t service(SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
        if (!service.Folder(folder) || !service.Status(&status) || status.dwCurrentState == SERVICE_STOPPED ||
            status.dwCurrentState == SERVICE_STOP_PENDING)
            return false;
    }
    if (!WaitReady(ready_ms)) return false;
    wchar_t ini[MAX_PATH];
    if (swprintf(ini, MAX_PATH, L"%ls\\%ls", folder, kConfigFileName) < 0) return false;
    // A missing file or key gives the default 0, which counts as no port; the upper limit keeps
    // the cast to uint16_t from cutting the value.
    UINT value = GetPrivateProfileIntW(L"COMM_PARAM", L"server_listen_port", 0, ini);
    if (value == 0 || value > 65535) return false;
    *port = uint16_t(value);
    *pid = status.dwProcessId;
    return true;
}
