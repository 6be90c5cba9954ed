/*
 * Passes each ISetupCalls operation on to Windows and turns the outcome into the bool, error code
 * or restart flag that the interface promises. The class keeps no state between calls, so their
 * order is up to the caller. UpdateDriver and RemoveDevice ask for a restart only when the
 * operation itself succeeded.
 */
#include "driverinstall/setup_calls.h"

#include <cfgmgr32.h>
#include <newdev.h>

#include <cstdio>

#include "driverinstall/console_text.h"

// In setupapi's import library but not in the mingw-w64 header.
extern "C" __declspec(dllimport) BOOL WINAPI SetupGetInfDriverStoreLocationW(PCWSTR file_name,
    PSP_ALTPLATFORM_INFO platform, PCWSTR locale, PWSTR path, DWORD size, PDWORD required);

bool CWindowsSetupCalls_t::ValidatePackage(const GUID& class_guid, const wchar_t* inf_path) {
    HDEVINFO list = SetupDiGetClassDevsW(&class_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (list == INVALID_HANDLE_VALUE) return false;
    SP_DEVINSTALL_PARAMS_W params = {};
    // The setup functions reject the structure unless its size is filled in first.
    params.cbSize = sizeof(params);
    bool valid = SetupDiGetDeviceInstallParamsW(list, nullptr, &params) &&
                 FormatChecked(params.DriverPath, MAX_PATH, L"%ls", inf_path);
    if (valid) {
        // With this flag DriverPath names one INF file instead of a folder to search. The
        // assignment also drops the flags that were read above.
        params.Flags = DI_ENUMSINGLEINF;
        // Drivers that the INF excludes from selection lists would otherwise be left out.
        params.FlagsEx = DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
        valid = SetupDiSetDeviceInstallParamsW(list, nullptr, &params) &&
                SetupDiBuildDriverInfoList(list, nullptr, SPDIT_CLASSDRIVER);
    }
    SetupDiDestroyDeviceInfoList(list);
    return valid;
}

bool CWindowsSetupCalls_t::UpdateDriver(const wchar_t* hardware_id, const wchar_t* inf_path, bool* restart) {
    BOOL reboot = FALSE;
    // The force flag installs this driver even where the device already has one that ranks better.
    bool updated = UpdateDriverForPlugAndPlayDevicesW(nullptr, hardware_id, inf_path, INSTALLFLAG_FORCE, &reboot);
    *restart = updated && reboot;
    return updated;
}

bool CWindowsSetupCalls_t::RemoveDevice(HDEVINFO list, SP_DEVINFO_DATA* device, bool* restart) {
    *restart = false;
    if (!SetupDiRemoveDevice(list, device)) return false;
    // SetupDiRemoveDevice leaves the need for a restart in the device's install flags, so they are
    // read after the removal. If they cannot be read, the removal still counts as done and restart
    // stays false.
    SP_DEVINSTALL_PARAMS_W params = {};
    params.cbSize = sizeof(params);
    *restart = SetupDiGetDeviceInstallParamsW(list, device, &params) &&
               (params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0;
    return true;
}

bool CWindowsSetupCalls_t::DriverStoreLocation(const wchar_t* oem_inf, wchar_t* path, DWORD size) {
    DWORD required = 0;
    // A buffer that is too small makes the call fail; the required size is not handed to the
    // caller.
    return SetupGetInfDriverStoreLocationW(oem_inf, nullptr, nullptr, path, size, &required);
}

bool CWindowsSetupCalls_t::UninstallOemInf(const wchar_t* oem_inf) {
    // The force flag removes the package even while devices still use it.
    return SetupUninstallOEMInfW(oem_inf, SUOI_FORCEDELETE, nullptr);
}

void CWindowsSetupCalls_t::ReenumerateDevices() {
    DEVINST root = 0;
    // A null device id stands for the root of the device tree.
    CONFIGRET result = CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
    if (result != CR_SUCCESS) {
        printf("CM_Locate_DevNode failed: %lx\n", result);
        return;
    }
    result = CM_Reenumerate_DevNode(root, 0);
    if (result != CR_SUCCESS) printf("CM_Reenumerate_DevNode failed: %lx\n", result);
}

int CWindowsSetupCalls_t::SetPrivilege(HANDLE token, const wchar_t* name, bool enable) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    // Attributes of 0 disable the privilege but leave it in the token, so it can be enabled again
    // later.
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return -3;
    // A privilege that the token does not hold is reported as success with this error.
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr) ||
        GetLastError() == ERROR_NOT_ALL_ASSIGNED)
        return -4;
    return 0;
}

DWORD CWindowsSetupCalls_t::SetSecurity(const wchar_t* object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                        PSID owner, PACL dacl) {
    // SetNamedSecurityInfoW takes a name that is not const, hence the copy. A name that does not
    // fit is reported as a Win32 error like any other failure.
    wchar_t name[MAX_PATH];
    if (!FormatChecked(name, MAX_PATH, L"%ls", object)) return ERROR_FILENAME_EXCED_RANGE;
    return SetNamedSecurityInfoW(name, type, what, owner, nullptr, dacl, nullptr);
}

DWORD CWindowsSetupCalls_t::FileAttributes(const wchar_t* path) {
    return GetFileAttributesW(path);
}
