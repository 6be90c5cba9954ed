// Copies of the driver package in the driver store: the OEM INFs of the Windows INF folder with
// the same catalog file whose driver-store copy has the INF's own file name.
#pragma once

#include "driverinstall/console_text.h"
#include "driverinstall/setup_calls.h"

// Number of OEM INF names found, or -1 (no catalog file in the INF, no OEM INF at all).
int FindOemInfs(const wchar_t* inf_path, NameList* found, ISetupCalls& calls);
