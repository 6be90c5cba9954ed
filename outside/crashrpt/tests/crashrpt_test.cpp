/*
 * Checks the crash reporter from both sides: bad install records are refused inside the test
 * process, while the crash itself happens in a child program, since the handler ends the process
 * it runs in. The child's exit code and the dump file it leaves are then examined.
 */
#include "cardapi/crashrpt.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/test_process.h"

#include <string>

namespace {

TEST(CrashReporterTest, RefusesABadRecordWithAReason) {
    CR_INSTALL_INFOW info = {};
    info.cb = 12;
    EXPECT_NE(crInstallW(&info), 0);
    wchar_t text[256];
    EXPECT_GT(crGetLastErrorMsgW(text, 256), 0);
    // With the size right, the refusal now comes from the folder check.
    info.cb = sizeof info;
    info.pszAppName = L"x";
    info.pszErrorReportSaveDir = L"C:\\no\\such\\folder";
    EXPECT_NE(crInstallW(&info), 0);
    EXPECT_NE(crUninstall(), 0) << "nothing installed";
}

TEST(CrashReporterTest, AnUnhandledExceptionLeavesAMinidump) {
    qctest::CTempFolder_t folder(L"crash");
    qctest::CChildProcess_t probe;
    ASSERT_TRUE(probe.Start(qctest::BesideThisProgram(L"crash_probe.exe"), L"\"" + folder.Path() + L"\""));
    // Wine's minidump writer reads the symbols of every loaded module, Unix ones too: seconds
    // on an idle machine, many more on a loaded one.
    ASSERT_TRUE(probe.Wait(90000));
    // The handler lets the exception end the child with its own code; 2 or 3 would mean that it
    // never reached the crash.
    EXPECT_EQ(probe.ExitCode(), DWORD(EXCEPTION_ACCESS_VIOLATION));

    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder.Path() + L"\\Probe_1.0.0.0_*.dmp").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no minidump written";
    FindClose(find);
    std::wstring dump = folder.Path() + L"\\" + found.cFileName;
    HANDLE file = CreateFileW(dump.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char signature[4] = {};
    DWORD read = 0;
    ReadFile(file, signature, 4, &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(signature, 4), "MDMP");
}

}  // namespace
