/*
 * Writes and removes the registry entries through which COM finds the server. RegisterServer turns
 * the rows of the class table into texts, writes four keys with their subkeys for a row, and
 * registers the module's type library last. UnregisterServer rebuilds the same paths with RowKeys
 * and deletes those trees, then unregisters the library. Registration stops at the first error and
 * leaves earlier rows in place, whereas removal carries on with the next row and reports the first
 * error.
 */
#include "decklink/module/registration.h"

#include <oleauto.h>

#include <cwchar>

#include "DeckLinkAPI.h"
#include "decklink/module/class_table.h"
#include "decklink/module/dlk_module.h"

namespace {

const int kKeyChars = 255;
const int kGuidChars = 60;

// The two pointers are borrowed, from the class table and from RegisterServer's path buffer, and
// must outlive the writing of the row.
struct ROW_TEXTS {
    wchar_t clsid[kGuidChars];
    wchar_t typelib[kGuidChars];
    wchar_t progid[kKeyChars];
    const wchar_t* description;
    const wchar_t* module_path;
};

HRESULT FromWin32(LONG error) { return error == 0 ? S_OK : HRESULT_FROM_WIN32(DWORD(error)); }

// Cuts longer text to 254 characters and terminates it. When b is left out, the format must hold a
// single %ls.
void Format(wchar_t (&out)[kKeyChars], const wchar_t* format, const wchar_t* a, const wchar_t* b = nullptr) {
    _snwprintf(out, kKeyChars - 1, format, a, b);
    out[kKeyChars - 1] = 0;
}

// SfcIsKeyProtected of sfc.dll, looked up by name: mingw-w64's import library lacks it. A
// system without it protects no key.
bool IsKeyProtected(HKEY root, const wchar_t* key) {
    typedef BOOL(WINAPI * KeyProtectedFn)(HKEY, const wchar_t*, REGSAM);
    HMODULE sfc = LoadLibraryW(L"sfc.dll");
    if (!sfc) return false;
    auto query = reinterpret_cast<KeyProtectedFn>(reinterpret_cast<void*>(GetProcAddress(sfc, "SfcIsKeyProtected")));
    // If the function is not exported, query is NULL and the key counts as unprotected.
    bool is_protected = query && query(root, key, 0);
    FreeLibrary(sfc);
    return is_protected;
}

// True for a 32-bit process on 64-bit Windows; a failed call counts as false.
bool IsWow64() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// Creates the key if needed and sets one string value; a NULL name means the key's default value.
// For a protected key no value is written and E_ACCESSDENIED is returned.
HRESULT SetRegString(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    HKEY opened = nullptr;
    LONG error = RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    HRESULT hr;
    if (IsKeyProtected(root, key)) {
        hr = E_ACCESSDENIED;
    } else {
        // The size is in bytes and includes the terminator, as REG_SZ expects: "Both" takes 2 * (4
        // + 1) = 10.
        DWORD bytes = DWORD(2 * (wcslen(text) + 1));
        hr = FromWin32(RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes));
    }
    RegCloseKey(opened);
    return hr;
}

// After a failed write the remaining ones are skipped and the first error is returned. The
// InprocServer32 path in sub serves two writes, so it must not be rebuilt between them.
HRESULT WriteClsidKeys(HKEY root, const wchar_t* key, const ROW_TEXTS& row) {
    wchar_t sub[kKeyChars];
    HRESULT hr = SetRegString(root, key, nullptr, row.description);
    Format(sub, L"%ls\\InprocServer32", key);
    if (SUCCEEDED(hr)) hr = SetRegString(root, sub, nullptr, row.module_path);
    if (SUCCEEDED(hr)) hr = SetRegString(root, sub, L"ThreadingModel", L"Both");
    Format(sub, L"%ls\\ProgID", key);
    if (SUCCEEDED(hr)) hr = SetRegString(root, sub, nullptr, row.progid);
    Format(sub, L"%ls\\TypeLib", key);
    if (SUCCEEDED(hr)) hr = SetRegString(root, sub, nullptr, row.typelib);
    return hr;
}

HRESULT WriteProgIdKeys(HKEY root, const wchar_t* key, const ROW_TEXTS& row) {
    wchar_t sub[kKeyChars];
    HRESULT hr = SetRegString(root, key, nullptr, row.description);
    Format(sub, L"%ls\\CLSID", key);
    if (SUCCEEDED(hr)) hr = SetRegString(root, sub, nullptr, row.clsid);
    return hr;
}

// The four keys of a row, in the order they are written and removed.
struct ROW_KEYS {
    // Even slots hold CLSID keys and odd slots ProgID keys; RegisterClassKeys picks the writer by
    // that parity.
    HKEY roots[4];
    wchar_t paths[4][kKeyChars];
};

// For the name DeckLinkIterator, slot 1 is ZR.DeckLinkIterator and slot 3 is
// SOFTWARE\Classes\ZR.DeckLinkIterator. Only the CLSID paths get the WOW6432Node part. Writing and
// removal both take their paths from here, so they cannot drift apart.
void RowKeys(const wchar_t* clsid, const wchar_t* name, bool wow64, ROW_KEYS* keys) {
    const wchar_t* wow = wow64 ? L"WOW6432Node\\" : L"";
    keys->roots[0] = HKEY_CLASSES_ROOT;
    Format(keys->paths[0], L"%lsCLSID\\%ls", wow, clsid);
    keys->roots[1] = HKEY_CLASSES_ROOT;
    Format(keys->paths[1], L"ZR.%ls", name);
    keys->roots[2] = HKEY_LOCAL_MACHINE;
    Format(keys->paths[2], L"SOFTWARE\\Classes\\%lsCLSID\\%ls", wow, clsid);
    keys->roots[3] = HKEY_LOCAL_MACHINE;
    Format(keys->paths[3], L"SOFTWARE\\Classes\\ZR.%ls", name);
}

HRESULT RegisterClassKeys(const CLASS_ENTRY& entry, const ROW_TEXTS& row, bool wow64) {
    ROW_KEYS keys;
    RowKeys(row.clsid, entry.name, wow64, &keys);
    HRESULT hr = S_OK;
    for (int k = 0; k < 4 && SUCCEEDED(hr); ++k)
        hr = (k % 2 == 0 ? WriteClsidKeys : WriteProgIdKeys)(keys.roots[k], keys.paths[k], row);
    return hr;
}

HRESULT UnregisterClassKeys(const wchar_t* clsid, const CLASS_ENTRY& entry, bool wow64) {
    ROW_KEYS keys;
    RowKeys(clsid, entry.name, wow64, &keys);
    for (int k = 0; k < 4; ++k) {
        LONG error = RegDeleteTreeW(keys.roots[k], keys.paths[k]);
        // A missing key counts as removed. This is expected even after a full registration,
        // because HKEY_CLASSES_ROOT is a merged view that includes SOFTWARE\Classes, so an earlier
        // slot may already have deleted the same key.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return FromWin32(error);
    }
    return S_OK;
}

bool ModulePath(wchar_t (&path)[MAX_PATH + 1]) {
    // A length of MAX_PATH means that the path was cut, so it is refused. g_hModule must already
    // be set by DllMain, since a NULL handle would yield the host executable's path.
    DWORD length = GetModuleFileNameW(g_hModule, path, MAX_PATH);
    path[MAX_PATH] = 0;
    return length > 0 && length < MAX_PATH;
}

// The type library carried by the module; NULL when it cannot be loaded.
ITypeLib* LoadModuleTypeLib(HRESULT* hr) {
    wchar_t path[MAX_PATH + 1];
    if (!ModulePath(path)) {
        *hr = HRESULT_FROM_WIN32(GetLastError());
        return nullptr;
    }
    // REGKIND_NONE loads the library without registering it, which the removal path relies on as
    // well.
    ITypeLib* library = nullptr;
    *hr = LoadTypeLibEx(path, REGKIND_NONE, &library);
    return SUCCEEDED(*hr) ? library : nullptr;
}

}  // namespace

HRESULT RegisterServer() {
    wchar_t path[MAX_PATH + 1];
    if (!ModulePath(path)) return HRESULT_FROM_WIN32(GetLastError());
    bool wow64 = IsWow64();
    ROW_TEXTS row;
    StringFromGUID2(LIBID_DeckLinkAPI, row.typelib, kGuidChars);
    row.module_path = path;
    for (size_t i = 0; i < g_nClassCount; ++i) {
        const CLASS_ENTRY& entry = g_ClassTable[i];
        StringFromGUID2(*entry.clsid, row.clsid, kGuidChars);
        // Must match the ProgID paths built in RowKeys, or the CLSID key would point to a ProgID
        // that does not exist.
        Format(row.progid, L"ZR.%ls", entry.name);
        row.description = entry.description;
        HRESULT hr = RegisterClassKeys(entry, row, wow64);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr;
    // When loading fails, hr carries that error out, although the class keys are already written.
    ITypeLib* library = LoadModuleTypeLib(&hr);
    if (library) {
        hr = RegisterTypeLib(library, path, nullptr);
        library->Release();
    }
    return hr;
}

HRESULT UnregisterServer() {
    bool wow64 = IsWow64();
    HRESULT result = S_OK;
    for (size_t i = 0; i < g_nClassCount; ++i) {
        wchar_t clsid[kGuidChars];
        StringFromGUID2(*g_ClassTable[i].clsid, clsid, kGuidChars);
        HRESULT hr = UnregisterClassKeys(clsid, g_ClassTable[i], wow64);
        // Keeps the first failure: if rows 3 and 7 fail, the error of row 3 is returned and the
        // rows between and after are still removed.
        if (SUCCEEDED(result)) result = hr;
    }
    HRESULT hr;
    ITypeLib* library = LoadModuleTypeLib(&hr);
    if (library) {
        TLIBATTR* attr = nullptr;
        hr = library->GetLibAttr(&attr);
        if (SUCCEEDED(hr)) {
            // A library that is not registered is gone already.
            BSTR registered = nullptr;
            // When the query finds nothing, hr keeps the success of GetLibAttr, so removing twice
            // is no error.
            if (QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, &registered) ==
                S_OK)
                hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
            SysFreeString(registered);
            // The attributes belong to the library and have to go back before it is released.
            library->ReleaseTLibAttr(attr);
        }
        library->Release();
    }
    // An error from the type library shows only when the class rows were removed without one.
    if (SUCCEEDED(result)) result = hr;
    return result;
}
