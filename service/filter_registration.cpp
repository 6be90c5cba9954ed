/*
 * Looks for two filter modules under the executable's folder and starts a silent regsvr32 for each
 * one found. The two are independent: a missing file or failed start of one does not hold back the
 * other. Exit codes are not read, so a registration that fails inside regsvr32 leaves no trace in
 * the log.
 */
#include "service/filter_registration.h"

#include <windows.h>

#include <cstdio>

#include "service/service_log.h"
#include "service/service_names.h"

namespace {

bool FileExists(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void StartRegsvr32(const wchar_t* regsvr32, const wchar_t* module) {
    wchar_t command[2 * MAX_PATH + 32];
    swprintf(command, sizeof command / sizeof command[0], L"\"%ls\" /s \"%ls\"", regsvr32, module);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcessW may write to its command line, so this must be a writable array.
    if (!CreateProcessW(regsvr32, command, nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi)) {
        ServiceLogW(L"[%ls] CreateProcess failed %lu \n", command, GetLastError());
        return;
    }
    // Closing the handles does not end the process.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace

void RegisterFilters() {
    wchar_t folder[MAX_PATH], module[MAX_PATH + 32], tool[MAX_PATH + 32];
    ExecutableFolder(folder);

    swprintf(module, MAX_PATH + 32, L"%ls\\ZRCardFilter.x64.dll", folder);
    if (FileExists(module)) {
        wchar_t system[MAX_PATH];
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        // 0 means failure, and a value of MAX_PATH or more means the path did not fit.
        if (n > 0 && n < MAX_PATH) {
            swprintf(tool, MAX_PATH + 32, L"%ls\\regsvr32.exe", system);
            StartRegsvr32(tool, module);
        }
    }

    swprintf(module, MAX_PATH + 32, L"%ls\\x86\\ZRCardFilter.x86.dll", folder);
    if (FileExists(module)) {
        wchar_t windows[MAX_PATH];
        UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        if (n > 0 && n < 100) {
            swprintf(tool, MAX_PATH + 32, L"%ls\\SysWOW64\\regsvr32.exe", windows);
            StartRegsvr32(tool, module);
        }
    }
}
