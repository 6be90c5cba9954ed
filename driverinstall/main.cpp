// YTDrvInstall: installs the card's driver package onto root-enumerated devices or removes it.
#include <clocale>

#include "driverinstall/installer.h"

int wmain(int argc, wchar_t** argv) {
    setlocale(LC_ALL, "chs");
    CWindowsSetupCalls_t calls;
    return RunInstaller(argc, argv, calls);
}
