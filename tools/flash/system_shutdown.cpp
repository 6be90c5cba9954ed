/*
 * Carries out power-off and restart requests, either through Windows or by appending a line to a
 * file. ProcessShutdown picks one of two static objects from an environment variable, so callers
 * hold a pointer they must not delete.
 */
#include "tools/flash/system_shutdown.h"

#include <windows.h>

namespace {

// Enables the shutdown privilege of the process, then asks the system.
class CSystemShutdown : public ISystemShutdown {
public:
    bool Request(bool restart) override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
        TOKEN_PRIVILEGES tp = {};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges can return TRUE without granting the privilege; only the last
        // error tells, and it must be read before CloseHandle can change it.
        bool ok = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid) &&
                  AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        return ok && ExitWindowsEx(restart ? EWX_REBOOT | EWX_FORCE : EWX_POWEROFF, SHTDN_REASON_MAJOR_SOFTWARE |
                                                                                     SHTDN_REASON_FLAG_PLANNED);
    }
};

class CRecordedShutdown : public ISystemShutdown {
public:
    explicit CRecordedShutdown(const wchar_t* path) : m_pPath(path) {}
    bool Request(bool restart) override {
        // Append access alone puts each write at the end of the file, so earlier requests are
        // kept.
        HANDLE h = CreateFileW(m_pPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const char* line = restart ? "restart\n" : "poweroff\n";
        DWORD put = 0;
        const bool ok = WriteFile(h, line, DWORD(lstrlenA(line)), &put, nullptr) != FALSE;
        CloseHandle(h);
        return ok;
    }

private:
    const wchar_t* m_pPath;
};

}  // namespace

ISystemShutdown* ProcessShutdown() {
    static wchar_t path[MAX_PATH];
    static CSystemShutdown system;
    // Keeps the pointer, not a copy, so the buffer is static too and each call refreshes it.
    static CRecordedShutdown recorded(path);
    const DWORD n = GetEnvironmentVariableW(L"QCTOOL_SHUTDOWN_RECORD", path, MAX_PATH);
    // Unset or empty gives 0, and a path that does not fit gives at least MAX_PATH; both select
    // the system's.
    if (n > 0 && n < MAX_PATH) return &recorded;
    return &system;
}
