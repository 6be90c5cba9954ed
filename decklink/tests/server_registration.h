// The server beside the running program, registered and unregistered with regsvr32 as an
// installer does.
#pragma once

#include <windows.h>

#include <string>

namespace dlktest {

std::wstring ServerPath();
// regsvr32 /s [/u] of the server; its exit code, or -1 when it did not run.
DWORD RunRegsvr32(bool unregister);

}  // namespace dlktest
