#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_process.h"

namespace {

std::wstring RegisteredPath(const wchar_t* name) {
    wchar_t value[MAX_PATH] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QuorinCard\\Filters", name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

TEST(FilterStandInTest, RegistersAndUnregistersThroughRegsvr32) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring regsvr32 = std::wstring(system) + L"\\regsvr32.exe";
    std::wstring dll = qctest::BesideThisProgram(L"ZRCardFilter.x64.dll");

    ASSERT_EQ(qctest::RunProgram(regsvr32, L"/s \"" + dll + L"\"").exit_code, 0u);
    EXPECT_EQ(RegisteredPath(L"ZRCardFilter.x64.dll"), dll);
    ASSERT_EQ(qctest::RunProgram(regsvr32, L"/s /u \"" + dll + L"\"").exit_code, 0u);
    EXPECT_EQ(RegisteredPath(L"ZRCardFilter.x64.dll"), L"");
}

}  // namespace
