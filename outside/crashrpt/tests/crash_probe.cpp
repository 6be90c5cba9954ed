// Installs the crash reporter with the report folder given as argument, then crashes.
#include <windows.h>

#include "cardapi/crashrpt.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    CR_INSTALL_INFOW info = {};
    info.cb = sizeof info;
    info.pszAppName = L"Probe";
    info.pszAppVersion = L"1.0.0.0";
    info.pszErrorReportSaveDir = argv[1];
    info.dwFlags = CR_INST_ALL_POSSIBLE_HANDLERS;
    if (crInstallW(&info) != 0) return 3;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
