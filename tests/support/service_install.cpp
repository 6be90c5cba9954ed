#include "tests/support/service_install.h"

#include <cstdio>

#include "tests/support/svc_test_client.h"
#include "tests/support/text_file.h"
#include "tests/support/wait_until.h"

namespace qctest {

namespace {

const wchar_t kServiceName[] = L"QUORINCARD_MANAGE_SERVICE";
const wchar_t* const kInstallFiles[] = {
    L"QuorinCardManageService_x64.exe", L"libZRCardApi_x64.dll", L"CrashRpt.dll", L"ZRCardFilter.x64.dll",
};
const wchar_t kX86Filter[] = L"ZRCardFilter.x86.dll";

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Widen(const char* s) {
    std::wstring w;
    while (*s) w += wchar_t(*s++);
    return w;
}

// The service's status with its process; false when it is not installed.
bool QueryServiceProcess(SERVICE_STATUS_PROCESS* out) {
    bool ok = false;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return ok;
    if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS)) {
        DWORD needed = 0;
        ok = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(out), sizeof *out,
                                  &needed) != FALSE;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

// A service that an earlier test left installed, its test process killed before it could
// uninstall it: stopped and removed. Otherwise "/install" would find it and leave it serving
// the earlier test's folder and cards. (The service control manager starts the service, so
// the job that ends a test's own processes does not hold it.)
void RemoveLeftoverService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)) {
        SERVICE_STATUS_PROCESS status;
        DWORD needed = 0;
        HANDLE process = nullptr;
        if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                 &needed) &&
            status.dwCurrentState != SERVICE_STOPPED)
            process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, status.dwProcessId);
        SERVICE_STATUS stopping;
        ControlService(service, SERVICE_CONTROL_STOP, &stopping);
        if (process) {
            if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
            CloseHandle(process);
        }
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

}  // namespace

DWORD QueryServiceState() {
    SERVICE_STATUS_PROCESS status;
    return QueryServiceProcess(&status) ? status.dwCurrentState : SERVICE_STOPPED;
}

CServiceInstall_t::CServiceInstall_t(const std::string& description) : m_folder(L"service") {
    RemoveLeftoverService();
    for (const wchar_t* file : kInstallFiles)
        CopyFileW(BesideThisProgram(file).c_str(), (Folder() + L"\\" + file).c_str(), FALSE);
    // The 32-bit filter module (x86 builds) in x86\, where an installed kit has it.
    const std::wstring x86_filter = BesideThisProgram(kX86Filter);
    if (FileExists(x86_filter) && CreateDirectoryW((Folder() + L"\\x86").c_str(), nullptr))
        CopyFileW(x86_filter.c_str(), X86Filter().c_str(), FALSE);
    WriteTextFile(Folder() + L"\\simcard.ini", description);
}

CServiceInstall_t::~CServiceInstall_t() {
    Stop();
    Switch("/uninstall");
}

CHILD_RESULT CServiceInstall_t::Switch(const char* sw) { return RunProgram(Service(), Widen(sw), 60000); }

bool CServiceInstall_t::Start() {
    for (const char* sw : {"/install", "/start"}) {
        const CHILD_RESULT run = Switch(sw);
        if (run.exit_code != 0) {
            fprintf(stderr, "[service] %s ended with %lu: %s", sw, run.exit_code, run.output.c_str());
            return false;
        }
    }
    return true;
}

bool CServiceInstall_t::Stop() {
    // The service process may still be ending when the service reports stopped; until it has
    // ended, a new start of the service can fail.
    const DWORD kStopMs = 10000;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, ServicePid());
    Switch("/stop");
    bool stopped = WaitUntil([] { return QueryServiceState() == SERVICE_STOPPED; }, kStopMs, 20);
    if (!stopped) fprintf(stderr, "[service] still in state %lu %lu ms after /stop\n", QueryServiceState(), kStopMs);
    if (process) {
        if (stopped && WaitForSingleObject(process, kStopMs) != WAIT_OBJECT_0) {
            fprintf(stderr, "[service] stopped, but its process still ran %lu ms later\n", kStopMs);
            stopped = false;
        }
        CloseHandle(process);
    }
    return stopped;
}

std::wstring CServiceInstall_t::X86Filter() const { return Folder() + L"\\x86\\" + kX86Filter; }

bool CServiceInstall_t::HasX86Filter() const { return FileExists(X86Filter()); }

uint16_t CServiceInstall_t::Port() const { return ReadServicePort(Folder()); }

std::string CServiceInstall_t::ReadSendRecord() const { return ReadTextFile(Folder() + L"\\simcard_send.txt"); }
std::string CServiceInstall_t::ReadCardLog() const { return ReadTextFile(Folder() + L"\\simcard.log"); }

DWORD CServiceInstall_t::ServicePid() const {
    SERVICE_STATUS_PROCESS status;
    return QueryServiceProcess(&status) ? status.dwProcessId : 0;
}

}  // namespace qctest
