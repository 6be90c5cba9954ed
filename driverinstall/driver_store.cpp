/*
 * Finds the installed copies of an INF, which Windows publishes under names such as oem12.inf, so
 * the published name says nothing about the origin. An OEM INF counts when its catalog file name
 * and the file name of its driver-store copy both match the given INF, ignoring case.
 */
#include "driverinstall/driver_store.h"

#include "driverinstall/inf_file.h"

int FindOemInfs(const wchar_t* inf_path, NameList* found, ISetupCalls& calls) {
    found->clear();
    InfFile inf;
    wchar_t catalog[kCatalogChars];
    if (!inf.Open(inf_path) || !inf.GetCatalogFile(catalog, kCatalogChars)) return -1;
    wchar_t windows[MAX_PATH];
    wchar_t pattern[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !JoinPath(pattern, windows, L"INF\\OEM*.INF")) return -1;
    WIN32_FIND_DATAW file;
    HANDLE search = FindFirstFileW(pattern, &file);
    if (search == INVALID_HANDLE_VALUE) return -1;
    do {
        InfFile oem;
        wchar_t oem_catalog[kCatalogChars];
        wchar_t store_path[4096];
        // A bare file name is enough for Open: SetupOpenInfFileW looks for it in the Windows INF
        // folder.
        if (oem.Open(file.cFileName) && oem.GetCatalogFile(oem_catalog, kCatalogChars) &&
            _wcsicmp(oem_catalog, catalog) == 0 && calls.DriverStoreLocation(file.cFileName, store_path, 4096) &&
            _wcsnicmp(FileNamePart(store_path), FileNamePart(inf_path), MAX_PATH) == 0)
            found->push_back(file.cFileName);
    } while (FindNextFileW(search, &file));
    FindClose(search);
    return int(found->size());
}
