// The registry as a test reads it, in either of its two views: a 32-bit program sees the 32-bit
// view (WOW6432Node) by default, where a 32-bit module registers, while the x64 service and the
// 64-bit regsvr32 write the 64-bit view.
#pragma once

#include <windows.h>

#include <string>

namespace qctest {

// The view of the other architecture than this program's (KEY_WOW64_32KEY in a 64-bit program,
// KEY_WOW64_64KEY in a 32-bit one).
REGSAM OtherView();

// view: 0 for this program's own, else KEY_WOW64_64KEY or KEY_WOW64_32KEY.
// A REG_SZ value (the key's default value when name is null); "" when the key or value is missing.
std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name = nullptr, REGSAM view = 0);
bool RegistryKeyExists(HKEY root, const std::wstring& key, REGSAM view = 0);
void DeleteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0);

}  // namespace qctest
