// Installation of the driver package onto root-enumerated devices, one device per hardware id.
#pragma once

#include "driverinstall/exit_codes.h"
#include "driverinstall/inf_file.h"
#include "driverinstall/setup_calls.h"

// The exit code of an installation (INSTALLER_EXIT_INSTALLED, _RESTART_NEEDED, _INSTALL_FAILED or
// _IN_DRIVER_STORE).
int RunInstall(InfFile& inf, const wchar_t* inf_path, ISetupCalls& calls);
// INSTALLER_EXIT_INSTALLED or _RESTART_NEEDED; 0 or negative: failed.
int InstallDriver(const wchar_t* inf_path, ISetupCalls& calls);
// INSTALLER_EXIT_INSTALLED, _RESTART_NEEDED, or -1 no INF class, -2 no device list, -3 no device
// element, -4 the hardware id not set, -5 the device not registered, -6 the driver update failed
// (that device is removed again).
int InstallDevices(const wchar_t* inf_path, const NameList& hardware_ids, ISetupCalls& calls);
