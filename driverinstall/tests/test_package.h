// Driver packages written by the tests: an INF and its driver file in a folder of the test's
// own, with a class, GUID, hardware ids, service and file names that no other test process
// uses; and the views of the Wine prefix that the tests compare.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "driverinstall/setup_calls.h"
#include "tests/support/test_process.h"

namespace drvtest {

// An INF of a root-enumerated driver: class $T, GUID $G, hardware ids ROOT\$T_A and ROOT\$T_B,
// service $T, file $T.sys in the drivers folder's subfolder $T. $T and $G stand for the
// package's tag and GUID in every text the tests give.
extern const char kDriverInf[];

class CTestPackage_t {
public:
    // inf_text: the INF with $T and $G in it.
    explicit CTestPackage_t(const std::string& inf_text = kDriverInf);
    const std::string& Tag() const { return m_tag; }
    std::wstring WideTag() const { return std::wstring(m_tag.begin(), m_tag.end()); }
    const std::wstring& InfPath() const { return m_inf_path; }
    const std::wstring& Folder() const { return m_folder.Path(); }
    // text with $T and $G replaced.
    std::string Fill(const std::string& text) const;

private:
    std::string m_tag;
    std::string m_guid;
    qctest::CTempFolder_t m_folder;
    std::wstring m_inf_path;
};

// The hardware-id lists ("id1|id2") of the devices under Enum\ROOT\<class>.
std::vector<std::string> RootDeviceIds(const std::string& class_name);
bool ServiceExists(const std::wstring& name);
// Every file and folder below folder, as relative paths, sorted; "(missing)" when it is not there.
std::vector<std::string> ListTree(const std::wstring& folder);
// What changed between two listings: "- name" for each name gone, "+ name" for each new one.
std::string TreeChanges(const std::vector<std::string>& before, const std::vector<std::string>& after);
std::wstring SystemFolder(const wchar_t* below = L"");
std::wstring WindowsFolder(const wchar_t* below = L"");
bool WriteFile(const std::wstring& path, const std::string& text = "x");
// A file with its folders made first.
void MakeFile(const std::wstring& path);
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
bool EndsWith(const std::string& text, const std::string& end);
// A command-line argument in double quotes.
std::wstring Quoted(const std::wstring& text);
size_t Count(const std::string& text, const std::string& part);

// The key under HKEY_LOCAL_MACHINE that holds the PnpLockdownFiles entries.
extern const wchar_t kLockdownKey[];
// The entry's key of a file below the Windows folder ("system32\\drivers\\x.sys").
std::wstring LockdownEntryKey(const std::string& below_windows);
bool KeyExists(const std::wstring& path);

// The owner and DACL of a registry key ("MACHINE\\..."), as SDDL. Wine keeps the security of
// registry keys (that of files it derives from Unix modes), though not the protected flag of
// a DACL set by name.
std::string KeySecurity(const std::wstring& object);
// The DACL part ("D:...") of such a text.
std::string DaclOf(const std::string& security);
// Sets the owner (when the text names one) and the DACL of a key under HKEY_LOCAL_MACHINE.
bool SetKeySecurity(const std::wstring& key, const wchar_t* sddl);

// A registered root device of the INF's class with the given lists ("a|b").
void CreateRootDevice(const CTestPackage_t& package, const std::string& hardware_ids, const std::string& compatible_ids);
// Removes every device of the INF's class.
void RemoveClassDevices(const CTestPackage_t& package);
// A kernel-driver service of that name, demand start; false when it could not be made.
bool CreateDriverService(const std::wstring& name);

// While it lives, Wine tells the installer program (YTDrvInstall.exe started from a test) that
// it runs on Windows 10, build 18362; this process keeps the version it started with.
class CInstallerOnWindows10_t {
public:
    CInstallerOnWindows10_t();
    ~CInstallerOnWindows10_t();
    CInstallerOnWindows10_t(const CInstallerOnWindows10_t&) = delete;
    CInstallerOnWindows10_t& operator=(const CInstallerOnWindows10_t&) = delete;
};

// Runs the installer in this process with the calls given; what it printed goes to *output.
int RunInProcess(const std::vector<std::wstring>& arguments, ISetupCalls& calls, std::string* output);

// Installs the package in this process through the double (every outcome Wine's own): the exit code.
int Install(const CTestPackage_t& package);
// Removes what an installation left (devices, service, files), through the same program.
void Uninstall(const CTestPackage_t& package);

// The real setup calls, with the outcomes that Wine cannot give set by the test.
struct SETUP_OUTCOMES {
    bool package_valid = true;
    DWORD update_error = 0;  // the driver update fails with this error
    bool update_restart = false;
    bool remove_fails = false;
    bool remove_restart = false;
    std::vector<std::pair<std::wstring, std::wstring>> store;  // OEM INF name, driver-store path
    bool uninstall_fails = false;
    DWORD foreign_owner_error = 0;  // a write of an owner other than the caller fails with this error
    std::vector<std::wstring> links;  // paths that are junctions or symbolic links
};

// The real calls but for the outcomes set, with the ownership rule of a real Windows, which Wine
// does not enforce: an owner other than the caller's own user is accepted only while the
// restore privilege is enabled (ERROR_INVALID_OWNER otherwise).
class CSetupCallsDouble_t : public CWindowsSetupCalls_t {
public:
    SETUP_OUTCOMES m_outcomes;
    std::vector<std::wstring> m_uninstalled;
    int m_reenumerations = 0;
    std::vector<std::string> m_privileges;  // "+name" enabled, "-name" disabled, in order

    bool ValidatePackage(const GUID&, const wchar_t*) override { return m_outcomes.package_valid; }
    bool UpdateDriver(const wchar_t* hardware_id, const wchar_t* inf_path, bool* restart) override;
    bool RemoveDevice(HDEVINFO list, SP_DEVINFO_DATA* device, bool* restart) override;
    bool DriverStoreLocation(const wchar_t* oem_inf, wchar_t* path, DWORD size) override;
    bool UninstallOemInf(const wchar_t* oem_inf) override;
    void ReenumerateDevices() override { ++m_reenumerations; }
    int SetPrivilege(HANDLE token, const wchar_t* name, bool enable) override;
    DWORD SetSecurity(const wchar_t* object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                      PACL dacl) override;
    DWORD FileAttributes(const wchar_t* path) override;

private:
    bool Enabled(const std::string& privilege) const;
};

// OEM INFs that the test writes into the Windows INF folder, deleted again at the end.
class COemInfs_t {
public:
    COemInfs_t() = default;
    ~COemInfs_t();
    COemInfs_t(const COemInfs_t&) = delete;
    COemInfs_t& operator=(const COemInfs_t&) = delete;
    // A copy of the INF text ($T and $G filled for the package) under an OEM name whose
    // driver-store copy is store_name: the OEM name.
    std::wstring Add(const CTestPackage_t& package, const std::string& inf_text, const std::string& store_name,
                     CSetupCallsDouble_t* calls);

private:
    std::vector<std::wstring> m_names;
};

}  // namespace drvtest
