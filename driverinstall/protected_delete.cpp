/*
 * Deletes a file or a registry key tree after making the process's user its owner.
 * DeleteProtectedFile and RemovePnpLockdownEntry check their target, then both go through
 * RemoveTakenOver, which opens the token, takes the object over, runs the delete and, if that
 * fails, has CSavedSecurity_t put the old security back. The token stays open until the end
 * because the restore needs it too. Security writes and privilege changes go through ISetupCalls,
 * while the reads and the deletes call Windows directly.
 */
#include "driverinstall/protected_delete.h"

#include <cwchar>
#include <string>

#include "driverinstall/console_text.h"

namespace {

const wchar_t kTakeOwnership[] = L"SeTakeOwnershipPrivilege";
const wchar_t kRestore[] = L"SeRestorePrivilege";

// The owner and DACL of an object as they were before TakeOwnership changed them.
class CSavedSecurity_t {
public:
    CSavedSecurity_t() = default;
    ~CSavedSecurity_t() {
        if (m_descriptor) LocalFree(m_descriptor);
    }
    // A copy would free the same descriptor a second time.
    CSavedSecurity_t(const CSavedSecurity_t&) = delete;
    CSavedSecurity_t& operator=(const CSavedSecurity_t&) = delete;

    // To be called once per object: a second call would overwrite m_descriptor without freeing the
    // first one.
    bool Save(SE_OBJECT_TYPE type, const wchar_t* name) {
        if (!FormatChecked(m_name, MAX_PATH, L"%ls", name)) return false;
        m_type = type;
        return GetNamedSecurityInfoW(m_name, type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &m_owner,
                                     nullptr, &m_dacl, nullptr, &m_descriptor) == ERROR_SUCCESS;
    }
    // Puts back the parts named in `changed`, the DACL first: true when every one went back.
    bool Restore(ISetupCalls& calls, HANDLE token, SECURITY_INFORMATION changed);

private:
    SE_OBJECT_TYPE m_type = SE_UNKNOWN_OBJECT_TYPE;
    wchar_t m_name[MAX_PATH] = L"";
    // Owns the memory that m_owner and m_dacl point into, so those two are never freed themselves
    // and stay valid as long as this object.
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    PSID m_owner = nullptr;
    PACL m_dacl = nullptr;
};

bool CSavedSecurity_t::Restore(ISetupCalls& calls, HANDLE token, SECURITY_INFORMATION changed) {
    bool restored = true;
    // While the process's user is still the owner it may rewrite the DACL; once the old owner is
    // back, that right may be gone.
    if (changed & DACL_SECURITY_INFORMATION) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        // Whether the DACL is protected from inheritance is a control bit of the descriptor, not
        // part of the ACL. It is passed on as a flag, since otherwise the restored object could
        // gain or lose inherited entries.
        GetSecurityDescriptorControl(m_descriptor, &control, &revision);
        SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (control & SE_DACL_PROTECTED
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
        DWORD error = calls.SetSecurity(m_name, m_type, what, nullptr, m_dacl);
        if (error != ERROR_SUCCESS) Say(L"[-] Failed to restore DACL: %lu\n", error);
        restored = error == ERROR_SUCCESS;
    }
    if (changed & OWNER_SECURITY_INFORMATION) {
        // An owner other than the caller's own user is accepted only with the restore privilege.
        bool privileged = calls.SetPrivilege(token, kRestore, true) == 0;
        // Tried even without the privilege, because it can still succeed when the old owner was
        // the process's own user.
        DWORD error = calls.SetSecurity(m_name, m_type, OWNER_SECURITY_INFORMATION, m_owner, nullptr);
        if (privileged) calls.SetPrivilege(token, kRestore, false);
        if (error != ERROR_SUCCESS) Say(L"[-] Failed to restore owner: %lu\n", error);
        restored = restored && error == ERROR_SUCCESS;
    }
    return restored;
}

// The process token with the take-ownership privilege enabled; 0 or the results -2 to -4.
int OpenOwnershipToken(ISetupCalls& calls, HANDLE* token) {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token)) {
        Say(L"[!]OpenProcessToken error\n");
        return -2;
    }
    int result = calls.SetPrivilege(*token, kTakeOwnership, true);
    if (result == -3) Say(L"[!]LookupPrivilegeValue error\n");
    if (result == -4) Say(L"[!]AdjustTokenPrivileges error\n");
    // On failure the token is closed here, so the caller has a token to close only when the result
    // is 0.
    if (result < 0) CloseHandle(*token);
    return result;
}

// Makes the token's user the owner with full control: the parts of the object's security that
// changed (saved then holds what they were). Nothing is changed when the old security cannot be
// saved.
SECURITY_INFORMATION TakeOwnership(ISetupCalls& calls, HANDLE token, SE_OBJECT_TYPE type, const wchar_t* name,
                                   CSavedSecurity_t* saved) {
    DWORD size = 0;
    // The first call only asks for the size and is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER; any other outcome gives no size to work with.
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    std::string user(size, '\0');
    if (!GetTokenInformation(token, TokenUser, &user[0], size, &size)) return 0;
    if (!saved->Save(type, name)) {
        Say(L"[-] Failed to read owner: %lu\n", GetLastError());
        return 0;
    }
    // The SID lies inside the user buffer, which therefore has to outlive both security writes
    // below.
    PSID sid = reinterpret_cast<TOKEN_USER*>(&user[0])->User.Sid;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = 0xF003F;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL acl = nullptr;
    // No old ACL is merged in, so the new list holds this single entry. The entries it replaces
    // come back only through saved.
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) {
        Say(L"Failed SetEntriesInAcl\n");
        return 0;
    }
    SECURITY_INFORMATION changed = 0;
    // The owner is set first because an owner may write the DACL even where the present one does
    // not grant it. The DACL is tried even if this fails, as the process may already have that
    // right. Each success is recorded on its own, so that Restore touches only what was written.
    DWORD error = calls.SetSecurity(name, type, OWNER_SECURITY_INFORMATION, sid, nullptr);
    if (error != ERROR_SUCCESS) {
        Say(L"[-] Failed to set owner: %lu\n", error);
    } else {
        Say(L"[+] Success!\n");
        changed |= OWNER_SECURITY_INFORMATION;
    }
    if (calls.SetSecurity(name, type, DACL_SECURITY_INFORMATION, nullptr, acl) == ERROR_SUCCESS)
        changed |= DACL_SECURITY_INFORMATION;
    LocalFree(acl);
    return changed;
}

// The number of names of the file; 0 when it cannot be read.
DWORD FileNameCount(const wchar_t* path) {
    // Asking for the attributes alone and sharing everything lets a file that is in use elsewhere
    // be opened too.
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information = {};
    DWORD names = GetFileInformationByHandle(file, &information) ? information.nNumberOfLinks : 0;
    CloseHandle(file);
    return names;
}

bool DeleteFileAt(const wchar_t* path) {
    return DeleteFileW(path) != FALSE;
}

bool DeleteKeyTree(const wchar_t* key) {
    return RegDeleteTreeW(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS;
}

const wchar_t kLockdownKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%ls";

}  // namespace

int RemoveTakenOver(ISetupCalls& calls, SE_OBJECT_TYPE type, const wchar_t* object, const wchar_t* target,
                    bool (*remove)(const wchar_t*)) {
    HANDLE token = nullptr;
    int result = OpenOwnershipToken(calls, &token);
    if (result < 0) return result;
    CSavedSecurity_t saved;
    SECURITY_INFORMATION changed = TakeOwnership(calls, token, type, object, &saved);
    // The delete is tried even when nothing could be taken over, since the existing rights may be
    // enough.
    result = remove(target) ? 1 : -5;
    // With nothing changed the result stays -5; it becomes -6 only when a part that was changed
    // could not be put back.
    if (result < 0 && changed && !saved.Restore(calls, token, changed)) result = kRestoreFailed;
    calls.SetPrivilege(token, kTakeOwnership, false);
    CloseHandle(token);
    return result;
}

int DeleteProtectedFile(const wchar_t* path, ISetupCalls& calls) {
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return 0;
    DWORD names = FileNameCount(path);
    // A count of 0, from a file that could not be read, is refused just like 2 or more, with the
    // same result -7.
    if (names != 1) {
        Say(L"%ls has %lu names (hard links), not taken over \n", path, names);
        return kFileHasOtherNames;
    }
    return RemoveTakenOver(calls, SE_FILE_OBJECT, path, path, DeleteFileAt);
}

bool LockdownEntryName(const wchar_t* windows_folder, const wchar_t* folder, const wchar_t* name, wchar_t* entry,
                       size_t size) {
    size_t base = wcslen(windows_folder);
    // The character after the prefix must end the folder or begin a subfolder. With C:\Windows (10
    // characters), C:\WindowsOld passes the comparison but has an O at index 10 and is refused. A
    // folder shorter than the prefix fails the comparison first, so the index stays in range.
    if (!IsPlainName(name) || _wcsnicmp(folder, windows_folder, base) != 0 ||
        (folder[base] != L'\0' && folder[base] != L'\\'))
        return false;
    if (!FormatChecked(entry, size, L"%%SystemRoot%%%ls/%ls", folder + base, name)) return false;
    // A backslash separates registry keys, so the entry needs slashes to remain a single key name:
    // %SystemRoot%\system32/a.sys becomes %SystemRoot%/system32/a.sys.
    for (wchar_t* c = entry; *c; ++c)
        if (*c == L'\\') *c = L'/';
    return true;
}

int RemovePnpLockdownEntry(const wchar_t* folder, const wchar_t* name, ISetupCalls& calls) {
    wchar_t windows[MAX_PATH];
    wchar_t entry[256];
    wchar_t key[256];
    wchar_t object[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !LockdownEntryName(windows, folder, name, entry, 256) ||
        !FormatChecked(key, 256, kLockdownKey, entry) || !FormatChecked(object, MAX_PATH, L"MACHINE\\%ls", key))
        return -1;
    // Opened only to tell a missing entry (0) from one that cannot be opened (-1); the delete
    // works by name and does not use this handle.
    HKEY opened = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened);
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error != ERROR_SUCCESS) return -1;
    RegCloseKey(opened);
    return RemoveTakenOver(calls, SE_REGISTRY_KEY, object, key, DeleteKeyTree);
}
