// The real program under Wine: usage, the INF path, exit codes and its manifest.
#include <gtest/gtest.h>

#include "driverinstall/exit_codes.h"
#include "driverinstall/tests/test_package.h"

namespace {

using drvtest::Wide;

// Each test starts the built program or opens it as data, and checks what a caller would see: exit
// code, console text, embedded manifest. This text ends before the argument count, which the first
// test appends from its case together with the closing " \n".
const char kUsage[] =
    "Usage: \nYTDrvInstall.exe -install inf file \nYTDrvInstall.exe -uninstall inf file (-s) (-f) \n"
    "error : YTDrvInstall param count ";

// An INF with a class and nothing else to remove.
const char kClassOnlyInf[] = "[Version]\nSignature=\"$WINDOWS NT$\"\nClass=$T\nClassGUID=$G\n";

TEST(InstallerCommandLineTest, UsageErrorsEndWithCodeOne) {
    // 3 + 300 + 4 = 307 characters, beyond the 260 of MAX_PATH, so this path is refused for its
    // length before any file is looked for.
    std::string long_path = "Z:\\" + std::string(300, 'p') + ".inf";
    struct CASE {
        std::string arguments;
        std::string before_usage;
        // The count includes the program's own name: no arguments give 1, "-remove a.inf -s" gives
        // 4.
        int count;
    } cases[] = {
        {"", "", 1},
        {"-install", "", 2},
        {"-Installx a.inf", "error : no action param \n", 3},
        {"-remove a.inf -s", "error : no action param \n", 4},
        {"-install Z:\\no\\such\\folder\\a.inf", "do action -install \ncan't open INF file. \n", 3},
        {"-UnInstall qc_nowhere_" + std::to_string(GetCurrentProcessId()) + ".inf",
         "do action -UnInstall \ncan't open INF file. \n", 3},
        {"-install " + long_path, "do action -install \nINF path too long \ncan't open INF file. \n", 3},
    };
    // The action is matched whole but in any letter case, and echoed as typed: "-Installx" is no
    // action, "-UnInstall" is one. The process id in that case's INF name keeps a leftover file
    // from matching it.
    for (const CASE& c : cases) {
        qctest::CHILD_RESULT run = qctest::RunBesideTest(L"YTDrvInstall.exe", Wide(c.arguments));
        EXPECT_TRUE(run.ran);
        EXPECT_EQ(run.exit_code, DWORD(INSTALLER_EXIT_FAILED)) << c.arguments;
        // The whole output is compared, so an extra or missing line fails too.
        EXPECT_EQ(run.output, c.before_usage + kUsage + std::to_string(c.count) + " \n") << c.arguments;
    }
}

TEST(InstallerCommandLineTest, BareInfNameIsFoundBesideTheProgram) {
    drvtest::CTestPackage_t package(kClassOnlyInf);
    std::wstring program = package.Folder() + L"\\YTDrvInstall.exe";
    ASSERT_TRUE(CopyFileW(qctest::BesideThisProgram(L"YTDrvInstall.exe").c_str(), program.c_str(), FALSE));
    // The current folder is the test's, so only the program's folder has the INF. With no
    // hardware ids, packages or service, "-s" prints nothing and nothing is removed.
    qctest::CHILD_RESULT run = qctest::RunProgram(program, L"-UNINSTALL " + package.WideTag() + L".inf -s");
    // The INF is found and read here; the failure code comes from there being nothing to remove.
    EXPECT_EQ(run.exit_code, DWORD(INSTALLER_EXIT_FAILED)) << run.output;
    // Copies each wide character into one char, which holds for ASCII paths only.
    std::string path(package.InfPath().begin(), package.InfPath().end());
    // Position 0 means that the output starts with this text.
    EXPECT_EQ(run.output.find("do action -UNINSTALL \ninf full path : " + path + " \n"
                              "can't find OEM driver packages on this machine. \n"),
              0u)
        << run.output;
    EXPECT_EQ(run.output.find("Service"), std::string::npos) << run.output;
    EXPECT_TRUE(drvtest::EndsWith(run.output, "\nNothing removed: no device, driver-store package, service or file of "
                                              "this INF was found !\n"))
        << run.output;
}

TEST(InstallerCommandLineTest, ManifestRunsAsInvoker) {
    HMODULE image = LoadLibraryExW(qctest::BesideThisProgram(L"YTDrvInstall.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(image);
    // Type 24 is RT_MANIFEST, and id 1 is the manifest Windows applies when it starts an
    // executable.
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(found);
    const char* text = static_cast<const char*>(LockResource(LoadResource(image, found)));
    // Resource data has no terminating null, so its length must come from SizeofResource.
    std::string manifest(text, SizeofResource(image, found));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    FreeLibrary(image);
}

}  // namespace
