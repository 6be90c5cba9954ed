// The setup and device-manager calls whose outcomes Wine cannot produce: the driver store
// (Wine keeps none), the class-driver check of a package, a driver update that fails or asks
// for a restart, a device removal that fails or asks for a restart, and re-enumeration; the
// token privileges and security writes whose rules Wine does not enforce (every process there
// is an administrator); and the attributes that tell a junction or symbolic link, which Wine
// cannot make. The installer makes them only through this interface; tests hand it a double.
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <setupapi.h>

class ISetupCalls {
public:
    virtual ~ISetupCalls() = default;
    // The class-driver list of the INF alone can be built for the class.
    virtual bool ValidatePackage(const GUID& class_guid, const wchar_t* inf_path) = 0;
    // Installs the INF's driver on the devices with this hardware id; GetLastError on failure.
    virtual bool UpdateDriver(const wchar_t* hardware_id, const wchar_t* inf_path, bool* restart) = 0;
    virtual bool RemoveDevice(HDEVINFO list, SP_DEVINFO_DATA* device, bool* restart) = 0;
    // The driver-store path of an installed OEM INF (a bare name in the Windows INF folder).
    virtual bool DriverStoreLocation(const wchar_t* oem_inf, wchar_t* path, DWORD size) = 0;
    virtual bool UninstallOemInf(const wchar_t* oem_inf) = 0;
    // Re-enumerates the devices from the root; a failure is printed.
    virtual void ReenumerateDevices() = 0;
    // Enables or disables a privilege of the token: 0, -3 the name is unknown, -4 it cannot
    // be changed (also when the token does not hold it).
    virtual int SetPrivilege(HANDLE token, const wchar_t* name, bool enable) = 0;
    // Writes parts of an object's security by name (SetNamedSecurityInfoW): the Win32 error.
    virtual DWORD SetSecurity(const wchar_t* object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                              PACL dacl) = 0;
    // GetFileAttributesW: the path's own attributes, FILE_ATTRIBUTE_REPARSE_POINT for a junction
    // or symbolic link, which it does not follow.
    virtual DWORD FileAttributes(const wchar_t* path) = 0;
};

class CWindowsSetupCalls_t : public ISetupCalls {
public:
    bool ValidatePackage(const GUID& class_guid, const wchar_t* inf_path) override;
    bool UpdateDriver(const wchar_t* hardware_id, const wchar_t* inf_path, bool* restart) override;
    bool RemoveDevice(HDEVINFO list, SP_DEVINFO_DATA* device, bool* restart) override;
    bool DriverStoreLocation(const wchar_t* oem_inf, wchar_t* path, DWORD size) override;
    bool UninstallOemInf(const wchar_t* oem_inf) override;
    void ReenumerateDevices() override;
    int SetPrivilege(HANDLE token, const wchar_t* name, bool enable) override;
    DWORD SetSecurity(const wchar_t* object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                      PACL dacl) override;
    DWORD FileAttributes(const wchar_t* path) override;
};
