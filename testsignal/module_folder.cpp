#include "testsignal/module_folder.h"

#include <shlwapi.h>

namespace {
wchar_t g_szModuleDir[MAX_PATH];
}

void RecordModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A path cut to MAX_PATH is not the library's folder: leave the folder empty.
    if (n == 0 || n >= MAX_PATH) return;
    PathRemoveFileSpecW(path);
    PathRemoveBackslashW(path);
    lstrcpynW(g_szModuleDir, path, MAX_PATH);
}

const wchar_t* ModuleFolder() { return g_szModuleDir; }
