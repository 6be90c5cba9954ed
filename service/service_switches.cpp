#include "service/service_switches.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "service/service_names.h"
#include "service/servicecontrol.h"
#include "service/wire/object_names.h"

namespace {

// How long "/start" waits for the service to be ready.
const DWORD kReadyTimeoutMs = 30000;

bool Install(CServiceControl& sc) {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    wchar_t path[MAX_PATH + 2];
    swprintf(path, MAX_PATH + 2, L"\"%ls\"", exe);
    if (!sc.Create(path, kServiceName, kServiceDisplayName, SERVICE_AUTO_START)) return false;
    wchar_t description[256];
    swprintf(description, 256, L"%ls respond API request, allow multi applications to use the hardware resource",
             kServiceDisplayName);
    return sc.SetDescription(kServiceName, description);
}

DWORD ServiceState() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return SERVICE_STOPPED;
    DWORD state = SERVICE_STOPPED;
    if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

bool ReadyEventSet() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, none, 0, 0)) return false;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (!event) return false;
    bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    CloseHandle(event);
    return set;
}

// A start succeeds when the service becomes ready, not merely when it was launched: its
// start-up job can still fail (card API, socket) and stop it. The start call's own answer is
// not trusted either way: on a prefix that is still booting it can time out although the
// service comes up.
bool Start(CServiceControl& sc) {
    sc.Start(kServiceName);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kReadyTimeoutMs) {
        if (ReadyEventSet()) return true;
        if (ServiceState() == SERVICE_STOPPED) return false;
        Sleep(50);
    }
    return false;
}

struct SWITCH {
    const char* text;
    const char* verb;
    bool (*run)(CServiceControl&);
};

const SWITCH kSwitches[] = {
    {"/install", "Install", &Install},
    {"/uninstall", "Uninstall", [](CServiceControl& sc) { return sc.Delete(kServiceName) != FALSE; }},
    {"/start", "Start", &Start},
    {"/stop", "Stop", [](CServiceControl& sc) { return sc.Stop(kServiceName) != FALSE; }},
};

}  // namespace

bool RunServiceSwitch(const char* arg, int* exit_code) {
    for (const SWITCH& s : kSwitches) {
        if (_strnicmp(arg, s.text, 10) != 0) continue;
        CServiceControl sc;
        bool ok = s.run(sc);
        printf("%s service %ls %s \n", s.verb, kServiceDisplayName, ok ? "success" : "failed");
        *exit_code = ok ? 0 : 1;
        return true;
    }
    return false;
}
