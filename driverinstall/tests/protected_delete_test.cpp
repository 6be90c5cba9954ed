/*
 * Runs RemoveTakenOver on a real registry key whose owner and DACL were tightened first, then
 * checks what two other delete functions return for absent and rejected names. In the first test a
 * snapshot from KeySecurity, the privilege log of the double and the text saved by the delete
 * callback together show the state before, during and after the takeover. The results expected are
 * 1 for deleted, 0 for nothing there, -1 for a refused name or folder and -5 for a delete that
 * failed.
 */
#include "driverinstall/protected_delete.h"

#include <gtest/gtest.h>

#include "driverinstall/tests/test_package.h"

namespace {

using drvtest::DaclOf;
using drvtest::KeySecurity;
using drvtest::SetKeySecurity;

// Global because the delete callback is a plain function pointer, so its lambda can capture
// nothing.
std::string g_security_at_delete;

// A key owned by SYSTEM that only administrators may change, as the PnpLockdownFiles entries
// are, taken over through the double that holds to the ownership rule of a real Windows.
TEST(ProtectedDeleteTest, TakesOverWithThePrivilegesAndPutsOwnerAndDaclBackWhenTheDeleteFails) {
    const std::vector<std::string> kWithRestore = {"+SeTakeOwnershipPrivilege", "+SeRestorePrivilege",
                                                   "-SeRestorePrivilege", "-SeTakeOwnershipPrivilege"};
    struct CASE {
        const char* what;
        bool deleted;
        int result;
        std::vector<std::string> privileges;
    } cases[] = {
        {"delete fails", false, -5, kWithRestore},
        {"deleted", true, 1, {"+SeTakeOwnershipPrivilege", "-SeTakeOwnershipPrivilege"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring key = L"SOFTWARE\\qc_owned_" + std::to_wstring(GetCurrentProcessId());
        std::wstring object = L"MACHINE\\" + key;
        HKEY opened;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
        // Everyone keeps read access, so KeySecurity can still read the key; full access goes to
        // administrators alone.
        ASSERT_TRUE(SetKeySecurity(key, L"O:SYD:(A;;KR;;;WD)(A;;KA;;;BA)"));
        std::string before = KeySecurity(object);
        drvtest::CSetupCallsDouble_t calls;

        auto failing_delete = [](const wchar_t* target) {
            g_security_at_delete = KeySecurity(std::wstring(L"MACHINE\\") + target);
            return false;
        };
        auto tree_delete = [](const wchar_t* target) { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, target) == ERROR_SUCCESS; };
        // Unary plus turns each lambda into a function pointer, giving both branches of the
        // conditional one common type.
        g_security_at_delete.clear();
        EXPECT_EQ(RemoveTakenOver(calls, SE_REGISTRY_KEY, object.c_str(), key.c_str(),
                                  c.deleted ? +tree_delete : +failing_delete),
                  c.result);
        EXPECT_EQ(calls.m_privileges, c.privileges);
        // After a successful delete no key is left to restore, which is why that case expects no
        // restore privilege.
        if (c.deleted) {
            EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
            continue;
        }
        EXPECT_NE(DaclOf(g_security_at_delete), DaclOf(before)) << "taken over for the delete";
        EXPECT_EQ(KeySecurity(object), before);
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()), ERROR_SUCCESS);
    }
}

TEST(ProtectedDeleteTest, NothingThereOrRefused) {
    std::wstring drivers = drvtest::SystemFolder(L"\\Drivers");
    CWindowsSetupCalls_t calls;
    EXPECT_EQ(DeleteProtectedFile((drivers + L"\\qc_no_such_driver.sys").c_str(), calls), 0);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L"qc_no_such_driver.sys", calls), 0);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L"..\\..\\x", calls), -1);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L"", calls), -1);
    EXPECT_EQ(RemovePnpLockdownEntry(L"D:\\elsewhere", L"x.sys", calls), -1);
}

}  // namespace
