// The folder of the library file, recorded once when the process attaches it.
#pragma once

#include <windows.h>

// Records the folder of `module` (file name and trailing backslash removed).
void RecordModuleFolder(HMODULE module);
// The recorded folder; empty when it could not be read.
const wchar_t* ModuleFolder();
