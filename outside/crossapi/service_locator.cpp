#include "outside/crossapi/service_locator.h"

#include <cwchar>
#include <new>

#include "service/service_names.h"
#include "service/wire/object_names.h"

namespace {

const DWORD kPollMs = 50;

// The service's configured folder and its current state; false when it is not installed.
bool QueryService(wchar_t (&folder)[MAX_PATH], DWORD* state) {
    bool ok = false;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (service) {
        DWORD needed = 0;
        QueryServiceConfigW(service, nullptr, 0, &needed);
        QUERY_SERVICE_CONFIGW* config = needed ? static_cast<QUERY_SERVICE_CONFIGW*>(operator new(needed, std::nothrow))
                                               : nullptr;
        SERVICE_STATUS status;
        if (config && QueryServiceConfigW(service, config, needed, &needed) &&
            ExecutableFolderOfCommand(config->lpBinaryPathName, folder, MAX_PATH) &&
            QueryServiceStatus(service, &status)) {
            *state = status.dwCurrentState;
            ok = true;
        }
        operator delete(config);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

// Waits for the ready event, which exists only while the service runs.
bool WaitReady(DWORD ready_ms) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, none, 0, 0)) return false;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (HANDLE ready = OpenEventW(SYNCHRONIZE, FALSE, name)) {
            DWORD r = WaitForSingleObject(ready, spent < ready_ms ? ready_ms - spent : 0);
            CloseHandle(ready);
            return r == WAIT_OBJECT_0;
        }
        if (spent >= ready_ms) return false;
        Sleep(kPollMs);
    }
}

}  // namespace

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

bool LocateService(DWORD ready_ms, uint16_t* port) {
    wchar_t folder[MAX_PATH];
    DWORD state = SERVICE_STOPPED;
    if (!QueryService(folder, &state) || state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING) return false;
    if (!WaitReady(ready_ms)) return false;
    wchar_t ini[MAX_PATH];
    if (swprintf(ini, MAX_PATH, L"%ls\\%ls", folder, kConfigFileName) < 0) return false;
    UINT value = GetPrivateProfileIntW(L"COMM_PARAM", L"server_listen_port", 0, ini);
    if (value == 0 || value > 65535) return false;
    *port = uint16_t(value);
    return true;
}
