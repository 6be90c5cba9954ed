// Installation of the driver package onto root-enumerated devices, one device per hardware id.
#pragma once

#include "driverinstall/inf_file.h"
#include "driverinstall/setup_calls.h"

// The exit code: 7 already in the driver store, 5 failed, 1 installed, 10 installed and a
// restart is needed.
int RunInstall(InfFile& inf, const wchar_t* inf_path, ISetupCalls& calls);
// 1 installed, 10 installed and a restart is needed, 0 or negative: failed.
int InstallDriver(const wchar_t* inf_path, ISetupCalls& calls);
// 1, 10, or -1 no INF class, -2 no device list, -3 no device element, -4 the hardware id not
// set, -5 the device not registered, -6 the driver update failed (that device is removed again).
int InstallDevices(const wchar_t* inf_path, const NameList& hardware_ids, ISetupCalls& calls);
