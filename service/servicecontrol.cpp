/*
 * Manages services through one control manager handle, opened by the constructor and shared by all
 * operations until the destructor closes it. Apart from creation, an operation opens the named
 * service for that one call, with rights picked for the call, and CServiceHandle_t closes it on
 * return. Nothing about a service is remembered between calls, so its state is asked anew each
 * time.
 */
#include "service/servicecontrol.h"

namespace {

// An opened service handle, closed on every exit path.
class CServiceHandle_t {
public:
    // A null manager or a failed open both leave a null handle, so callers test Get() before use.
    CServiceHandle_t(SC_HANDLE manager, const wchar_t* name, DWORD access)
        : m_h(manager ? OpenServiceW(manager, name, access) : nullptr) {}
    ~CServiceHandle_t() {
        if (m_h) CloseServiceHandle(m_h);
    }
    CServiceHandle_t(const CServiceHandle_t&) = delete;
    CServiceHandle_t& operator=(const CServiceHandle_t&) = delete;
    SC_HANDLE Get() const { return m_h; }

private:
    SC_HANDLE m_h;
};

// Pending and paused states count as not running, and so does a failed query.
bool QueryRunning(SC_HANDLE service) {
    SERVICE_STATUS status;
    return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
}

}  // namespace

CServiceControl::CServiceControl() : m_hSCManager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}

CServiceControl::~CServiceControl() {
    if (m_hSCManager) CloseServiceHandle(m_hSCManager);
}

BOOL CServiceControl::Exists(const wchar_t* name) {
    if (!m_hSCManager) return FALSE;
    CServiceHandle_t service(m_hSCManager, name, SERVICE_QUERY_CONFIG);
    // FALSE means the service could not be opened, which covers a refused access as well as a
    // missing service.
    return service.Get() != nullptr;
}

BOOL CServiceControl::IsRunning(const wchar_t* name) {
    if (!m_hSCManager) return FALSE;
    CServiceHandle_t service(m_hSCManager, name, SERVICE_QUERY_STATUS);
    return service.Get() && QueryRunning(service.Get());
}

BOOL CServiceControl::Start(const wchar_t* name) {
    if (!m_hSCManager) return FALSE;
    CServiceHandle_t service(m_hSCManager, name, SERVICE_START);
    // StartServiceW returns once the launch is accepted, not when the service is ready, and it
    // fails for a service that already runs.
    return service.Get() && StartServiceW(service.Get(), 0, nullptr);
}

BOOL CServiceControl::Stop(const wchar_t* name) {
    if (!m_hSCManager) return FALSE;
    CServiceHandle_t service(m_hSCManager, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service.Get()) return FALSE;
    // This check is why the handle also asks for SERVICE_QUERY_STATUS. A service that is not
    // running gets no control and counts as success.
    if (!QueryRunning(service.Get())) return TRUE;
    SERVICE_STATUS status;
    return ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
}

BOOL CServiceControl::Create(const wchar_t* path, const wchar_t* name, const wchar_t* display_name,
                             DWORD start_type) {
    if (!m_hSCManager) return FALSE;
    // Lets a repeated install succeed, where CreateServiceW would fail on the duplicate name.
    if (Exists(name)) return TRUE;
    SC_HANDLE service = CreateServiceW(m_hSCManager, name, display_name, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, start_type, SERVICE_ERROR_NORMAL, path, nullptr,
                                       nullptr, L"\0", nullptr, nullptr);
    if (!service) return FALSE;
    CloseServiceHandle(service);
    return TRUE;
}

BOOL CServiceControl::SetDescription(const wchar_t* name, const wchar_t* text) {
    if (!m_hSCManager) return FALSE;
    // The lock is optional: without it the change still goes ahead and only the unlock is skipped.
    // The inner block closes the service handle before the lock is released.
    SC_LOCK lock = LockServiceDatabase(m_hSCManager);
    {
        CServiceHandle_t service(m_hSCManager, name, SERVICE_CHANGE_CONFIG);
        if (service.Get()) {
            SERVICE_DESCRIPTIONW description = {const_cast<wchar_t*>(text)};
            ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
        }
    }
    if (lock) UnlockServiceDatabase(lock);
    return TRUE;
}

BOOL CServiceControl::Delete(const wchar_t* name) {
    if (!m_hSCManager) return FALSE;
    CServiceHandle_t service(m_hSCManager, name, DELETE | SERVICE_STOP);
    if (!service.Get()) return FALSE;
    SERVICE_STATUS status;
    // The result is ignored because the control fails for a stopped service, which must still be
    // deleted. The entry disappears only when the service has stopped and all handles to it are
    // closed.
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    return DeleteService(service.Get());
}
