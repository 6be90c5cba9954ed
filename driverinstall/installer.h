// The installer's command line: "-install inf" or "-uninstall inf (-s) (-f)".
#pragma once

#include "driverinstall/setup_calls.h"

// wmain's work after the locale is set; returns the exit code (INSTALLER_EXIT).
int RunInstaller(int argc, wchar_t** argv, ISetupCalls& calls);
