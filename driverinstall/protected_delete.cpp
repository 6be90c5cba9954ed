#include "driverinstall/protected_delete.h"

#include <cwchar>
#include <string>

#include "driverinstall/console_text.h"

namespace {

// The process token with the take-ownership privilege enabled; 0 or the results -2 to -4.
int OpenOwnershipToken(HANDLE* token) {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token)) {
        Say(L"[!]OpenProcessToken error\n");
        return -2;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    int result = 0;
    if (!LookupPrivilegeValueW(nullptr, L"SeTakeOwnershipPrivilege", &privileges.Privileges[0].Luid)) {
        Say(L"[!]LookupPrivilegeValue error\n");
        result = -3;
    } else if (!AdjustTokenPrivileges(*token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr)) {
        Say(L"[!]AdjustTokenPrivileges error\n");
        result = -4;
    }
    if (result < 0) CloseHandle(*token);
    return result;
}

bool DeleteFileAt(const wchar_t* path) {
    return DeleteFileW(path) != FALSE;
}

bool DeleteKeyTree(const wchar_t* key) {
    return RegDeleteTreeW(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS;
}

const wchar_t kLockdownKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%ls";

}  // namespace

int RemoveTakenOver(SE_OBJECT_TYPE type, const wchar_t* object, const wchar_t* target, bool (*remove)(const wchar_t*)) {
    HANDLE token = nullptr;
    int result = OpenOwnershipToken(&token);
    if (result < 0) return result;
    CSavedSecurity_t saved;
    bool changed = TakeOwnership(token, type, object, &saved);
    result = remove(target) ? 1 : -5;
    if (result < 0 && changed) saved.Restore();
    CloseHandle(token);
    return result;
}

CSavedSecurity_t::~CSavedSecurity_t() {
    if (m_descriptor) LocalFree(m_descriptor);
}

bool CSavedSecurity_t::Save(SE_OBJECT_TYPE type, const wchar_t* name) {
    if (!FormatChecked(m_name, MAX_PATH, L"%ls", name)) return false;
    m_type = type;
    return GetNamedSecurityInfoW(m_name, type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &m_owner,
                                 nullptr, &m_dacl, nullptr, &m_descriptor) == ERROR_SUCCESS;
}

void CSavedSecurity_t::Restore() {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(m_descriptor, &control, &revision);
    SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD error = SetNamedSecurityInfoW(m_name, m_type, what, m_owner, nullptr, m_dacl, nullptr);
    if (error != ERROR_SUCCESS) Say(L"[-] Failed to restore owner: %lu\n", error);
}

bool TakeOwnership(HANDLE token, SE_OBJECT_TYPE type, const wchar_t* name, CSavedSecurity_t* saved) {
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::string user(size, '\0');
    if (!GetTokenInformation(token, TokenUser, &user[0], size, &size)) return false;
    if (!saved->Save(type, name)) {
        Say(L"[-] Failed to read owner: %lu\n", GetLastError());
        return false;
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(&user[0])->User.Sid;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = 0xF003F;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) {
        Say(L"Failed SetEntriesInAcl\n");
        return false;
    }
    wchar_t object[MAX_PATH];
    wcscpy(object, name);  // fits: Save checked it
    DWORD error = SetNamedSecurityInfoW(object, type, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS)
        Say(L"[-] Failed to set owner: %lu\n", error);
    else
        Say(L"[+] Success!\n");
    SetNamedSecurityInfoW(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return true;
}

int DeleteProtectedFile(const wchar_t* path) {
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return 0;
    return RemoveTakenOver(SE_FILE_OBJECT, path, path, DeleteFileAt);
}

bool LockdownEntryName(const wchar_t* windows_folder, const wchar_t* folder, const wchar_t* name, wchar_t* entry,
                       size_t size) {
    size_t base = wcslen(windows_folder);
    if (!IsPlainName(name) || _wcsnicmp(folder, windows_folder, base) != 0 ||
        (folder[base] != L'\0' && folder[base] != L'\\'))
        return false;
    if (!FormatChecked(entry, size, L"%%SystemRoot%%%ls/%ls", folder + base, name)) return false;
    for (wchar_t* c = entry; *c; ++c)
        if (*c == L'\\') *c = L'/';
    return true;
}

int RemovePnpLockdownEntry(const wchar_t* folder, const wchar_t* name) {
    wchar_t windows[MAX_PATH];
    wchar_t entry[256];
    wchar_t key[256];
    wchar_t object[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !LockdownEntryName(windows, folder, name, entry, 256) ||
        !FormatChecked(key, 256, kLockdownKey, entry) || !FormatChecked(object, MAX_PATH, L"MACHINE\\%ls", key))
        return -1;
    HKEY opened = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened);
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error != ERROR_SUCCESS) return -1;
    RegCloseKey(opened);
    return RemoveTakenOver(SE_REGISTRY_KEY, object, key, DeleteKeyTree);
}
