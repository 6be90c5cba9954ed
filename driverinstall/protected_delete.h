// Deleting a driver file and its PnpLockdownFiles entry that Windows protects: the process's
// user takes ownership with full control, and the owner and DACL are put back when the delete
// fails.
#pragma once

#include <windows.h>
#include <aclapi.h>

// Results: 1 done, 0 nothing there, -1 (entry only) refused or cannot be opened, -2 no process
// token, -3 the privilege cannot be looked up, -4 it cannot be enabled, -5 the delete failed.
int DeleteProtectedFile(const wchar_t* path);
// The entry of file `name` in `folder` (a folder of the Windows folder).
int RemovePnpLockdownEntry(const wchar_t* folder, const wchar_t* name);

// Takes object over, runs remove on target (the same object as remove names it) and puts the
// old owner and DACL back when remove fails: 1, -5 or the token results -2 to -4.
int RemoveTakenOver(SE_OBJECT_TYPE type, const wchar_t* object, const wchar_t* target, bool (*remove)(const wchar_t*));

// "%SystemRoot%/.../name" for a plain name in a folder of windows_folder; false otherwise.
bool LockdownEntryName(const wchar_t* windows_folder, const wchar_t* folder, const wchar_t* name, wchar_t* entry,
                       size_t size);

// The owner and DACL of an object as they were before TakeOwnership changed them.
class CSavedSecurity_t {
public:
    CSavedSecurity_t() = default;
    ~CSavedSecurity_t();
    CSavedSecurity_t(const CSavedSecurity_t&) = delete;
    CSavedSecurity_t& operator=(const CSavedSecurity_t&) = delete;

    bool Save(SE_OBJECT_TYPE type, const wchar_t* name);
    void Restore();

private:
    SE_OBJECT_TYPE m_type = SE_UNKNOWN_OBJECT_TYPE;
    wchar_t m_name[MAX_PATH] = L"";
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    PSID m_owner = nullptr;
    PACL m_dacl = nullptr;
};

// Makes the token's user the owner with full control; true when the object may have changed
// (saved then holds what it was). Nothing is changed when the old security cannot be saved.
bool TakeOwnership(HANDLE token, SE_OBJECT_TYPE type, const wchar_t* name, CSavedSecurity_t* saved);
