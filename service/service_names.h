// The service's names and the folder it runs from.
#pragma once

#include <windows.h>

constexpr const wchar_t* kServiceName = L"QUORINCARD_MANAGE_SERVICE";
constexpr const wchar_t* kServiceDisplayName = L"QuorinCard Manage Service";
constexpr const wchar_t* kConfigFileName = L"CardConfig.ini";

// The folder of the running executable, without a trailing backslash.
inline void ExecutableFolder(wchar_t (&folder)[MAX_PATH]) {
    DWORD n = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) n = 0;
    folder[n] = L'\0';
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash) *slash = L'\0';
}
