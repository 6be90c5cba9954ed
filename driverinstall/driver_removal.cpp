/*
 * Takes an installation apart step by step and goes on after a failed step, so that one stuck file
 * does not keep the rest in place. RemoveDriver removes the devices, then the driver-store
 * packages, re-enumerates, and then runs the -s and -f options in the order given. The steps
 * report into one CRemovalSteps_t, which decides the end: a recorded failure gives
 * INSTALLER_EXIT_FAILED, and so does a run that removed nothing.
 */
#include "driverinstall/driver_removal.h"

#include <cwchar>

#include "driverinstall/device_removal.h"
#include "driverinstall/driver_store.h"
#include "driverinstall/link_check.h"
#include "driverinstall/protected_delete.h"

namespace {

// What the removal's steps did: those that failed, for the closing line, and whether any of
// them removed something.
class CRemovalSteps_t {
public:
    void Failed(const wchar_t* step) {
        // A step name is kept once, so ten undeletable files still give one "files" in the closing
        // line.
        if (!ListHas(m_failed, step)) m_failed.push_back(step);
    }
    void Removed() { m_removed = true; }
    bool AnyFailed() const { return !m_failed.empty(); }
    bool AnyRemoved() const { return m_removed; }
    std::wstring FailedText() const {
        std::wstring text;
        for (const std::wstring& step : m_failed) text += (text.empty() ? L"" : L", ") + step;
        return text;
    }

private:
    NameList m_failed;
    bool m_removed = false;
};

// The message for a result of 1, a negative result or 0, and the step's outcome.
void SayResult(int result, const wchar_t* done, const wchar_t* failed, const wchar_t* missing, const wchar_t* name,
               const wchar_t* step, CRemovalSteps_t* steps) {
    // A result of 0 counts as neither removed nor failed: a missing object does not fail the
    // removal, but it does not count towards a success either.
    Say(result > 0 ? done : result < 0 ? failed : missing, name);
    if (result > 0) steps->Removed();
    if (result < 0) steps->Failed(step);
    // The owner and DACL of a taken-over object that did not go back are a failed step of their own.
    if (result == kRestoreFailed) steps->Failed(L"security restore");
}

void RemoveServiceOption(InfFile& inf, CRemovalSteps_t* steps) {
    wchar_t name[kServiceNameChars];
    if (!inf.GetServiceName(name, kServiceNameChars)) return;
    SayResult(RemoveService(name), L"Service %ls removed OK \n", L"Service %ls removed failed \n",
              L"Service %ls may not exist \n", name, L"service", steps);
}

// Deletes one file of the package: "%s may not exist" when it is not there. A folder of that
// name is not the package's file: it is neither taken over nor deleted.
void DeleteDriverFile(const wchar_t* path, ISetupCalls& calls, CRemovalSteps_t* steps) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Say(L"%ls may not exist \n", path);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Say(L"%ls DeleteFile failed \n", path);
        steps->Failed(L"files");
    } else if (DeleteFileW(path)) {
        Say(L"%ls DeleteFile OK \n", path);
        steps->Removed();
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
        // Access denied is the one error that gets a second try, with the file taken over. A
        // sharing violation, for example, goes to the plain failure below.
        SayResult(DeleteProtectedFile(path, calls), L"SetOwnerShip %ls DeleteFile OK \n",
                  L"SetOwnerShip %ls DeleteFile failed \n", L"SetOwnerShip %ls may not exist \n", path, L"files", steps);
    } else {
        Say(L"%ls DeleteFile failed \n", path);
        steps->Failed(L"files");
    }
}

void RemoveFilesOption(InfFile& inf, ISetupCalls& calls, CRemovalSteps_t* steps) {
    PackageFiles files;
    if (inf.GetCopyFiles(&files) < 1) return;
    for (const PACKAGE_FILE& file : files) {
        const wchar_t* name = file.name.c_str();
        wchar_t path[MAX_PATH];
        // A folder of another directory id is not "-f"'s to delete from; a refused one leaves the file.
        if (file.folder.empty()) {
            Say(L"%ls not deleted: %ls \n", name, file.no_folder.c_str());
            // Refused means a destination with a supported directory id but an unacceptable path,
            // such as a subfolder "..", and it fails the removal. A directory id other than 10, 11
            // or 12 is just reported.
            if (file.refused) steps->Failed(L"files");
            continue;
        }
        // Only the package's own files: a name with a folder part could reach any file.
        if (!IsPlainName(name)) {
            Say(L"%ls is not a plain file name, not deleted \n", name);
            steps->Failed(L"files");
            continue;
        }
        if (!JoinPath(path, file.folder.c_str(), name)) {
            steps->Failed(L"files");
            continue;
        }
        std::wstring link;
        // Checked before deleting, because DeleteFileW follows a junction in the folder part and
        // would delete a file somewhere else.
        if (LinkOnTheWay(file, calls, &link)) {
            Say(L"%ls lies below a junction or symbolic link (%ls), not deleted \n", path, link.c_str());
            steps->Failed(L"files");
            continue;
        }
        DeleteDriverFile(path, calls, steps);
        // Runs whatever DeleteDriverFile did, so an entry left over from a file already gone is
        // removed too, and then counts as something removed.
        SayResult(RemovePnpLockdownEntry(file.folder.c_str(), name, calls), L"PnpLockdownFiles registry %ls removed OK \n",
                  L"PnpLockdownFiles registry %ls removed failed \n", L"PnpLockdownFiles registry %ls may not exist \n",
                  path, L"PnpLockdownFiles", steps);
    }
}

}  // namespace

int RemoveService(const wchar_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return -1;
    SC_HANDLE service = OpenServiceW(manager, name, DELETE | SERVICE_STOP);
    int result = 0;
    if (service) {
        SERVICE_STATUS status;
        // The result of the stop is not looked at: it fails for a service that is not running,
        // which can still be deleted. DeleteService only marks the service; Windows drops it once
        // it has stopped and its open handles are closed.
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        result = DeleteService(service) ? 1 : -2;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
}

int RemoveDriver(InfFile& inf, const wchar_t* inf_path, int option_count, wchar_t** options, ISetupCalls& calls) {
    GUID class_guid;
    if (!inf.GetClassGuid(&class_guid, nullptr, 0)) {
        Say(L"can't get ClassGuid. \n");
        return INSTALLER_EXIT_FAILED;
    }
    CRemovalSteps_t steps;
    bool restart = false;
    NameList ids;
    if (inf.GetHardwareIds(&ids) > 0) {
        bool failed = false;
        int removed = 0;
        // The return value tells about the restart alone, since 1 covers both success and failure
        // there; failures come back through failed.
        restart = RemoveDevices(class_guid, ids, calls, &failed, &removed) == INSTALLER_EXIT_RESTART_NEEDED;
        if (failed) steps.Failed(L"devices");
        if (removed > 0) steps.Removed();
    }
    NameList packages;
    // FindOemInfs leaves packages empty when it returns -1, so the loop below then does nothing.
    if (FindOemInfs(inf_path, &packages, calls) <= 0) Say(L"can't find OEM driver packages on this machine. \n");
    for (const std::wstring& package : packages) {
        Say(L"prepare delete %ls from driver store \n", package.c_str());
        bool deleted = calls.UninstallOemInf(package.c_str());
        Say(deleted ? L"delete succeeded \n" : L"delete failed \n");
        if (deleted) steps.Removed();
        if (!deleted) steps.Failed(L"driver store");
    }
    calls.ReenumerateDevices();
    // Options match in upper or lower case, and unknown ones are passed over.
    for (int i = 0; i < option_count; ++i) {
        if (_wcsicmp(options[i], L"-s") == 0) RemoveServiceOption(inf, &steps);
        if (_wcsicmp(options[i], L"-f") == 0) RemoveFilesOption(inf, calls, &steps);
    }
    // Failure is tested before the restart, so after a failed step the exit code is
    // INSTALLER_EXIT_FAILED even if a device asked for a restart.
    if (steps.AnyFailed()) {
        Say(L"Removal failed: %ls !\n", steps.FailedText().c_str());
        return INSTALLER_EXIT_FAILED;
    }
    if (!steps.AnyRemoved()) {
        Say(L"Nothing removed: no device, driver-store package, service or file of this INF was found !\n");
        return INSTALLER_EXIT_FAILED;
    }
    Say(restart ? L"Complete NeedReboot !\n" : L"Complete !\n");
    return restart ? INSTALLER_EXIT_RESTART_NEEDED : INSTALLER_EXIT_REMOVED;
}
