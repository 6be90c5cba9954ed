/*
 * Turns the command line into one install or removal run. The action word is checked first, then
 * the INF is opened, and the open InfFile, the path that opened and the setup calls go to
 * RunInstall or RemoveDriver, whose result becomes the exit code. Every failure before that point
 * ends in Usage and so returns INSTALLER_EXIT_FAILED.
 */
#include "driverinstall/installer.h"

#include <cwchar>

#include "driverinstall/driver_install.h"
#include "driverinstall/driver_removal.h"
#include "driverinstall/exit_codes.h"

namespace {

int Usage(int argc) {
    Say(L"Usage: \n");
    Say(L"YTDrvInstall.exe -install inf file \n");
    Say(L"YTDrvInstall.exe -uninstall inf file (-s) (-f) \n");
    Say(L"error : YTDrvInstall param count %d \n", argc);
    return INSTALLER_EXIT_FAILED;
}

bool OpenBeside(InfFile& inf, const wchar_t* folder, const wchar_t* name, wchar_t* path) {
    return JoinPath(path, folder, name) && inf.Open(path);
}

// Opens the INF as given or, for a bare name, in the current folder or the program's folder;
// path (MAX_PATH characters) gets the path that opened.
bool OpenInf(InfFile& inf, const wchar_t* argument, wchar_t* path) {
    if (!FormatChecked(path, MAX_PATH, L"%ls", argument)) {
        Say(L"INF path too long \n");
        return false;
    }
    if (inf.Open(path)) return true;
    if (wcscmp(argument, FileNamePart(argument)) != 0) return false;
    wchar_t folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    if (length > 0 && length < MAX_PATH && OpenBeside(inf, folder, argument, path)) return true;
    length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    // A truncated module path comes back with length MAX_PATH, so that length counts as a failure.
    if (length == 0 || length >= MAX_PATH) return false;
    wchar_t* program = const_cast<wchar_t*>(FileNamePart(folder));
    if (program == folder) return false;
    // Cuts at the separator before the program's name: C:\tools\setup.exe leaves C:\tools. The
    // check above keeps the index inside the buffer.
    program[-1] = L'\0';
    return OpenBeside(inf, folder, argument, path);
}

}  // namespace

int RunInstaller(int argc, wchar_t** argv, ISetupCalls& calls) {
    InfFile inf;
    if (argc < 3) return Usage(argc);
    // The comparison stops at the NUL, so within 20 characters the whole word must match, in upper
    // or lower case: -INSTALL passes, -Inst does not.
    bool install = _wcsnicmp(argv[1], L"-Install", 20) == 0;
    if (!install && _wcsnicmp(argv[1], L"-UnInstall", 20) != 0) {
        Say(L"error : no action param \n");
        return Usage(argc);
    }
    Say(L"do action %ls \n", argv[1]);
    wchar_t path[MAX_PATH];
    if (!OpenInf(inf, argv[2], path)) {
        Say(L"can't open INF file. \n");
        return Usage(argc);
    }
    Say(L"inf full path : %ls \n", path);
    return install ? RunInstall(inf, path, calls) : RemoveDriver(inf, path, argc - 3, argv + 3, calls);
}
