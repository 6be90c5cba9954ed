/*
 * Gives the driver tests their fixtures: generated packages, root devices, services and OEM INFs,
 * plus readers that turn registry, service and folder state into sorted or plain text for
 * comparison. A package fills the INF template with its own tag and GUID, and RunInProcess passes
 * its path to RunInstaller along with a setup-calls object. The double forwards most of its work
 * to the real calls, but m_outcomes can force results and its logs record what was attempted or
 * enabled. Tests set m_outcomes before the run and read the logs after it.
 */
#include "driverinstall/tests/test_package.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>

#include "driverinstall/installer.h"
#include "tests/support/text_file.h"

namespace drvtest {

const char kDriverInf[] = R"([Version]
Signature="$WINDOWS NT$"
Class=$T
ClassGUID=$G
Provider=%P%
CatalogFile=$T.cat
DriverVer=01/01/2025,1.0.0.0

[Manufacturer]
%P%=Models,NTamd64

[Models.NTamd64]
%D%=Dev,ROOT\$T_A
%D%=Dev,ROOT\$T_B

[DestinationDirs]
DefaultDestDir=12,$T

[Dev.NT]
CopyFiles=Files

[Files]
$T.sys

[Dev.NT.Services]
AddService=$T,2,Svc

[Svc]
ServiceType=1
StartType=3
ErrorControl=1
ServiceBinary=%12%\$T\$T.sys

[SourceDisksNames]
1=%P%

[SourceDisksFiles]
$T.sys=1

[Strings]
P="QC test"
D="QC test device"
)";

namespace {

// The process id separates test processes and the counter separates packages within one, so
// process 120 yields "qc120x1", then "qc120x2".
std::string NewTag() {
    static int counter = 0;
    return "qc" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++counter);
}

std::string NewGuid() {
    GUID guid;
    CoCreateGuid(&guid);
    // The braced text takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return std::string(text, text + wcslen(text));
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, since it would match at every position.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// Adds a folder's own name before descending into it, with the relative path so far as prefix. An
// empty folder therefore still shows up in the listing.
void ListInto(const std::wstring& folder, const std::string& prefix, std::vector<std::string>* names) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string relative = prefix + std::string(name.begin(), name.end());
        names->push_back(relative);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListInto(folder + L"\\" + name, relative + "\\", names);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

}  // namespace

CTestPackage_t::CTestPackage_t(const std::string& inf_text)
    : m_tag(NewTag()), m_guid(NewGuid()), m_folder(L"drv") {
    // The members initialized above are ready here: the path needs both the folder and the tag,
    // and Fill needs the tag and the GUID.
    m_inf_path = m_folder.Path() + L"\\" + WideTag() + L".inf";
    WriteFile(m_inf_path, Fill(inf_text));
    WriteFile(m_folder.Path() + L"\\" + WideTag() + L".sys", "MZ driver");
}

// Plain text replacement without word boundaries: with tag "qc120x1", "$T_A" becomes "qc120x1_A".
// The signature's "$WINDOWS" contains neither pattern and stays as it is.
std::string CTestPackage_t::Fill(const std::string& text) const {
    std::string filled = text;
    ReplaceAll(&filled, "$T", m_tag);
    ReplaceAll(&filled, "$G", m_guid);
    return filled;
}

std::vector<std::string> RootDeviceIds(const std::string& class_name) {
    std::vector<std::string> devices;
    std::wstring root = L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\" + Wide(class_name);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return devices;
    wchar_t name[256];
    // RegEnumKeyExW overwrites size with the length of the name it returned, so the full capacity
    // must be set again before each call.
    for (DWORD i = 0, size = 256; RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, size = 256) {
        // The zeroed buffer makes a device without hardware ids contribute an empty string, so it
        // still counts in the result. The size passed on leaves two characters free, which keep
        // the list terminated.
        wchar_t ids[1024] = {};
        DWORD bytes = sizeof(ids) - 2 * sizeof(wchar_t);
        RegGetValueW(key, name, L"HardwareID", RRF_RT_REG_MULTI_SZ, nullptr, ids, &bytes);
        std::string list;
        // Steps over each id and its terminator until it meets an empty string: "a\0b\0\0" becomes
        // "a|b".
        for (const wchar_t* id = ids; *id; id += wcslen(id) + 1)
            list += (list.empty() ? "" : "|") + std::string(id, id + wcslen(id));
        devices.push_back(list);
    }
    RegCloseKey(key);
    std::sort(devices.begin(), devices.end());
    return devices;
}

// A manager or service that cannot be opened, for whatever reason, counts as not existing.
bool ServiceExists(const std::wstring& name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS) : nullptr;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return service != nullptr;
}

std::vector<std::string> ListTree(const std::wstring& folder) {
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return {"(missing)"};
    std::vector<std::string> names;
    ListInto(folder, "", &names);
    std::sort(names.begin(), names.end());
    return names;
}

// Both listings must be sorted, as ListTree leaves them, because the lookups are binary searches.
// From {a, b} to {b, c} the result is "- a" and "+ c", each ending in a newline, with the removals
// first.
std::string TreeChanges(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::string changes;
    for (const std::string& name : before)
        if (!std::binary_search(after.begin(), after.end(), name)) changes += "- " + name + "\n";
    for (const std::string& name : after)
        if (!std::binary_search(before.begin(), before.end(), name)) changes += "+ " + name + "\n";
    return changes;
}

std::wstring SystemFolder(const wchar_t* below) {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + below;
}

std::wstring WindowsFolder(const wchar_t* below) {
    wchar_t folder[MAX_PATH];
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + below;
}

bool WriteFile(const std::wstring& path, const std::string& text) {
    return qctest::WriteTextFile(path, text);
}

void MakeFile(const std::wstring& path) {
    // The result is ignored because a folder that already exists is reported as an error too; a
    // folder that is really missing makes the write below fail.
    SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(WriteFile(path)) << Narrow(path);
}

// Converts character by character without a code page, so only ASCII text comes through intact;
// Narrow has the same limit.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

const wchar_t kLockdownKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\";

// Backslashes separate registry subkeys, so the path is turned to forward slashes to remain one
// key name: "system32\drivers\x.sys" becomes the single key "%SystemRoot%/system32/drivers/x.sys".
std::wstring LockdownEntryKey(const std::string& below_windows) {
    std::string entry = "%SystemRoot%/" + below_windows;
    std::replace(entry.begin(), entry.end(), '\\', '/');
    return kLockdownKey + Wide(entry);
}

bool KeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Advances by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Asks for owner and DACL only, so group and audit entries cannot make two texts differ. The
// descriptor and its text are both allocated by the system and released with LocalFree.
std::string KeySecurity(const std::wstring& object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(object.c_str(), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "(unreadable)";
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
    std::string result = text ? Narrow(text) : "(none)";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

std::string DaclOf(const std::string& security) {
    size_t at = security.find("D:");
    return at == std::string::npos ? "" : security.substr(at);
}

bool SetKeySecurity(const std::wstring& key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
    // The owner is written only if the text has an "O:" part. Owner and DACL go in through one
    // call on one handle, so the key need not be opened again under its new, tighter security.
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (wcsstr(sddl, L"O:") ? OWNER_SECURITY_INFORMATION : 0);
    HKEY opened;
    bool set = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_OWNER | WRITE_DAC, &opened) == ERROR_SUCCESS;
    if (set) {
        set = RegSetKeySecurity(opened, what, descriptor) == ERROR_SUCCESS;
        RegCloseKey(opened);
    }
    LocalFree(descriptor);
    return set;
}

void CreateRootDevice(const CTestPackage_t& package, const std::string& hardware_ids, const std::string& compatible_ids) {
    GUID guid;
    wchar_t class_name[64];
    ASSERT_TRUE(SetupDiGetINFClassW(package.InfPath().c_str(), &guid, class_name, 64, nullptr));
    HDEVINFO list = SetupDiCreateDeviceInfoList(&guid, nullptr);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    ASSERT_TRUE(SetupDiCreateDeviceInfoW(list, class_name, &guid, nullptr, nullptr, DICD_GENERATE_ID, &device));
    for (auto property : {std::make_pair(SPDRP_HARDWAREID, hardware_ids), std::make_pair(SPDRP_COMPATIBLEIDS, compatible_ids)}) {
        // Builds the double-terminated list the property needs: "a|b" gets two more bars, then
        // every bar becomes a null, giving "a\0b\0\0". An empty list becomes two nulls.
        std::wstring multi = Wide(property.second) + L'|' + L'|';
        std::replace(multi.begin(), multi.end(), L'|', L'\0');
        ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(list, &device, property.first, reinterpret_cast<const BYTE*>(multi.data()),
                                                      DWORD(multi.size() * sizeof(wchar_t))));
    }
    // Registration makes the device outlast the list; an unregistered one would vanish when the
    // list is destroyed below.
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, list, &device));
    SetupDiDestroyDeviceInfoList(list);
}

void RemoveClassDevices(const CTestPackage_t& package) {
    GUID guid;
    // Wine's call fails without a class-name buffer.
    wchar_t class_name[64];
    if (!SetupDiGetINFClassW(package.InfPath().c_str(), &guid, class_name, 64, nullptr)) return;
    // Without the present-only flag the list also includes devices registered but not currently
    // present, such as leftovers of an earlier step.
    HDEVINFO list = SetupDiGetClassDevsW(&guid, nullptr, nullptr, 0);
    if (list == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(list, i, &device); ++i) SetupDiRemoveDevice(list, &device);
    SetupDiDestroyDeviceInfoList(list);
}

// Also returns false when a service of that name already exists. The driver file need not exist,
// as creating the service only records its path.
bool CreateDriverService(const std::wstring& name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    std::wstring binary = L"System32\\drivers\\" + name + L".sys";
    SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

namespace {

const wchar_t kInstallerDefaults[] = L"Software\\Wine\\AppDefaults\\YTDrvInstall.exe";

}  // namespace

CInstallerOnWindows10_t::CInstallerOnWindows10_t() {
    // The size counts bytes and includes the terminator, as a REG_SZ value requires.
    RegSetKeyValueW(HKEY_CURRENT_USER, kInstallerDefaults, L"Version", REG_SZ, L"win10", sizeof(L"win10"));
}

CInstallerOnWindows10_t::~CInstallerOnWindows10_t() {
    // Removes the whole key, so the setting also ends for any other instance still alive.
    RegDeleteTreeW(HKEY_CURRENT_USER, kInstallerDefaults);
}

int RunInProcess(const std::vector<std::wstring>& arguments, ISetupCalls& calls, std::string* output) {
    std::vector<std::wstring> words = {L"YTDrvInstall.exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<wchar_t*> argv;
    // The pointers lead into the strings of words, which must therefore be complete before this
    // loop and stay unchanged until RunInstaller returns.
    for (std::wstring& word : words) argv.push_back(&word[0]);
    testing::internal::CaptureStdout();
    int code = RunInstaller(int(argv.size()), argv.data(), calls);
    fflush(stdout);
    *output = testing::internal::GetCapturedStdout();
    // Text-mode output may end lines with "\r\n"; dropping the carriage returns lets tests compare
    // against plain "\n".
    output->erase(std::remove(output->begin(), output->end(), '\r'), output->end());
    return code;
}

int Install(const CTestPackage_t& package) {
    CSetupCallsDouble_t calls;
    std::string output;
    return RunInProcess({L"-install", package.InfPath()}, calls, &output);
}

void Uninstall(const CTestPackage_t& package) {
    CSetupCallsDouble_t calls;
    std::string output;
    RunInProcess({L"-uninstall", package.InfPath(), L"-s", L"-f"}, calls, &output);
}

// A forced error skips the real update and is left in GetLastError for the caller. Otherwise the
// real call runs, and the forced restart can only add to its answer, never clear it.
bool CSetupCallsDouble_t::UpdateDriver(const wchar_t* hardware_id, const wchar_t* inf_path, bool* restart) {
    if (m_outcomes.update_error) {
        SetLastError(m_outcomes.update_error);
        return false;
    }
    bool updated = CWindowsSetupCalls_t::UpdateDriver(hardware_id, inf_path, restart);
    *restart |= m_outcomes.update_restart;
    return updated;
}

bool CSetupCallsDouble_t::RemoveDevice(HDEVINFO list, SP_DEVINFO_DATA* device, bool* restart) {
    if (m_outcomes.remove_fails) return false;
    bool removed = CWindowsSetupCalls_t::RemoveDevice(list, device, restart);
    *restart |= m_outcomes.remove_restart;
    return removed;
}

// Answers from the test's table alone and never asks the system. The strict comparison keeps room
// for the terminator: a path of 10 characters needs a size of at least 11. An unknown name or too
// small a buffer gives false.
bool CSetupCallsDouble_t::DriverStoreLocation(const wchar_t* oem_inf, wchar_t* path, DWORD size) {
    for (const auto& entry : m_outcomes.store)
        if (_wcsicmp(entry.first.c_str(), oem_inf) == 0 && entry.second.size() < size) {
            wcscpy(path, entry.second.c_str());
            return true;
        }
    return false;
}

bool CSetupCallsDouble_t::UninstallOemInf(const wchar_t* oem_inf) {
    // Logged before the outcome is known, so m_uninstalled lists failed attempts as well.
    m_uninstalled.push_back(oem_inf);
    return !m_outcomes.uninstall_fails && CWindowsSetupCalls_t::UninstallOemInf(oem_inf);
}

int CSetupCallsDouble_t::SetPrivilege(HANDLE token, const wchar_t* name, bool enable) {
    int result = CWindowsSetupCalls_t::SetPrivilege(token, name, enable);
    // Only changes that succeeded (result 0) are logged, because Enabled derives the privilege
    // state from this log.
    if (result == 0) m_privileges.push_back((enable ? "+" : "-") + Narrow(name));
    return result;
}

bool CSetupCallsDouble_t::Enabled(const std::string& privilege) const {
    // The newest entry for a privilege decides, hence the backward walk: "+SeRestorePrivilege"
    // followed by "-SeRestorePrivilege" means disabled. A privilege never logged counts as
    // disabled, whatever the token holds.
    for (auto it = m_privileges.rbegin(); it != m_privileges.rend(); ++it)
        if (it->substr(1) == privilege) return (*it)[0] == '+';
    return false;
}

DWORD CSetupCallsDouble_t::SetSecurity(const wchar_t* object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                                       PSID owner, PACL dacl) {
    // Only owner writes are checked; a change of the DACL alone goes straight to the real call. If
    // the process user cannot be determined, the owner counts as foreign.
    if (what & OWNER_SECURITY_INFORMATION) {
        HANDLE token = nullptr;
        char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
        DWORD size = 0;
        bool own = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                   GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
                   EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
        if (token) CloseHandle(token);
        // The forced error takes precedence over the privilege check, so it applies even while the
        // restore privilege is enabled.
        if (!own && m_outcomes.foreign_owner_error) return m_outcomes.foreign_owner_error;
        if (!own && !Enabled("SeRestorePrivilege")) return ERROR_INVALID_OWNER;
    }
    return CWindowsSetupCalls_t::SetSecurity(object, type, what, owner, dacl);
}

DWORD CSetupCallsDouble_t::FileAttributes(const wchar_t* path) {
    DWORD attributes = CWindowsSetupCalls_t::FileAttributes(path);
    // A listed path gains the reparse bit only if something exists there; adding it to
    // INVALID_FILE_ATTRIBUTES would not make sense, as that value has all bits set. The whole path
    // is compared, ignoring case.
    for (const std::wstring& link : m_outcomes.links)
        if (attributes != INVALID_FILE_ATTRIBUTES && _wcsicmp(link.c_str(), path) == 0)
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes;
}

COemInfs_t::~COemInfs_t() {
    for (const std::wstring& name : m_names) DeleteFileW(WindowsFolder(L"\\inf\\").append(name).c_str());
}

std::wstring COemInfs_t::Add(const CTestPackage_t& package, const std::string& inf_text, const std::string& store_name,
                             CSetupCallsDouble_t* calls) {
    // The number of INFs added so far keeps the names apart: tag "qc120x1" gives
    // "oemqc120x1_0.inf", then "oemqc120x1_1.inf". The name is stored before the file is written,
    // so the destructor covers it.
    std::wstring name = L"oem" + package.WideTag() + L"_" + std::to_wstring(m_names.size()) + L".inf";
    m_names.push_back(name);
    WriteFile(WindowsFolder(L"\\inf\\") + name, package.Fill(inf_text));
    // Registers the path that the double's DriverStoreLocation will return for this name; no file
    // is created there.
    calls->m_outcomes.store.push_back({name, L"C:\\Windows\\System32\\DriverStore\\FileRepository\\x\\" + Wide(store_name)});
    return name;
}

}  // namespace drvtest
