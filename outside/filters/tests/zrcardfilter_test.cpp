/*
 * Runs the system's regsvr32 on the filter module beside the test program and compares the
 * registry before and after unregistering. It changes HKEY_LOCAL_MACHINE, so the process needs the
 * rights to write there.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/arch_name.h"
#include "tests/support/registry_view.h"
#include "tests/support/test_process.h"

namespace {

const wchar_t kFiltersKey[] = L"SOFTWARE\\QuorinCard\\Filters";
const wchar_t kModule[] = L"ZRCardFilter." QC_ARCH_NAME L".dll";

// regsvr32 of this program's architecture (the 32-bit one from syswow64 in a 32-bit program).
TEST(FilterStandInTest, RegistersAndUnregistersThroughRegsvr32) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring regsvr32 = std::wstring(system) + L"\\regsvr32.exe";
    std::wstring dll = qctest::BesideThisProgram(kModule);

    // The quotes keep a path with spaces as one argument, and /s suppresses the message box that
    // would hold up an unattended run.
    ASSERT_EQ(qctest::RunProgram(regsvr32, L"/s \"" + dll + L"\"").exit_code, 0u);
    EXPECT_EQ(qctest::RegistryText(HKEY_LOCAL_MACHINE, kFiltersKey, kModule), dll);
    EXPECT_EQ(qctest::RegistryText(HKEY_LOCAL_MACHINE, kFiltersKey, kModule, qctest::OtherView()), L"")
        << "entered in its own architecture's view only";
    ASSERT_EQ(qctest::RunProgram(regsvr32, L"/s /u \"" + dll + L"\"").exit_code, 0u);
    EXPECT_EQ(qctest::RegistryText(HKEY_LOCAL_MACHINE, kFiltersKey, kModule), L"");
}

}  // namespace
