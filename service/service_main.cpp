// The service program: with a switch it installs, uninstalls, starts or stops the service and
// prints one result line; without one it runs as the service under the service control manager.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "service/crash_guard.h"
#include "service/service_handler.h"
#include "service/service_log.h"
#include "service/service_names.h"
#include "service/service_switches.h"

namespace {

void WINAPI ServiceMain(DWORD, wchar_t**) {
    CCrashGuard_t crash;
    {
        CServiceHandler handler;
        if (handler.OnStart()) {
            bool ok = handler.DoServiceJob();
            handler.QuitJob(!ok);
        }
        ServiceLog("ServiceMain quit \n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        int code = 0;
        if (RunServiceSwitch(argv[1], &code)) return code;
    }
    wchar_t name[64];
    lstrcpynW(name, kServiceName, 64);
    SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        printf("Register Service %ls Main Function Error \n", kServiceDisplayName);
        return 1;
    }
    return 0;
}
