// Stand-in crash reporter: on an unhandled exception it writes a minidump into the report
// folder ("<app>_<version>_<yyyymmdd-hhmmss>_<pid>.dmp") and ends the process.
#include <windows.h>
#include <dbghelp.h>

#include <cwchar>

#include "cardapi/crashrpt.h"

namespace {

// Text of the last refused call; a successful install clears it, a successful uninstall leaves it.
wchar_t g_lastError[256] = L"";
// These are copies, so that the caller's record need not outlive crInstallW and the handler can
// build its path without it.
wchar_t g_folder[MAX_PATH];
wchar_t g_app[64];
wchar_t g_version[32];
bool g_installed = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

int Fail(const wchar_t* text) {
    lstrcpynW(g_lastError, text, 256);
    return 1;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // The longest path fits: 259 characters of folder, 63 of name, 31 of version, 15 of date and
    // time, up to 10 of process id and 8 for separators and extension make 386, plus the
    // terminator.
    wchar_t path[MAX_PATH + 128];
    swprintf(path, sizeof path / sizeof path[0], L"%ls\\%ls_%ls_%04u%02u%02u-%02u%02u%02u_%lu.dmp", g_folder, g_app,
             g_version, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, GetCurrentProcessId());
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), pointers, FALSE};
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info, nullptr, nullptr);
        CloseHandle(file);
    }
    // Ends the process with the exception's code as its exit code, even when no dump file could be
    // created.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

extern "C" int ZRAPI_CALL crInstallW(const CR_INSTALL_INFOW* info) {
    // Every check comes before the first change of the installed state, so a refused install
    // alters only the error text.
    if (info == nullptr || info->cb != sizeof(CR_INSTALL_INFOW)) return Fail(L"Invalid install record size");
    if (g_installed) return Fail(L"Already installed");
    if (info->pszAppName == nullptr || info->pszErrorReportSaveDir == nullptr)
        return Fail(L"Application name and report folder are required");
    DWORD attributes = GetFileAttributesW(info->pszErrorReportSaveDir);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(L"Report folder does not exist");
    lstrcpynW(g_folder, info->pszErrorReportSaveDir, MAX_PATH);
    lstrcpynW(g_app, info->pszAppName, 64);
    lstrcpynW(g_version, info->pszAppVersion ? info->pszAppVersion : L"", 32);
    if (info->dwFlags & CR_INST_ALL_POSSIBLE_HANDLERS) g_previous = SetUnhandledExceptionFilter(OnUnhandledException);
    g_installed = true;
    g_lastError[0] = L'\0';
    return 0;
}

extern "C" int ZRAPI_CALL crUninstall() {
    if (!g_installed) return Fail(L"Not installed");
    SetUnhandledExceptionFilter(g_previous);
    g_previous = nullptr;
    g_installed = false;
    return 0;
}

extern "C" int ZRAPI_CALL crGetLastErrorMsgW(ZR_WCHAR* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // Cuts the text to fit and terminates it: with size 4, "Not installed" gives "Not" and the
    // result is 3.
    lstrcpynW(buffer, g_lastError, int(size));
    return lstrlenW(buffer);
}
