/*
 * Puts a driver package onto root-enumerated devices. RunInstall stops early when the driver store
 * already holds the package; otherwise InstallDriver checks the INF and collects its hardware ids,
 * and InstallDevices makes one device per distinct id in a single device information list. Failure
 * codes are zero or negative on the way up, and RunInstall turns them into
 * INSTALLER_EXIT_INSTALL_FAILED. Devices installed before a later id fails are left in place.
 */
#include "driverinstall/driver_install.h"

#include <cwchar>

#include "driverinstall/driver_store.h"

namespace {

// Class names hold at most 32 characters with the NUL.
constexpr DWORD kClassNameChars = 32;

struct INF_CLASS {
    GUID guid;
    wchar_t name[kClassNameChars];
};

bool GetInfClass(const wchar_t* inf_path, INF_CLASS* inf_class) {
    return SetupDiGetINFClassW(inf_path, &inf_class->guid, inf_class->name, kClassNameChars, nullptr);
}

// One new root-enumerated device with the id, registered, with the driver installed on it.
int InstallDevice(HDEVINFO list, const INF_CLASS& inf_class, const std::wstring& id, const wchar_t* inf_path,
                  ISetupCalls& calls, bool* restart) {
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    // With DICD_GENERATE_ID the class name is the base of the generated instance id, such as
    // ROOT\NET\0000, so a second device of the class gets another number. Until DIF_REGISTERDEVICE
    // the device exists only through the list, which is why the failures up to there return
    // without DIF_REMOVE.
    if (!SetupDiCreateDeviceInfoW(list, inf_class.name, &inf_class.guid, nullptr, nullptr, DICD_GENERATE_ID, &device)) {
        Say(L"SetupDiCreateDeviceInfo error=%lu \n", GetLastError());
        return -3;
    }
    // A one-entry multi-string: the id, its NUL and a second NUL.
    wchar_t ids[kHardwareIdChars + 1] = {};
    if (!FormatChecked(ids, kHardwareIdChars, L"%ls", id.c_str())) {
        Say(L"hardware id too long: %ls \n", id.c_str());
        return -4;
    }
    // The size is in bytes and counts both NULs: a 6-character id gives (6 + 2) * 2 = 16 bytes.
    if (!SetupDiSetDeviceRegistryPropertyW(list, &device, SPDRP_HARDWAREID, reinterpret_cast<BYTE*>(ids),
                                           DWORD((id.size() + 2) * sizeof(wchar_t)))) {
        Say(L"SetupDiSetDeviceRegistryProperty error=%lu \n", GetLastError());
        return -4;
    }
    if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, list, &device)) {
        Say(L"SetupDiCallClassInstaller error=%lu \n", GetLastError());
        return -5;
    }
    bool needs_restart = false;
    if (calls.UpdateDriver(id.c_str(), inf_path, &needs_restart)) {
        *restart |= needs_restart;
        Say(L"Install Successed\n");
        return INSTALLER_EXIT_INSTALLED;
    }
    wchar_t text[256] = L"";
    // The last error has to be read before Say or the removal below can change it. If the system
    // has no message for it, text stays empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 256, nullptr);
    Say(L"UpdateDriverForPlugAndPlayDevices error=%ls", text);
    if (!SetupDiCallClassInstaller(DIF_REMOVE, list, &device))
        Say(L"SetupDiCallClassInstaller(Remove) error=%lu \n", GetLastError());
    return -6;
}

}  // namespace

int InstallDevices(const wchar_t* inf_path, const NameList& hardware_ids, ISetupCalls& calls) {
    INF_CLASS inf_class;
    if (!GetInfClass(inf_path, &inf_class)) return -1;
    HDEVINFO list = SetupDiCreateDeviceInfoList(&inf_class.guid, nullptr);
    if (list == INVALID_HANDLE_VALUE) {
        Say(L"SetupDiCreateDeviceInfoList error=%lu \n", GetLastError());
        return -2;
    }
    int result = INSTALLER_EXIT_INSTALLED;
    bool restart = false;
    NameList installed;
    for (const std::wstring& id : hardware_ids) {
        // Two model lines with the same id still make one device.
        if (ListHas(installed, id.c_str())) continue;
        result = InstallDevice(list, inf_class, id, inf_path, calls, &restart);
        if (result < 0) break;
        installed.push_back(id);
    }
    SetupDiDestroyDeviceInfoList(list);
    // A failure keeps its negative code even when an earlier device asked for a restart.
    return result > 0 && restart ? INSTALLER_EXIT_RESTART_NEEDED : result;
}

int InstallDriver(const wchar_t* inf_path, ISetupCalls& calls) {
    InfFile inf;
    INF_CLASS inf_class;
    NameList ids;
    // The checks run left to right, so the package is validated before an id is read or a device
    // is made.
    if (!inf.Open(inf_path) || !GetInfClass(inf_path, &inf_class) || !calls.ValidatePackage(inf_class.guid, inf_path) ||
        inf.GetHardwareIds(&ids) < 1)
        return 0;
    return InstallDevices(inf_path, ids, calls);
}

int RunInstall(InfFile& inf, const wchar_t* inf_path, ISetupCalls& calls) {
    wchar_t service[kServiceNameChars];
    NameList packages;
    if (inf.GetServiceName(service, kServiceNameChars) && FindOemInfs(inf_path, &packages, calls) > 0) {
        Say(L"the Driver have installed \n");
        return INSTALLER_EXIT_IN_DRIVER_STORE;
    }
    int result = InstallDriver(inf_path, calls);
    if (result <= 0) {
        Say(L"Start Install WMD Driver failed\n");
        return INSTALLER_EXIT_INSTALL_FAILED;
    }
    return result;
}
