/*
 * Each helper opens the key with the view flag added to its access rights, does one operation and
 * closes the key; when the key does not open, the result is "", false or no change.
 */
#include "tests/support/registry_view.h"

namespace qctest {

REGSAM OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
    std::wstring text;
    HKEY opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return text;
    wchar_t value[512];
    DWORD bytes = sizeof value;
    // Data of another type, or text beyond 511 characters and its terminator, makes the call fail,
    // and text stays empty.
    if (RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS) text = value;
    RegCloseKey(opened);
    return text;
}

bool RegistryKeyExists(HKEY root, const std::wstring& key, REGSAM view) {
    HKEY opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

void DeleteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
    HKEY opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE | view, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueW(opened, name);
    RegCloseKey(opened);
}

}  // namespace qctest
