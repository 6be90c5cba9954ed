// The decorations of an INF's models sections ("NTamd64.10.0...16299") and the one that Windows
// takes for the running system; the names of a [Version] key in the order Windows reads them.
#pragma once

#include <windows.h>

#include "driverinstall/console_text.h"

// What decorations are matched against: the machine's architecture as INFs spell it and the
// system's own version (not the one shown to programs without a manifest).
struct RUNNING_SYSTEM {
    const wchar_t* architecture;  // "amd64", "x86", "arm64", ...
    DWORD major;
    DWORD minor;
    DWORD build;
    DWORD product_type;  // VER_NT_WORKSTATION, ...
    DWORD suite_mask;    // VER_SUITE_ flags
};

RUNNING_SYSTEM RunningSystem();

// The index of the decoration for the system, -1 when none applies. A decoration
// NT[architecture][.major[.minor[.product type[.suite mask[.build]]]]] applies when its
// architecture is the system's or none and its version, product type and suite mask are the
// system's or earlier; of those, the latest version wins, then one that names the architecture,
// then the first listed.
int BestModelsDecoration(const NameList& decorations, const RUNNING_SYSTEM& system);

// The names of a [Version] key for the architecture, the first present to be read:
// "key.NT<architecture>", "key.NT", key (CatalogFile.NTamd64, CatalogFile.NT, CatalogFile).
NameList PlatformKeyNames(const wchar_t* key, const wchar_t* architecture);
