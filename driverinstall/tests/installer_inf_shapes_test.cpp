// The real program under Wine on the INF shapes of x64 driver packages: the sections, folders and
// keys it reads are those Windows would, so it removes the package's devices, service, files and
// driver-store copy and leaves the decoys that other sections, folders and keys name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driverinstall/driver_removal.h"
#include "driverinstall/exit_codes.h"
#include "driverinstall/tests/test_package.h"

namespace {

using namespace drvtest;

// Every shape's chosen models section lists ROOT\$T_A and its install section installs the
// service $T; the decoy sections list ROOT\$T_X and the service $Tx.
const char kHead[] = R"([Version]
Signature="$WINDOWS NT$"
Class=$T
ClassGUID=$G
Provider=%P%
[Strings]
P="QC test"
[Svc]
ServiceType=1
StartType=3
ErrorControl=1
ServiceBinary=%12%\$T.sys
)";

// An install section that copies the package's files (list Files) and installs its service;
// one that copies the decoy file and installs the decoy service.
std::string Package(const std::string& section) {
    return "[" + section + "]\nCopyFiles=Files\n[" + section + ".Services]\nAddService=$T,2,Svc\n";
}

std::string Decoy(const std::string& section) {
    return "[" + section + "]\nCopyFiles=Decoy\n[" + section + ".Services]\nAddService=$Tx,2,Svc\n";
}

// The package's file and the decoy, in one folder.
const char kFilesAndDecoy[] = "[DestinationDirs]\nDefaultDestDir=12,$T\n[Files]\n$T.sys\n[Decoy]\ndecoy_$T.sys\n";

TEST(InstallerInfShapesTest, RemovalTakesTheSectionsAndFoldersWindowsWouldAndLeavesTheDecoys) {
    const std::vector<const char*> kMade = {"system32\\drivers\\$T\\$T.sys", "system32\\drivers\\$T\\decoy_$T.sys"};
    const std::vector<const char*> kGone = {"system32\\drivers\\$T\\$T.sys"};
    struct CASE {
        const char* what;
        std::string inf;
        std::vector<const char*> made;  // below the Windows folder; each name holds $T
        std::vector<const char*> gone;
    } cases[] = {
        {"install and services sections decorated NTamd64",
         "[Manufacturer]\n%P%=Models,NTamd64\n[Models]\nd=Inst,ROOT\\$T_X\n[Models.NTamd64]\nd=Inst,ROOT\\$T_A\n" +
             Decoy("Inst") + Decoy("Inst.NT") + Package("Inst.NTamd64") + kFilesAndDecoy,
         kMade, kGone},
        {"models decorated with an OS version only",
         "[Manufacturer]\n%P%=Models,NTamd64.10.0...16299\n[Models]\nd=Other,ROOT\\$T_X\n[Models.NTamd64]\n"
         "d=Other,ROOT\\$T_X\n[Models.NTamd64.10.0...16299]\nd=Inst,ROOT\\$T_A\n" +
             Package("Inst.NTamd64") + Decoy("Other") + kFilesAndDecoy,
         kMade, kGone},
        {"the best of several decorations: no later build, no other architecture",
         "[Manufacturer]\n%P%=Models,NTx86.10.0...16299,NTamd64,NTamd64.10.0...16299,NTamd64.10.0...99999,"
         "NTarm64.10.0...16299\n[Models.NTx86.10.0...16299]\nd=Other,ROOT\\$T_X\n[Models.NTamd64]\nd=Other,ROOT\\$T_X\n"
         "[Models.NTamd64.10.0...16299]\nd=Inst,ROOT\\$T_A\n[Models.NTamd64.10.0...99999]\nd=Other,ROOT\\$T_X\n"
         "[Models.NTarm64.10.0...16299]\nd=Other,ROOT\\$T_X\n" +
             Package("Inst.NT") + Decoy("Other.NT") + kFilesAndDecoy,
         kMade, kGone},
        {"NT install section before the undecorated one",
         "[Manufacturer]\n%P%=Models\n[Models]\nd=Inst,ROOT\\$T_A\n" + Decoy("Inst") + Package("Inst.NT") + kFilesAndDecoy,
         kMade, kGone},
        {"a copy list's own destination before DefaultDestDir",
         "[Manufacturer]\n%P%=Models,NTamd64\n[Models.NTamd64]\nd=Inst,ROOT\\$T_A\n" + Package("Inst") +
             "[DestinationDirs]\nDefaultDestDir = 11\nFiles = 12\n[Files]\n$T.sys\n",
         {"system32\\drivers\\$T.sys", "system32\\$T.sys"},
         {"system32\\drivers\\$T.sys"}},
        {"every copy list, every CopyFiles line and the @file form", R"(
[Manufacturer]
%P%=Models,NTamd64
[Models.NTamd64]
d=Inst,ROOT\$T_A
[Inst.NT]
CopyFiles=A,B
CopyFiles=@at_$T.sys
CopyFiles=C
[Inst.NT.Services]
AddService=$T,2,Svc
[DestinationDirs]
DefaultDestDir=10,$T
A=12,$T
C=11,$T
[A]
a_$T.sys
[B]
b_$T.sys
[C]
c_$T.sys
)",
         {"system32\\drivers\\$T\\a_$T.sys", "$T\\b_$T.sys", "$T\\at_$T.sys", "system32\\$T\\c_$T.sys",
          "$T\\a_$T.sys", "system32\\drivers\\$T\\b_$T.sys", "system32\\$T\\at_$T.sys"},
         {"system32\\drivers\\$T\\a_$T.sys", "$T\\b_$T.sys", "$T\\at_$T.sys", "system32\\$T\\c_$T.sys"}},
        // A subfolder path in one field, as setupapi takes it.
        {"a nested subfolder below directory id 12",
         "[Manufacturer]\n%P%=Models,NTamd64\n[Models.NTamd64]\nd=Inst,ROOT\\$T_A\n" + Package("Inst.NTamd64") +
             "[DestinationDirs]\nDefaultDestDir = 12, $T\\x64\n[Files]\n$T.sys\n",
         {"system32\\drivers\\$T\\x64\\$T.sys", "system32\\drivers\\$T\\$T.sys"},
         {"system32\\drivers\\$T\\x64\\$T.sys"}},
        {"the drivers folder named below directory id 10",
         "[Manufacturer]\n%P%=Models,NTamd64\n[Models.NTamd64]\nd=Inst,ROOT\\$T_A\n" + Package("Inst.NTamd64") +
             "[DestinationDirs]\nDefaultDestDir = 10,System32\\drivers\n[Files]\n$T.sys\n",
         {"system32\\drivers\\$T.sys", "system32\\$T.sys", "$T.sys"},
         {"system32\\drivers\\$T.sys"}},
    };
    // The OS-version decorations above are for Windows 10 from build 16299.
    CInstallerOnWindows10_t windows10;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CTestPackage_t package(kHead + c.inf);
        // Each file made has its PnpLockdownFiles entry, which goes with it.
        for (const char* made : c.made) {
            MakeFile(WindowsFolder(L"\\") + Wide(package.Fill(made)));
            HKEY key;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, LockdownEntryKey(package.Fill(made)).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        CreateRootDevice(package, package.Fill("ROOT\\$T_A"), "");
        CreateRootDevice(package, package.Fill("ROOT\\$T_X"), "");
        ASSERT_TRUE(CreateDriverService(package.WideTag()));
        ASSERT_TRUE(CreateDriverService(package.WideTag() + L"x"));
        std::vector<std::string> before = ListTree(WindowsFolder());
        // In the listing's order.
        std::vector<std::string> gone_names;
        for (const char* name : c.gone) gone_names.push_back(package.Fill(name));
        std::sort(gone_names.begin(), gone_names.end());
        std::string gone;
        for (const std::string& name : gone_names) gone += "- " + name + "\n";

        qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + L" -s -f");

        EXPECT_EQ(run.exit_code, DWORD(INSTALLER_EXIT_REMOVED)) << run.output;
        EXPECT_TRUE(EndsWith(run.output, "Complete !\n")) << run.output;
        EXPECT_EQ(TreeChanges(before, ListTree(WindowsFolder())), gone) << run.output;
        EXPECT_EQ(RootDeviceIds(package.Tag()), std::vector<std::string>{package.Fill("ROOT\\$T_X")}) << run.output;
        EXPECT_FALSE(ServiceExists(package.WideTag())) << run.output;
        EXPECT_TRUE(ServiceExists(package.WideTag() + L"x")) << run.output;
        for (const char* made : c.made) {
            std::string name = package.Fill(made);
            EXPECT_EQ(KeyExists(LockdownEntryKey(name)), std::find(gone_names.begin(), gone_names.end(), name) == gone_names.end())
                << name << "\n" << run.output;
        }

        RemoveClassDevices(package);
        RemoveService(package.WideTag().c_str());
        RemoveService((package.WideTag() + L"x").c_str());
        for (const char* made : c.made) {
            DeleteFileW((WindowsFolder(L"\\") + Wide(package.Fill(made))).c_str());
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, LockdownEntryKey(package.Fill(made)).c_str());
        }
        for (const wchar_t* folder : {L"\\", L"\\system32\\", L"\\system32\\drivers\\"})
            qctest::RemoveFolder(WindowsFolder(folder) + package.WideTag());
    }
}

// A file that "-f" means to delete (its copy list lies below directory id 10, 11 or 12) and
// leaves is named with the reason, and the removal fails although the rest of it went; a file
// of another directory id (13: the driver store's) is not "-f"'s to delete.
TEST(InstallerInfShapesTest, AFileLeftBehindIsNamedWithItsReasonAndFailsTheRemoval) {
    const std::string deep(200, 'd');
    const std::string long_name = std::string(40, 'n') + ".sys";
    struct CASE {
        std::string b_dirs;   // the folder of copy list B
        std::string b_line;   // its one line
        const char* stays;    // the file of B that the test makes, below the Windows folder
        std::string said;     // what the removal says of it
        DWORD code;
        const char* last;
    } cases[] = {
        {"12,$T\\..\\$T", "b_$T.sys", "system32\\drivers\\$T\\b_$T.sys",
         "b_$T.sys not deleted: its destination subfolder $T\\..\\$T is refused: \"..\" is not a plain folder name \n",
         INSTALLER_EXIT_FAILED, "Removal failed: files !\n"},
        {"12,$T", "..\\b_$T.sys", "system32\\drivers\\b_$T.sys", "..\\b_$T.sys is not a plain file name, not deleted \n",
         INSTALLER_EXIT_FAILED, "Removal failed: files !\n"},
        // A path longer than the program composes ("path too long: ...").
        {"12,$T," + deep, long_name, nullptr, deep + "\\" + long_name + " \n", INSTALLER_EXIT_FAILED, "Removal failed: files !\n"},
        {"13", "b_$T.sys", nullptr, "b_$T.sys not deleted: its directory id 13 is not 10, 11 or 12 \n",
         INSTALLER_EXIT_REMOVED, "Complete !\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.b_dirs);
        CTestPackage_t package(kHead + std::string("[Manufacturer]\n%P%=Models,NTamd64\n[Models.NTamd64]\nd=Inst,ROOT\\$T_A\n"
                                                   "[Inst.NT]\nCopyFiles=A,B\n[Inst.NT.Services]\nAddService=$T,2,Svc\n"
                                                   "[DestinationDirs]\nA=12,$T\nB=") +
                               c.b_dirs + "\n[A]\na_$T.sys\n[B]\n" + c.b_line + "\n");
        std::string a = package.Fill("system32\\drivers\\$T\\a_$T.sys");
        MakeFile(WindowsFolder(L"\\") + Wide(a));
        if (c.stays) MakeFile(WindowsFolder(L"\\") + Wide(package.Fill(c.stays)));
        CreateRootDevice(package, package.Fill("ROOT\\$T_A"), "");
        ASSERT_TRUE(CreateDriverService(package.WideTag()));
        std::vector<std::string> before = ListTree(WindowsFolder());

        qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + L" -s -f");

        EXPECT_EQ(run.exit_code, c.code) << run.output;
        EXPECT_NE(run.output.find(package.Fill(c.said)), std::string::npos) << run.output;
        EXPECT_TRUE(EndsWith(run.output, c.last)) << run.output;
        EXPECT_EQ(TreeChanges(before, ListTree(WindowsFolder())), "- " + a + "\n") << run.output;
        EXPECT_TRUE(RootDeviceIds(package.Tag()).empty()) << run.output;
        EXPECT_FALSE(ServiceExists(package.WideTag())) << run.output;

        RemoveClassDevices(package);
        RemoveService(package.WideTag().c_str());
        qctest::RemoveFolder(SystemFolder(L"\\drivers\\") + package.WideTag());
        if (c.stays) DeleteFileW((WindowsFolder(L"\\") + Wide(package.Fill(c.stays))).c_str());
    }
}

// Multi-architecture packages name their catalog for each architecture: the package's copy in
// the driver store is found by the key Windows reads here (CatalogFile.NTamd64, else .NT, else
// the plain key), for the check that it is installed and for the removal. Through the double:
// Wine keeps no driver store.
TEST(InstallerInfShapesTest, TheDriverStoreCopyIsFoundByTheCatalogKeyOfThisArchitecture) {
    const char* kCatalogs[] = {
        "CatalogFile.NTamd64=$T.cat\n",
        "CatalogFile.NTx86=$T_x86.cat\nCatalogFile.NTamd64=$T.cat\n",
        "CatalogFile=$T_x86.cat\ncatalogfile.ntAMD64=$T.cat\n",
        "CatalogFile=$T_x86.cat\nCatalogFile.NT=$T.cat\n",
    };
    // Packages of the same store name that are not this one here: one whose catalog for x86
    // machines has this one's name, one whose only catalog is this one's for x86.
    const char* kDecoys[] = {"CatalogFile.NTx86=$T.cat\n", "CatalogFile=$T_x86.cat\n"};
    auto with_catalog = [](const char* lines) {
        std::string inf = kDriverInf;
        return inf.replace(inf.find("CatalogFile=$T.cat\n"), strlen("CatalogFile=$T.cat\n"), lines);
    };
    for (const char* catalog : kCatalogs) {
        SCOPED_TRACE(catalog);
        std::string inf = with_catalog(catalog);
        CTestPackage_t package(inf);
        CSetupCallsDouble_t calls;
        COemInfs_t oems;
        std::string store_name = package.Tag() + ".inf";
        std::wstring own = oems.Add(package, inf, store_name, &calls);
        for (const char* decoy : kDecoys) oems.Add(package, with_catalog(decoy), store_name, &calls);
        calls.m_outcomes.package_valid = false;  // an installation stops before its devices
        std::string output;

        EXPECT_EQ(RunInProcess({L"-install", package.InfPath()}, calls, &output), INSTALLER_EXIT_IN_DRIVER_STORE) << output;
        EXPECT_TRUE(EndsWith(output, "the Driver have installed \n")) << output;
        EXPECT_TRUE(RootDeviceIds(package.Tag()).empty());

        EXPECT_EQ(RunInProcess({L"-uninstall", package.InfPath()}, calls, &output), INSTALLER_EXIT_REMOVED) << output;
        EXPECT_EQ(calls.m_uninstalled, std::vector<std::wstring>{own}) << output;
        EXPECT_TRUE(EndsWith(output, "Complete !\n")) << output;
    }
}

}  // namespace
