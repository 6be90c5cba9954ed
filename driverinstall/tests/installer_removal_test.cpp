// Removal: the real program under Wine on what an installation through the double left, on
// files the tests place, and the outcomes that Wine cannot give through the double.
#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "driverinstall/exit_codes.h"
#include "driverinstall/tests/test_package.h"

namespace {

using namespace drvtest;

// An INF whose only install section copies `files` into the folder of `dirs`.
std::string FilesInf(const std::string& dirs, const std::string& files) {
    return "[Version]\nSignature=\"$WINDOWS NT$\"\nClass=$T\nClassGUID=$G\nProvider=p\n[Manufacturer]\nm=Models\n"
           "[Models]\nd=Dev,ROOT\\$T_NONE\n[Dev]\nCopyFiles=Files\n[DestinationDirs]\n" +
           dirs + "\n[Files]\n" + files;
}

TEST(InstallerRemovalTest, RemovesTheDevicesServiceFilesAndLockdownEntryOfAnInstallation) {
    CTestPackage_t package;
    CTestPackage_t other;
    ASSERT_EQ(Install(package), INSTALLER_EXIT_INSTALLED);
    // Found through its compatible ids; and a device of another class with the INF's id.
    CreateRootDevice(package, "OTHER\\" + package.Tag(), package.Fill("PCI\\X|ROOT\\$T_B"));
    CreateRootDevice(other, package.Fill("ROOT\\$T_A|") + other.Fill("ROOT\\$T_A"), "");
    std::wstring entry_key = std::wstring(kLockdownKey) + Wide(package.Fill("%SystemRoot%/system32/drivers/$T/$T.sys"));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    std::string file = package.Fill("system32\\drivers\\$T\\$T.sys");
    // Read-only, so the plain delete is refused and the file is taken over.
    ASSERT_TRUE(SetFileAttributesW((WindowsFolder(L"\\") + Wide(file)).c_str(), FILE_ATTRIBUTE_READONLY));
    std::vector<std::string> before = ListTree(WindowsFolder());
    ASSERT_NE(std::find(before.begin(), before.end(), file), before.end());

    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + L" -s -f -F");

    EXPECT_EQ(run.exit_code, DWORD(INSTALLER_EXIT_REMOVED)) << run.output;
    EXPECT_EQ(Count(run.output, " succeeded\n"), 3u) << run.output;
    std::string path = Narrow(SystemFolder(L"\\Drivers\\")) + package.Fill("$T\\$T.sys");
    for (const std::string& line : {package.Fill("Service $T removed OK \n"), "SetOwnerShip " + path + " DeleteFile OK \n",
                                    "PnpLockdownFiles registry " + path + " removed OK \n",
                                    path + " may not exist \n" + "PnpLockdownFiles registry " + path + " may not exist \n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_TRUE(EndsWith(run.output, "Complete !\n")) << run.output;
    EXPECT_TRUE(RootDeviceIds(package.Tag()).empty());
    EXPECT_EQ(RootDeviceIds(other.Tag()).size(), 1u);
    EXPECT_FALSE(ServiceExists(package.WideTag()));
    EXPECT_FALSE(KeyExists(entry_key));
    EXPECT_EQ(TreeChanges(before, ListTree(WindowsFolder())), "- " + file + "\n");
    Uninstall(other);
    qctest::RemoveFolder(SystemFolder(L"\\drivers\\") + package.WideTag());
}

TEST(InstallerRemovalTest, FilesOptionDeletesOnlyThePackagesOwnFiles) {
    struct CASE {
        const char* dirs;
        const char* files;
        std::vector<const char*> made;     // below the Windows folder
        std::vector<const char*> deleted;
        int code;  // a name or folder refused fails the removal; one that deletes nothing found nothing
    } cases[] = {
        {"DefaultDestDir=12,$T,in", "ok.sys\n..\\up.sys\nsub\\x.sys\nC:\\abs.sys\n",
         {"system32\\drivers\\$T\\in\\ok.sys", "system32\\drivers\\$T\\up.sys", "system32\\drivers\\$T\\in\\sub\\x.sys"},
         {"system32\\drivers\\$T\\in\\ok.sys"}, INSTALLER_EXIT_FAILED},
        // Lines with and without a key, as standard file lists write them.
        {"DefaultDestDir=12,$T,in", "$T.sys,,,2\nalone.sys\nsrc.sys,renamed.sys\n..\\up.sys,,,2\n",
         {"system32\\drivers\\$T\\in\\$T.sys", "system32\\drivers\\$T\\in\\alone.sys", "system32\\drivers\\$T\\in\\src.sys",
          "system32\\drivers\\$T\\in\\renamed.sys", "system32\\drivers\\$T\\up.sys"},
         {"system32\\drivers\\$T\\in\\alone.sys", "system32\\drivers\\$T\\in\\$T.sys", "system32\\drivers\\$T\\in\\src.sys"},
         INSTALLER_EXIT_FAILED},
        {"DefaultDestDir=10,$T", "$T.sys\n", {"$T\\$T.sys"}, {"$T\\$T.sys"}, INSTALLER_EXIT_REMOVED},
        {"DefaultDestDir=11,$T", "$T.sys\n", {"system32\\$T\\$T.sys"}, {"system32\\$T\\$T.sys"}, INSTALLER_EXIT_REMOVED},
        {"DefaultDestDir=12,..\\$T", "$T.sys\n", {"system32\\$T\\$T.sys"}, {}, INSTALLER_EXIT_FAILED},
        {"DefaultDestDir=13,$T", "$T.sys\n", {"system32\\drivers\\$T\\$T.sys"}, {}, INSTALLER_EXIT_FAILED},
    };
    for (const CASE& c : cases) {
        CTestPackage_t package(FilesInf(c.dirs, c.files));
        for (const char* made : c.made) MakeFile(WindowsFolder(L"\\") + Wide(package.Fill(made)));
        std::vector<std::string> before = ListTree(WindowsFolder());
        std::string gone;
        for (const char* deleted : c.deleted) gone += "- " + package.Fill(deleted) + "\n";

        qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + L" -f");

        EXPECT_EQ(run.exit_code, DWORD(c.code)) << c.dirs << "\n" << run.output;
        EXPECT_EQ(TreeChanges(before, ListTree(WindowsFolder())), gone) << c.dirs << "\n" << run.output;
        EXPECT_EQ(Count(run.output, "DeleteFile OK"), c.deleted.size()) << run.output;
        // Each made file lies in a folder named by the tag.
        for (std::string made : c.made) qctest::RemoveFolder(WindowsFolder(L"\\") + Wide(package.Fill(made.substr(0, made.find("$T") + 2))));
    }
}

// A removal that found nothing of the INF on the machine is not complete; one that removed a
// file in its first "-f" pass is, though the second finds nothing.
TEST(InstallerRemovalTest, ARemovalThatFindsNothingSaysSoAndFails) {
    struct CASE {
        bool file_there;
        const wchar_t* options;
        int code;
        const char* output_end;
    } cases[] = {
        {false, L" -s -f", INSTALLER_EXIT_FAILED,
         "may not exist \nNothing removed: no device, driver-store package, service or file of this INF was found !\n"},
        {true, L" -f -f", INSTALLER_EXIT_REMOVED, "may not exist \nComplete !\n"},
    };
    for (const CASE& c : cases) {
        CTestPackage_t package(FilesInf("DefaultDestDir=12,$T", "$T.sys\n"));
        std::wstring folder = SystemFolder(L"\\Drivers\\") + package.WideTag();
        if (c.file_there) MakeFile(folder + L"\\" + package.WideTag() + L".sys");

        qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + c.options);

        EXPECT_EQ(run.exit_code, DWORD(c.code)) << run.output;
        EXPECT_TRUE(EndsWith(run.output, c.output_end)) << run.output;
        EXPECT_EQ(run.output.find("Complete") != std::string::npos, c.code == INSTALLER_EXIT_REMOVED) << run.output;
        qctest::RemoveFolder(folder);
    }
}

TEST(InstallerRemovalTest, FilesThatCannotBeDeletedFailTheRemoval) {
    CTestPackage_t package(FilesInf("DefaultDestDir=12,$T", "busy.sys\nfolder.sys\nlinked.sys\n"));
    std::wstring folder = SystemFolder(L"\\Drivers\\") + package.WideTag();
    std::wstring busy = folder + L"\\busy.sys";
    std::wstring directory = folder + L"\\folder.sys";
    std::wstring linked = folder + L"\\linked.sys";
    MakeFile(busy);
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    // Held open without delete sharing, the file fails for another reason than access; a folder
    // of a file's name is neither taken over nor deleted.
    HANDLE held = CreateFileW(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Refused to the plain delete, and another name of the same file: not taken over.
    MakeFile(linked);
    ASSERT_TRUE(CreateHardLinkW((folder + L"\\other_name").c_str(), linked.c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW(linked.c_str(), FILE_ATTRIBUTE_READONLY));

    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", L"-uninstall " + Quoted(package.InfPath()) + L" -f");

    CloseHandle(held);
    EXPECT_EQ(run.exit_code, DWORD(INSTALLER_EXIT_FAILED)) << run.output;
    for (const std::string& line : {Narrow(busy) + " DeleteFile failed \n", Narrow(directory) + " DeleteFile failed \n",
                                    Narrow(linked) + " has 2 names (hard links), not taken over \nSetOwnerShip " +
                                        Narrow(linked) + " DeleteFile failed \n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("[+] Success!"), std::string::npos) << run.output;
    EXPECT_TRUE(EndsWith(run.output, "Removal failed: files !\n")) << run.output;
    EXPECT_EQ(ListTree(folder), (std::vector<std::string>{"busy.sys", "folder.sys", "linked.sys", "other_name"}));
    EXPECT_TRUE(GetFileAttributesW(linked.c_str()) & FILE_ATTRIBUTE_READONLY) << "left as it was";
    SetFileAttributesW(linked.c_str(), FILE_ATTRIBUTE_NORMAL);
    qctest::RemoveFolder(folder);
}

// A folder below the directory id, or the file itself, that is a junction or symbolic link
// could lead anywhere: the file is neither deleted nor taken over, and its entry stays. A link
// at the directory id's own folder is the system's. Through the double: Wine makes no links.
TEST(InstallerRemovalTest, NothingIsDeletedOrTakenOverThroughAJunctionOrLink) {
    struct CASE {
        const char* link;  // below the Windows folder, the directory id's
        bool deleted;
    } cases[] = {
        {"$T", false},
        {"$T\\in\\deep", false},
        {"$T\\in\\deep\\$T.sys", false},
        {"", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.link);
        CTestPackage_t package(FilesInf("DefaultDestDir=10,$T,in,deep", "$T.sys\n"));
        std::wstring folder = WindowsFolder(L"\\") + package.WideTag();
        std::wstring file = folder + L"\\in\\deep\\" + package.WideTag() + L".sys";
        MakeFile(file);
        // Read-only, so the plain delete is refused and the file would be taken over.
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        std::wstring entry = std::wstring(kLockdownKey) + Wide(package.Fill("%SystemRoot%/$T/in/deep/$T.sys"));
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        CSetupCallsDouble_t calls;
        std::wstring link = WindowsFolder(L"\\") + Wide(package.Fill(c.link));
        calls.m_outcomes.links = {link.back() == L'\\' ? link.substr(0, link.size() - 1) : link};
        std::string output;

        int code = RunInProcess({L"-uninstall", package.InfPath(), L"-f"}, calls, &output);

        EXPECT_EQ(GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES, c.deleted) << output;
        EXPECT_EQ(KeyExists(entry), !c.deleted) << output;
        EXPECT_EQ(code, c.deleted ? INSTALLER_EXIT_REMOVED : INSTALLER_EXIT_FAILED) << output;
        if (!c.deleted) {
            EXPECT_NE(output.find(Narrow(file) + " lies below a junction or symbolic link (" +
                                  Narrow(calls.m_outcomes.links[0]) + "), not deleted \n"),
                      std::string::npos)
                << output;
            EXPECT_TRUE(calls.m_privileges.empty()) << output;
            EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) << "security left as it was";
            EXPECT_TRUE(EndsWith(output, "Removal failed: files !\n")) << output;
        }
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str());
        qctest::RemoveFolder(folder);
    }
}

// A PnpLockdownFiles entry that stays after it was taken over (a subkey whose own DACL keeps it):
// its owner goes back with the restore privilege, and a refused owner is a failed step of its
// own. Through the double, which holds to the ownership rule of a real Windows.
TEST(InstallerRemovalTest, AnEntryThatStaysGetsItsOwnerBackOrFailsTheRemoval) {
    struct CASE {
        DWORD foreign_owner_error;
        const char* output_end;
    } cases[] = {
        {0, "Removal failed: PnpLockdownFiles !\n"},
        {ERROR_INVALID_OWNER, "[-] Failed to restore owner: 1307\n"
                              "PnpLockdownFiles registry $PATH removed failed \n"
                              "Removal failed: PnpLockdownFiles, security restore !\n"},
    };
    for (const CASE& c : cases) {
        CTestPackage_t package(FilesInf("DefaultDestDir=12,$T", "$T.sys\n"));
        std::wstring entry = std::wstring(kLockdownKey) + Wide(package.Fill("%SystemRoot%/system32/drivers/$T/$T.sys"));
        std::wstring held = entry + L"\\held";
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, held.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_TRUE(SetKeySecurity(held, L"O:SYD:P(D;;SD;;;WD)(A;;KA;;;WD)"));
        ASSERT_TRUE(SetKeySecurity(entry, L"O:SYD:(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;WD)"));
        std::string before = KeySecurity(L"MACHINE\\" + entry);
        CSetupCallsDouble_t calls;
        calls.m_outcomes.foreign_owner_error = c.foreign_owner_error;
        std::string output;

        EXPECT_EQ(RunInProcess({L"-uninstall", package.InfPath(), L"-f"}, calls, &output), INSTALLER_EXIT_FAILED);

        std::string path = Narrow(SystemFolder(L"\\Drivers\\")) + package.Fill("$T\\$T.sys");
        std::string end = c.output_end;
        if (end.find("$PATH") != std::string::npos) end.replace(end.find("$PATH"), 5, path);
        EXPECT_TRUE(EndsWith(output, end)) << output;
        std::string after = KeySecurity(L"MACHINE\\" + entry);
        EXPECT_EQ(DaclOf(after), DaclOf(before)) << "the DACL goes back in any case";
        EXPECT_EQ(after == before, c.foreign_owner_error == 0) << after;
        EXPECT_TRUE(SetKeySecurity(held, L"D:(A;;KA;;;WD)"));
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str()), ERROR_SUCCESS);
    }
}

TEST(InstallerRemovalTest, DriverStorePackagesOfTheInfAreDeleted) {
    CTestPackage_t package;
    CSetupCallsDouble_t calls;
    COemInfs_t oems;
    std::string store_name = package.Tag() + ".inf";
    std::wstring own = oems.Add(package, kDriverInf, store_name, &calls);
    oems.Add(package, kDriverInf, "renamed.inf", &calls);  // another package with that catalog
    std::string other_catalog = kDriverInf;
    other_catalog.replace(other_catalog.find("CatalogFile=$T"), 14, "CatalogFile=other");
    oems.Add(package, other_catalog, store_name, &calls);
    std::string output;

    EXPECT_EQ(RunInProcess({L"-uninstall", package.InfPath()}, calls, &output), INSTALLER_EXIT_REMOVED);

    EXPECT_EQ(calls.m_uninstalled, std::vector<std::wstring>{own});
    EXPECT_NE(output.find("prepare delete " + Narrow(own) + " from driver store \ndelete succeeded \n"), std::string::npos)
        << output;
    EXPECT_EQ(GetFileAttributesW((WindowsFolder(L"\\inf\\") + own).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(calls.m_reenumerations, 1);
    EXPECT_TRUE(EndsWith(output, "Complete !\n")) << output;
}

TEST(InstallerRemovalTest, StepsThatFailOrAskForARestart) {
    struct CASE {
        const char* what;
        void (*set)(SETUP_OUTCOMES*);
        int code;
        std::string line;
        const char* output_end;
    } cases[] = {
        {"package delete fails", [](SETUP_OUTCOMES* o) { o->uninstall_fails = true; }, INSTALLER_EXIT_FAILED, "delete failed \n",
         "Removal failed: driver store !\n"},
        {"device removal fails", [](SETUP_OUTCOMES* o) { o->remove_fails = true; }, INSTALLER_EXIT_FAILED, "\\0000 failed\n",
         "Removal failed: devices !\n"},
        {"restart", [](SETUP_OUTCOMES* o) { o->remove_restart = true; }, INSTALLER_EXIT_RESTART_NEEDED, "\\0001 succeeded\n",
         "Complete NeedReboot !\n"},
    };
    for (const CASE& c : cases) {
        CTestPackage_t package;
        ASSERT_EQ(Install(package), INSTALLER_EXIT_INSTALLED);
        CSetupCallsDouble_t calls;
        COemInfs_t oems;
        oems.Add(package, kDriverInf, package.Tag() + ".inf", &calls);
        c.set(&calls.m_outcomes);
        std::string output;
        EXPECT_EQ(RunInProcess({L"-uninstall", package.InfPath(), L"-s"}, calls, &output), c.code) << c.what;
        EXPECT_NE(output.find(c.line), std::string::npos) << c.what << "\n" << output;
        EXPECT_TRUE(EndsWith(output, c.output_end)) << c.what << "\n" << output;
        Uninstall(package);
        EXPECT_TRUE(RootDeviceIds(package.Tag()).empty());
    }
}

}  // namespace
