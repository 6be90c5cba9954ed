// Installation through the setup-calls double: Wine's own device registry, service manager and
// file copy, with the outcomes that Wine cannot give set by the test.
#include <gtest/gtest.h>

#include "driverinstall/exit_codes.h"
#include "driverinstall/tests/test_package.h"

namespace {

using namespace drvtest;

TEST(InstallerInstallTest, OneRootDevicePerHardwareIdWithItsServiceAndFile) {
    // A second model line with the first id (in another letter case) makes no second device.
    std::string inf = kDriverInf;
    inf.insert(inf.find("[DestinationDirs]"), "%D%=Dev,root\\$T_a\n\n");
    CTestPackage_t package(inf);
    CSetupCallsDouble_t calls;
    std::string output;
    // "-s" and "-f" mean nothing to an installation.
    EXPECT_EQ(RunInProcess({L"-INSTALL", package.InfPath(), L"-s", L"-f"}, calls, &output), INSTALLER_EXIT_INSTALLED);
    EXPECT_EQ(output, "do action -INSTALL \ninf full path : " + Narrow(package.InfPath()) +
                          " \nInstall Successed\nInstall Successed\n");
    EXPECT_EQ(RootDeviceIds(package.Tag()),
              (std::vector<std::string>{package.Fill("ROOT\\$T_A"), package.Fill("ROOT\\$T_B")}));
    EXPECT_TRUE(ServiceExists(package.WideTag()));
    std::wstring file = SystemFolder(L"\\drivers\\") + package.WideTag() + L"\\" + package.WideTag() + L".sys";
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    Uninstall(package);
}

TEST(InstallerInstallTest, RestartFailedUpdateAndInvalidPackage) {
    struct CASE {
        const char* what;
        void (*set)(SETUP_OUTCOMES*);
        int code;
        const char* output_end;
        size_t devices;
    } cases[] = {
        {"restart", [](SETUP_OUTCOMES* o) { o->update_restart = true; }, INSTALLER_EXIT_RESTART_NEEDED, "Install Successed\nInstall Successed\n", 2},
        // The device of the failed update is removed again and the next id is not tried.
        {"update fails", [](SETUP_OUTCOMES* o) { o->update_error = ERROR_FILE_NOT_FOUND; }, INSTALLER_EXIT_INSTALL_FAILED,
         "Start Install WMD Driver failed\n", 0},
        {"invalid package", [](SETUP_OUTCOMES* o) { o->package_valid = false; }, INSTALLER_EXIT_INSTALL_FAILED,
         " \nStart Install WMD Driver failed\n", 0},
    };
    for (const CASE& c : cases) {
        CTestPackage_t package;
        CSetupCallsDouble_t calls;
        c.set(&calls.m_outcomes);
        std::string output;
        EXPECT_EQ(RunInProcess({L"-install", package.InfPath()}, calls, &output), c.code) << c.what;
        EXPECT_TRUE(EndsWith(output, c.output_end)) << c.what << "\n" << output;
        EXPECT_EQ(RootDeviceIds(package.Tag()).size(), c.devices) << c.what;
        EXPECT_EQ(output.find("UpdateDriverForPlugAndPlayDevices error=") != std::string::npos,
                  calls.m_outcomes.update_error != 0)
            << output;
        Uninstall(package);
    }
}

TEST(InstallerInstallTest, PackageInTheDriverStoreIsNotInstalledAgainUnlessItHasNoService) {
    struct CASE {
        bool service;
        int code;
        const char* output_end;
    } cases[] = {
        {true, INSTALLER_EXIT_IN_DRIVER_STORE, "the Driver have installed \n"},
        {false, INSTALLER_EXIT_INSTALL_FAILED, "Start Install WMD Driver failed\n"},
    };
    for (const CASE& c : cases) {
        std::string inf = kDriverInf;
        if (!c.service) inf.erase(inf.find("AddService"), inf.find("\n", inf.find("AddService")) - inf.find("AddService"));
        CTestPackage_t package(inf);
        CSetupCallsDouble_t calls;
        COemInfs_t oems;
        oems.Add(package, inf, package.Tag() + ".inf", &calls);
        calls.m_outcomes.package_valid = false;  // an installation stops before its devices
        std::string output;
        EXPECT_EQ(RunInProcess({L"-install", package.InfPath()}, calls, &output), c.code) << output;
        EXPECT_TRUE(EndsWith(output, c.output_end)) << output;
        EXPECT_TRUE(RootDeviceIds(package.Tag()).empty());
    }
}

// The INF of an x64 package whose models are decorated for this system's version (as Wine
// reports it), for an earlier one and for a later build; its install section only with NTamd64.
std::string DecoratedInf() {
    typedef LONG(WINAPI * RTL_GET_VERSION)(OSVERSIONINFOEXW*);
    auto get_version = reinterpret_cast<RTL_GET_VERSION>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    get_version(&version);
    std::string now = "NTamd64." + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
    std::string later = now + "..." + std::to_string(version.dwBuildNumber + 1);
    std::string inf = kDriverInf;
    std::string models = "%P%=Models,NTamd64,NTamd64.5.1," + now + "," + later + "\n\n[Models.NTamd64]\n%D%=Dev,ROOT\\$T_X\n"
                         "[Models.NTamd64.5.1]\n%D%=Dev,ROOT\\$T_X\n[Models." + now + "]\n%D%=Dev,ROOT\\$T_A\n"
                         "[Models." + later + "]\n%D%=Dev,ROOT\\$T_X\n\n";
    inf.replace(inf.find("%P%=Models,NTamd64"), inf.find("[DestinationDirs]") - inf.find("%P%=Models,NTamd64"), models);
    for (const char* section : {"[Dev.NT]", "[Dev.NT.Services]"})
        inf.replace(inf.find(section), strlen(section), std::string(section).replace(5, 2, "NTamd64"));
    return inf;
}

TEST(InstallerInstallTest, TheModelsAndInstallSectionsAreThoseForTheRunningSystem) {
    const std::string inf = DecoratedInf();
    CTestPackage_t package(inf);
    CSetupCallsDouble_t calls;
    std::string output;
    EXPECT_EQ(RunInProcess({L"-install", package.InfPath()}, calls, &output), INSTALLER_EXIT_INSTALLED) << output;
    EXPECT_EQ(RootDeviceIds(package.Tag()), std::vector<std::string>{package.Fill("ROOT\\$T_A")}) << output;
    Uninstall(package);

    // The service of [Dev.NTamd64.Services] tells that the package in the store is installed.
    COemInfs_t oems;
    oems.Add(package, inf, package.Tag() + ".inf", &calls);
    EXPECT_EQ(RunInProcess({L"-install", package.InfPath()}, calls, &output), INSTALLER_EXIT_IN_DRIVER_STORE) << output;
    EXPECT_TRUE(RootDeviceIds(package.Tag()).empty());
}

}  // namespace
