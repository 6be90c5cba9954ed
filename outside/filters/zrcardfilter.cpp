// Stand-in for the capture card's DirectShow filter module: registration only. Registering
// records the module's path under HKLM\SOFTWARE\QuorinCard\Filters (value name = module file
// name); unregistering removes it.
#include <windows.h>

namespace {

const wchar_t kFiltersKey[] = L"SOFTWARE\\QuorinCard\\Filters";
HMODULE g_module;

// The module's full path and, in name, its file name.
bool ModulePath(wchar_t (&path)[MAX_PATH], const wchar_t** name) {
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    const wchar_t* slash = wcsrchr(path, L'\\');
    *name = slash ? slash + 1 : path;
    return true;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
    wchar_t path[MAX_PATH];
    const wchar_t* name;
    if (!ModulePath(path, &name)) return E_FAIL;
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFiltersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_ACCESSDENIED;
    LONG r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                            DWORD((lstrlenW(path) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
    wchar_t path[MAX_PATH];
    const wchar_t* name;
    if (!ModulePath(path, &name)) return E_FAIL;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFiltersKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return S_OK;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
    return S_OK;
}
