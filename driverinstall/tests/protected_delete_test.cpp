#include "driverinstall/protected_delete.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include "driverinstall/tests/test_package.h"

namespace {

// Wine keeps the security of registry keys (that of files it derives from Unix modes), though
// not the protected flag of a DACL set by name.
std::string KeySecurity(const std::wstring& object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(object.c_str(), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "(unreadable)";
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
    std::string result = text ? drvtest::Narrow(text) : "(none)";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

std::string g_security_at_delete;

TEST(ProtectedDeleteTest, OwnerAndDaclGoBackWhenTheDeleteFails) {
    std::wstring key = L"SOFTWARE\\qc_owned_" + std::to_wstring(GetCurrentProcessId());
    std::wstring object = L"MACHINE\\" + key;
    HKEY opened;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;KR;;;WD)(A;;KA;;;BA)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_OWNER | WRITE_DAC, &opened), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(opened, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    RegCloseKey(opened);
    LocalFree(descriptor);
    std::string before = KeySecurity(object);

    auto failing_delete = [](const wchar_t* target) {
        g_security_at_delete = KeySecurity(std::wstring(L"MACHINE\\") + target);
        return false;
    };
    EXPECT_EQ(RemoveTakenOver(SE_REGISTRY_KEY, object.c_str(), key.c_str(), failing_delete), -5);
    EXPECT_NE(g_security_at_delete, before);
    EXPECT_EQ(KeySecurity(object), before);

    auto tree_delete = [](const wchar_t* target) { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, target) == ERROR_SUCCESS; };
    EXPECT_EQ(RemoveTakenOver(SE_REGISTRY_KEY, object.c_str(), key.c_str(), tree_delete), 1);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
}

TEST(ProtectedDeleteTest, NothingThereOrRefused) {
    std::wstring drivers = drvtest::SystemFolder(L"\\Drivers");
    EXPECT_EQ(DeleteProtectedFile((drivers + L"\\qc_no_such_driver.sys").c_str()), 0);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L"qc_no_such_driver.sys"), 0);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L"..\\..\\x"), -1);
    EXPECT_EQ(RemovePnpLockdownEntry(drivers.c_str(), L""), -1);
    EXPECT_EQ(RemovePnpLockdownEntry(L"D:\\elsewhere", L"x.sys"), -1);
}

}  // namespace
