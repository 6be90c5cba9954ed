// The removal that "-UnInstall" runs: devices, driver-store packages, re-enumeration, and on
// request the driver service ("-s") and the driver files ("-f").
#pragma once

#include "driverinstall/exit_codes.h"
#include "driverinstall/inf_file.h"
#include "driverinstall/setup_calls.h"

// The exit code of a removal (INSTALLER_EXIT_REMOVED, _RESTART_NEEDED or _FAILED). options: the
// arguments from the third on.
int RemoveDriver(InfFile& inf, const wchar_t* inf_path, int option_count, wchar_t** options, ISetupCalls& calls);
// 1 deleted, 0 no such service, -2 deletion failed, -1 no access to the service manager.
int RemoveService(const wchar_t* name);
