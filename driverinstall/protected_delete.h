// Deleting a driver file and its PnpLockdownFiles entry that Windows protects: the process's
// user takes ownership with full control, and the owner and DACL are put back when the delete
// fails. A file with more than one name (hard link) is not taken over: its security is that
// of every name, and the other names are not the package's.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include "driverinstall/setup_calls.h"

// Results: 1 done, 0 nothing there, -1 (entry only) refused or cannot be opened, -2 no process
// token, -3 the privilege cannot be looked up, -4 it cannot be enabled, -5 the delete failed,
// -6 the delete failed and the old owner or DACL could not be put back, -7 (file only) the
// file has other names and is not taken over.
enum { kRestoreFailed = -6, kFileHasOtherNames = -7 };

int DeleteProtectedFile(const wchar_t* path, ISetupCalls& calls);
// The entry of file `name` in `folder` (a folder of the Windows folder).
int RemovePnpLockdownEntry(const wchar_t* folder, const wchar_t* name, ISetupCalls& calls);

// Takes object over, runs remove on target (the same object as remove names it) and puts the
// old owner and DACL back when remove fails: 1, -5, -6 or the token results -2 to -4. The
// take-ownership privilege is enabled throughout, the restore privilege for putting the owner
// back; both are disabled again at the end.
int RemoveTakenOver(ISetupCalls& calls, SE_OBJECT_TYPE type, const wchar_t* object, const wchar_t* target,
                    bool (*remove)(const wchar_t*));

// "%SystemRoot%/.../name" for a plain name in a folder of windows_folder; false otherwise.
bool LockdownEntryName(const wchar_t* windows_folder, const wchar_t* folder, const wchar_t* name, wchar_t* entry,
                       size_t size);
