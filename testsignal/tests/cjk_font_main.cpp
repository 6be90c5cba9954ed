// The timecode tests draw real glyphs. Wine has no font of the family that the generator asks
// for, so the family is mapped to the build machine's CJK font (Debian's fonts-wqy-microhei)
// in Wine's font replacements before the tests run. Wine reads the replacements when a process
// starts: a process that had to write them runs its tests again in a child that sees them.
#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <string>

#include "tests/support/crash_report.h"
#include "tests/support/test_process.h"

namespace {

const wchar_t kFamily[] = L"黑体";
const wchar_t kInstalledFamily[] = L"WenQuanYi Micro Hei";
const wchar_t kRerunVariable[] = L"QC_CJK_FONT_RERUN";

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FamilyInstalled(const wchar_t* family) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

bool MapFamily() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG r = RegSetValueExW(key, kFamily, 0, REG_SZ, reinterpret_cast<const BYTE*>(kInstalledFamily),
                                  sizeof kInstalledFamily);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// This program again, with the same command line and standard streams; its exit code.
int RunAgain() {
    SetEnvironmentVariableW(kRerunVariable, L"1");
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = GetCommandLineW();
    if (!qctest::StartTestProcess(nullptr, command, TRUE, 0, &si, &pi)) return 1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

}  // namespace

int main(int argc, char** argv) {
    qctest::InstallCrashReport();
    if (!FamilyInstalled(kFamily)) {
        if (!FamilyInstalled(kInstalledFamily) || !MapFamily() || GetEnvironmentVariableW(kRerunVariable, nullptr, 0)) {
            std::fprintf(stderr, "the CJK font for the glyph tests is missing (Debian package fonts-wqy-microhei)\n");
            return 1;
        }
        if (!FamilyInstalled(kFamily)) return RunAgain();
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
